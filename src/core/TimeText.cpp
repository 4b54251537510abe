#include "TimeText.h"

#include <cstdio>

std::string FormatTime(long long seconds)
{
    if (seconds < 0) seconds = 0;
    char text[48];
    // Minutes and seconds always take two digits: with 100 hours or more the fixed places of
    // the zero rule would fall on the hours and leave " 120: 4:12".
    std::snprintf(text, sizeof text, " %2lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    std::string s = text;
    if (s[1] == ' ') s[1] = '0';
    return s;
}
