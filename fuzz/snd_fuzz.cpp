// Feeds arbitrary bytes to the FLAC, Ogg Vorbis and Opus reader: the bytes behind a FLAC and
// an Ogg signature (so that most inputs reach the decoders), and as they are; each opened file
// is read, sought into and read again. libsndfile 1.2.0 leaks its Vorbis set-up (from
// vorbis_info_init) when the open of a malformed Ogg Vorbis stream fails, so run this target
// with -detect_leaks=0 to look for anything else.
#include "FuzzTempFile.h"
#include "files/AudioFile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace
{
void ReadThrough(const std::string& path)
{
    CAudioFile file;
    if (file.Open(path, MODE_WAVE_READ) != 0) return;
    std::vector<uint8_t> buf(3 * 4096 + 1);
    for (int i = 0; i < 16 && file.ReadBytes(buf.data(), static_cast<uint32_t>(buf.size())) > 0;
         ++i)
    {
    }
    file.SeekSeconds(file.GetDuration() / 2);
    for (int i = 0; i < 16 && file.ReadBytes(buf.data(), static_cast<uint32_t>(buf.size())) > 0;
         ++i)
    {
    }
    file.Close();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        const CFuzzInputFile input(data, size, "in.flac");
        ReadThrough(input.Path());
    }
    for (const char* signature : {"fLaC", "OggS"})
    {
        std::vector<uint8_t> bytes(signature, signature + 4);
        bytes.insert(bytes.end(), data, data + size);
        const CFuzzInputFile input(bytes.data(), bytes.size(), "in.ogg");
        ReadThrough(input.Path());
    }
    return 0;
}
