// Feeds arbitrary bytes to the tag readers: the ID3v1 block at a file's end, the panel text,
// the genre search, and the ID3v2 size of a stream header.
#include "FuzzTempFile.h"
#include "files/AacStream.h"
#include "files/Id3Tag.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const CFuzzInputFile input(data, size, "in.mp3");
    const std::string& path = input.Path();

    CId3Tag tag;
    std::string text = LoadTagPanel(path, nullptr, tag);
    text += tag.GetGenreName();
    CId3Tag::FindGenre(std::string_view(reinterpret_cast<const char*>(data), size));
    if (size >= kId3v2HeaderBytes) (void)Id3v2TagSize(data);
    // Setters on hostile text, then a round trip through the file.
    const std::string_view s(reinterpret_cast<const char*>(data), size);
    tag.SetTitle(s);
    tag.SetArtist(s);
    tag.SetAlbum(s);
    tag.SetComment(s);
    tag.SetYear(s);
    tag.SetTrack(size > 0 ? data[0] : 0);
    tag.SetGenre(size > 1 ? data[1] : 0);
    if (tag.WriteId3v1(path) == 0)
    {
        CId3Tag back;
        if (back.ReadId3v1(path) != 0 || back.GetBlock() != tag.GetBlock()) __builtin_trap();
    }
    return 0;
}
