/*
 * Translates between the dialog's list and device names: entry 0 is the system default and entry i
 * + 1 is names[i], so NameOf undoes EntryOf for any name that is still offered.
 */
#include "desktop/DeviceChoice.h"

#include <algorithm>

std::vector<std::string> DeviceChoice::Entries(const std::vector<std::string>& names)
{
    std::vector<std::string> entries{kDefaultText};
    entries.insert(entries.end(), names.begin(), names.end());
    return entries;
}

int DeviceChoice::EntryOf(const std::vector<std::string>& names, const std::string& chosen)
{
    if (chosen.empty()) return 0;
    const auto at = std::find(names.begin(), names.end(), chosen);
    // With names {"A", "B"}, chosen "B" gives 2.
    return at == names.end() ? 0 : static_cast<int>(at - names.begin()) + 1;
}

std::string DeviceChoice::NameOf(const std::vector<std::string>& names, int entry)
{
    return entry >= 1 && entry <= static_cast<int>(names.size())
               ? names[static_cast<size_t>(entry - 1)]
               : std::string();
}
