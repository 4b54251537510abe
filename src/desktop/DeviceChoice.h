#pragma once
#include <string>
#include <vector>

// The sound-device part of the configuration dialog, without the window: the names the sound
// system offers for each direction (the default device first, as the system lists it) and the
// choice the settings keep ("" = the system's default, whatever it is at the time).
struct DeviceChoice
{
    static constexpr const char* kDefaultText = "System default";

    std::vector<std::string> outputs;
    std::vector<std::string> inputs;
    std::string output;
    std::string input;

    // The entries of a list as the dialog shows them: the default first, then the names.
    static std::vector<std::string> Entries(const std::vector<std::string>& names);
    // The entry that shows chosen: 0 (the default) for "" and for a name no longer offered.
    static int EntryOf(const std::vector<std::string>& names, const std::string& chosen);
    // The name entry stands for ("" for the default).
    static std::string NameOf(const std::vector<std::string>& names, int entry);
};
