/*
 * Finds the profile folder, lists and sorts the profiles it holds, turns names into paths, turns
 * typed text into a list name, and writes a record to disk. The folder comes from the environment.
 * Listing and sorting share one ordering, so the list matches the window's sorted list. Writing
 * goes through CSafeOutput, whose Commit is reached only after every byte of the record has been
 * written and the file has closed.
 */
#include "eq/EqProfileFiles.h"

#include "core/FileHandle.h"
#include "core/SafeOutput.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <strings.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace
{
constexpr const char* kExtension = ".teq";
constexpr const char* kFolderName = "Tessaro";
constexpr const char* kDisallowed = "!$%*./:\\^@";
} // namespace

std::string DefaultEqProfileFolder()
{
    std::string base;
    // XDG_DATA_HOME counts only when it is an absolute path; otherwise HOME is used, and the
    // temporary directory when neither is set.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.local/share";
    else
        base = fs::temp_directory_path().string();
    // The base is never empty here, so back() is defined.
    if (base.back() != '/') base += '/';
    return base + kFolderName + "/";
}

bool EnsureEqProfileFolder(const std::string& folder)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    return fs::is_directory(folder, ec);
}

void SortProfileNames(std::vector<std::string>& names)
{
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b)
              {
                  const int c = strcasecmp(a.c_str(), b.c_str());
                  // Names that differ only in case are ordered bytewise, which gives the sort a
                  // strict ordering; "Rock" comes before "rock".
                  return c != 0 ? c < 0 : a < b;
              });
}

std::vector<std::string> ListEqProfiles(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code overloads keep a missing or unreadable folder from throwing: it yields an
    // empty list, and the loop stops at the first error.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    {
        const fs::path& p = it->path();
        // The extension compare is case-sensitive, so "x.TEQ" is not listed; entries that are not
        // regular files are skipped.
        if (p.extension() != kExtension || !it->is_regular_file(ec)) continue;
        names.push_back(p.stem().string());
    }
    SortProfileNames(names);
    return names;
}

std::string EqProfilePath(const std::string& folder, const std::string& name)
{
    std::string path = folder;
    if (!path.empty() && path.back() != '/') path += '/';
    return path + name + kExtension;
}

std::optional<std::string> NewProfileName(const std::string& typed)
{
    // Example: "A" gives nothing, and "My Rock!" gives "My_Rock_".
    if (typed.size() < 2) return std::nullopt;
    std::string name = typed.substr(0, kMaxNewProfileName);
    for (char& c : name)
    {
        const auto u = static_cast<unsigned char>(c);
        // The space is below '!', so it becomes '_'; the characters above 'z' and every byte of
        // 128 or more are replaced too.
        if (u < '!' || u > 'z' || std::strchr(kDisallowed, c) != nullptr) c = '_';
    }
    return name;
}

bool WriteEqProfileFile(const std::string& path, const EqProfile& profile)
{
    const auto bytes = ProfileToBytes(profile);
    // Refuses what is no regular file (a device, a pipe), writes through a link and keeps the
    // mode of the file it replaces.
    CSafeOutput target(path);
    if (!target.IsValid()) return false;
    CFileHandle file(::open(target.Path().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (!file.IsOpen()) return false;
    size_t done = 0;
    while (done < bytes.size())
    {
        // Short writes carry on from where they stopped and EINTR retries; any other error, or a
        // zero write, ends the loop.
        const ssize_t w = ::write(file.Get(), bytes.data() + done, bytes.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        done += static_cast<size_t>(w);
    }
    const bool written = done == bytes.size();
    // The byte count and the close must both succeed before Commit puts the file in place;
    // otherwise it returns false without committing.
    if (!file.Reset() || !written) return false;
    return target.Commit();
}
