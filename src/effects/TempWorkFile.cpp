/*
 * Creates an empty, uniquely named file in the temporary folder and keeps only its path; the
 * destructor unlinks that path, and an empty path marks a failed creation.
 */
#include "effects/TempWorkFile.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

CTempWorkFile::CTempWorkFile(const std::string& prefix, const std::string& suffix)
{
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    if (ec) folder = "/tmp";
    std::string pattern = (folder / (prefix + "XXXXXX" + suffix)).string();
    // mkstemps opens with O_CREAT | O_EXCL.
    const int fd = ::mkstemps(pattern.data(), static_cast<int>(suffix.size()));
    // On failure path_ stays empty, so IsValid is false and the destructor unlinks nothing.
    if (fd < 0) return;
    ::close(fd);
    path_ = pattern;
}

CTempWorkFile::~CTempWorkFile()
{
    if (!path_.empty()) ::unlink(path_.c_str());
}
