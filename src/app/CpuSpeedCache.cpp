/*
 * Keeps the processor speed figure in a two-line text file tied to the machine. Figure returns the
 * stored number only when the file's first line equals the key from MachineKey and its second line
 * parses within 1..10000000. Otherwise it calls measure and rewrites the file atomically, but only
 * with an in-range result.
 */
#include "app/CpuSpeedCache.h"

#include "core/ParseNumber.h"
#include "desktop/TextFile.h"

#include <cstdlib>
#include <fstream>
#include <thread>

namespace
{
// Figures outside this range are not what the measurement gives; such a file is damaged.
constexpr int kMinFigure = 1;
constexpr int kMaxFigure = 10000000;
} // namespace

namespace CpuSpeedCache
{
std::string MachineKey()
{
    std::string model = "unknown";
    std::ifstream in("/proc/cpuinfo");
    for (std::string line; std::getline(in, line);)
    {
        // Only the first "model name" line counts. A cpuinfo without one keeps "unknown", so the
        // key still holds the core count, such as "unknown x8".
        if (line.rfind("model name", 0) != 0) continue;
        const auto colon = line.find(':');
        if (colon != std::string::npos) model = line.substr(line.find_first_not_of(' ', colon + 1));
        break;
    }
    return model + " x" + std::to_string(std::thread::hardware_concurrency());
}

std::string DefaultFile()
{
    const char* cache = std::getenv("XDG_CACHE_HOME");
    // A relative XDG_CACHE_HOME is ignored, as the base-directory rules ask for an absolute path.
    // The fallback base is HOME, or /tmp when HOME is unset or empty.
    if (cache && *cache == '/') return std::string(cache) + "/Tessaro/cpu-speed";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.cache/Tessaro/cpu-speed";
}

int Figure(const std::string& file, const std::string& key, const std::function<int()>& measure)
{
    // The file holds two lines: the machine key, then the figure.
    if (const auto text = ReadTextFile(file))
    {
        const auto nl = text->find('\n');
        if (nl != std::string::npos && text->substr(0, nl) == key)
        {
            std::string number = text->substr(nl + 1);
            // Trailing line ends, including carriage returns, are dropped, so a file saved with
            // CRLF endings still parses.
            while (!number.empty() && (number.back() == '\n' || number.back() == '\r'))
                number.pop_back();
            if (const auto figure = ParseNumber<int>(number, kMinFigure, kMaxFigure))
                return *figure;
        }
    }
    // An out-of-range measurement is still returned, but it is not stored, so the next start
    // measures again.
    const int figure = measure();
    if (figure >= kMinFigure && figure <= kMaxFigure)
        WriteTextFileAtomically(file, key + "\n" + std::to_string(figure) + "\n");
    return figure;
}
} // namespace CpuSpeedCache
