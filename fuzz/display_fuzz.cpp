// Axis number formats and cell-store edits from arbitrary bytes: a configured format never
// reaches printf unless it is a single floating conversion, and no edit leaves the grid.
#include "display/CellStore.h"
#include "display/SignalWindowModel.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4) return 0;
    const size_t split = data[0] % size;
    const std::string format(reinterpret_cast<const char*>(data + 1), split > 0 ? split - 1 : 0);
    CSignalWindowModel m;
    m.SetXAxis(-1e300, 1e300, format, format, 0);
    m.SetGrid(data[1] % 40, data[2] % 40, 0);
    m.Resize(data[3], data[1]);
    (void)m.AxisLabels(12);
    (void)m.Grid();
    (void)m.ReadoutAt(data[2], data[3]);

    CCellStore store;
    if (store.Create(1 + data[1] % 12, 1 + data[2] % 4, 1 + data[3] % 9) != 1) return 0;
    for (size_t i = split; i + 3 <= size; i += 3)
    {
        const int a = static_cast<int8_t>(data[i + 1]) % 16,
                  b = static_cast<int8_t>(data[i + 2]) % 16;
        switch (data[i] % 6)
        {
        case 0:
            store.SetText(a, b, format);
            break;
        case 1:
            store.DeleteRow(a);
            break;
        case 2:
            store.InsertRows(a, b);
            break;
        case 3:
            store.MoveRow(a, b);
            break;
        case 4:
            store.ShuffleRows(a, b, data[i]);
            break;
        default:
            (void)store.GetText(a, b);
            break;
        }
    }
    return 0;
}
