#include "convert/WorkFile.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

CWorkFile::CWorkFile(const std::string& suffix)
{
    std::error_code ec;
    auto dir = std::filesystem::temp_directory_path(ec);
    if (ec) dir = "/tmp";
    std::string pattern = (dir / "tessaro-work-XXXXXX").string() + suffix;
    const int fd = ::mkstemps(pattern.data(), static_cast<int>(suffix.size()));
    if (fd < 0) return;
    ::close(fd);
    path_ = pattern;
}

void CWorkFile::Remove()
{
    if (path_.empty()) return;
    ::unlink(path_.c_str());
    path_.clear();
}
