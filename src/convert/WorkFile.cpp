/*
 * Work files go in the system temporary folder, or in /tmp when it cannot be found, and are
 * created and swept there.
 */
#include "convert/WorkFile.h"

#include <filesystem>

std::string CWorkFile::Folder()
{
    std::error_code ec;
    auto dir = std::filesystem::temp_directory_path(ec);
    return ec ? std::string("/tmp") : dir.string();
}

CWorkFile::CWorkFile(const std::string& suffix) : file_(Folder(), "", kMarker, suffix) {}

int CWorkFile::RemoveStale()
{
    return COwnedTempFile::RemoveStale(Folder(), kMarker);
}
