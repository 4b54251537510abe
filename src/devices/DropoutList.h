#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The list of dropouts a take leaves beside its file ("take.wav.dropouts.txt"), one place a
// line as "HH:MM:SS.mmm", so that the user can find and check each one.
class CDropoutList
{
public:
    static constexpr const char* kSuffix = ".dropouts.txt";

    static std::string PathFor(const std::string& take) { return take + kSuffix; }
    // A place in a take (frames at rate) as "HH:MM:SS.mmm".
    static std::string TimeText(uint64_t frame, int rate);
    // Writes the list for take whole or not at all; with keepOld, the places an earlier list
    // holds (a take appended to) come first. False when it could not be written.
    static bool Write(const std::string& take, const std::vector<uint64_t>& frames, int rate,
                      bool keepOld);
    // Removes a list left by an earlier take of that name (a new take replaces the file).
    static void RemoveStale(const std::string& take);
};
