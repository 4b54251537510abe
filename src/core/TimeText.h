#pragma once
#include <string>

// Whole seconds as " hh:mm:ss": " %2d:%2d:%2d" with a blank at character 1, 4 or 7
// replaced by '0', so 3725 s reads " 01:02:05".
std::string FormatTime(long long seconds);
