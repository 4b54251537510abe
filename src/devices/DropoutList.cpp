/*
 * Turns frame positions into clock text and writes them, one per line, as the list file beside a
 * take, after the lines of an earlier list when keepOld asks for them. The bytes go to the path
 * CSafeOutput gives, and Commit is called only after they were all written and the file closed.
 */
#include "devices/DropoutList.h"

#include "core/SafeOutput.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

std::string CDropoutList::TimeText(uint64_t frame, int rate)
{
    // Frames become whole milliseconds, truncated. At 44100 Hz, frame 66150 gives 1500 ms, printed
    // as 00:00:01.500, and a rate of zero or less prints every place as zero.
    const uint64_t ms = rate > 0 ? frame * 1000 / static_cast<uint64_t>(rate) : 0;
    char text[40];
    std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu.%03llu",
                  static_cast<unsigned long long>(ms / 3600000),
                  static_cast<unsigned long long>(ms / 60000 % 60),
                  static_cast<unsigned long long>(ms / 1000 % 60),
                  static_cast<unsigned long long>(ms % 1000));
    return text;
}

bool CDropoutList::Write(const std::string& take, const std::vector<uint64_t>& frames, int rate,
                         bool keepOld)
{
    std::string text;
    if (keepOld)
    {
        std::ifstream old(PathFor(take), std::ios::binary);
        std::ostringstream kept;
        kept << old.rdbuf();
        text = kept.str();
        // A kept list that lacks a final newline gets one, so the first new place starts its own
        // line.
        if (!text.empty() && text.back() != '\n') text += '\n';
    }
    for (const uint64_t f : frames)
        text += TimeText(f, rate) + "\n";

    CSafeOutput out(PathFor(take));
    if (!out.IsValid()) return false;
    FILE* f = std::fopen(out.Path().c_str(), "wb");
    if (f == nullptr) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // A short write and a failed close both count as failure, and then Commit is never reached.
    if (std::fclose(f) != 0 || !written) return false;
    return out.Commit();
}

void CDropoutList::RemoveStale(const std::string& take)
{
    ::unlink(PathFor(take).c_str());
}
