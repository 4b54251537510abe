#pragma once
#include "eq/EqProfile.h"

#include <optional>
#include <string>
#include <vector>

// Profiles live in one folder as "<name>.teq" files. Users cannot write into the folder of
// the program on Linux, so the folder is the user's data folder for Tessaro.

// $XDG_DATA_HOME/Tessaro/ (or ~/.local/share/Tessaro/), ending in '/'. Not created here.
std::string DefaultEqProfileFolder();
// Creates the folder and its parents when missing; false when that fails.
bool EnsureEqProfileFolder(const std::string& folder);

// The names of the regular "*.teq" files in the folder, without the extension, in the
// order of the window's sorted list (case-insensitive).
std::vector<std::string> ListEqProfiles(const std::string& folder);
// Sorts names the way the profile list does.
void SortProfileNames(std::vector<std::string>& names);

// The file of a profile: the folder, the whole name and ".teq" (a listed name with a dot in
// it still names its own file).
std::string EqProfilePath(const std::string& folder, const std::string& name);

// The list name a typed text becomes, or nothing when the text is shorter than two
// characters: cut to 20 characters, then every character below '!' or above 'z' and each
// of ! $ % * . / : \ ^ @ replaced by '_'.
std::optional<std::string> NewProfileName(const std::string& typed);

// Writes the 592-byte record through a temporary file that is renamed into place, so that a
// failed save never leaves a cut-off profile. A link is written through, the mode of an
// existing file is kept, and anything but a regular file is refused. False when the file
// cannot be written.
bool WriteEqProfileFile(const std::string& path, const EqProfile& profile);

inline constexpr size_t kMaxNewProfileName = 20;
