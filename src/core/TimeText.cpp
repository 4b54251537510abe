#include "TimeText.h"

#include <cstdio>

std::string FormatTime(long long seconds)
{
    if (seconds < 0) seconds = 0;
    char text[48];
    std::snprintf(text, sizeof text, " %2lld:%2lld:%2lld", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    std::string s = text;
    for (size_t i : {1u, 4u, 7u})
        if (i < s.size() && s[i] == ' ') s[i] = '0';
    return s;
}
