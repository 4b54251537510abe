/*
 * Builds a path's long form by rebuilding it one component at a time, keeping it only when every
 * prefix exists, and extracts a file's extension.
 */
#include "PathUtil.h"

#include <sys/stat.h>

std::string GetLongPath(const std::string& path)
{
    const size_t slash = path.rfind('/');
    // A bare name, or a network-style path beginning with two separators, stays as it is.
    if (slash == std::string::npos || path.rfind("//", 0) == 0) return path;

    std::string result;
    if (slash > 0)
    {
        // Recursion checks every earlier prefix: "/a/b" checks "/a", then "/a/b". An empty result
        // from any level empties the whole answer.
        result = GetLongPath(path.substr(0, slash));
        if (result.empty()) return {};
    }
    result += '/';
    // A trailing slash returns without another check.
    if (slash + 1 == path.size()) return result;

    struct stat st
    {
    };
    // lstat, so a dangling link still counts as present.
    if (lstat(path.c_str(), &st) != 0) return {};
    result += path.substr(slash + 1);
    return result;
}

void NormalizePath(std::string& buffer, size_t maximum)
{
    buffer = GetLongPath(buffer);
    if (buffer.size() > maximum) buffer.resize(maximum);
}

std::string PathExtension(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: "a.b/c" gives "".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return path.substr(dot);
}
