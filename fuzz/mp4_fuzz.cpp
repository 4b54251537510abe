// Feeds arbitrary bytes to the MP4 box reader from memory and reads every table it built.
#include "files/Mp4BoxReader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Read cursor over the fuzz bytes; after a Seek, at may lie beyond size.
struct Memory
{
    const uint8_t* data;
    size_t size;
    uint64_t at;
};

// Copies up to length bytes from the cursor and advances it; with size 10, at 8 and length 4, it
// copies 2 and leaves at at 10. At or past the end it returns 0.
uint32_t Read(void* user, void* buffer, uint32_t length)
{
    auto* m = static_cast<Memory*>(user);
    if (m->at >= m->size) return 0;
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(length, m->size - m->at));
    std::memcpy(buffer, m->data + m->at, n);
    m->at += n;
    return n;
}

// Any position is accepted, even past the end; the next Read then returns 0.
int Seek(void* user, uint64_t position)
{
    static_cast<Memory*>(user)->at = position;
    return 0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Memory m{data, size, 0};
    Mp4Callbacks cb;
    cb.read = Read;
    cb.seek = Seek;
    cb.user = &m;
    cb.size = size;
    CMp4BoxReader reader;
    // Tables are read only when the reader reports kOk.
    if (reader.OpenRead(cb) != CMp4BoxReader::kOk) return 0;
    std::vector<uint8_t> buffer;
    for (int t = 0; t < reader.TotalTracks(); ++t)
    {
        reader.GetDecoderConfig(t, buffer);
        reader.TimeScale(t);
        // At most 4096 samples per track, to bound the time spent on each input.
        const uint32_t samples = std::min<uint32_t>(reader.NumSamples(t), 4096);
        for (uint32_t i = 0; i < samples; ++i)
            reader.ReadSample(t, i, buffer);
        // Out of order too, past the cached position.
        for (uint32_t i = samples; i-- > 0;)
            reader.ReadSample(t, i, buffer);
    }
    std::string name, value;
    for (int i = 0; i < reader.MetaCount(); ++i)
        reader.MetaByIndex(i, name, value);
    return 0;
}
