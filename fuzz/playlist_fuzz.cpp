// Reads arbitrary bytes as a playlist file (TPL and M3U share the reader).
#include "app/Playlist.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Fixed once per process; the process id keeps parallel fuzzing processes off each other's
    // file.
    static const std::string path =
        (std::filesystem::temp_directory_path() /
         ("tessaro-playlist-fuzz-" + std::to_string(::getpid()) + ".m3u"))
            .string();
    {
        // The inner scope closes the stream, so the bytes are on disk before Load reads them.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // Reused across inputs, so Load must replace any earlier contents; its count must match
    // itemCount.
    static CPlaylist list;
    const int n = list.Load(path);
    if (n < 0 || n > CPlaylist::kMaxItems || n != list.itemCount) __builtin_trap();
    for (int i = 0; i < n; ++i)
        if (list.ItemPath(i).size() >= CPlaylist::kCellLength) __builtin_trap();
    std::remove(path.c_str());
    return 0;
}
