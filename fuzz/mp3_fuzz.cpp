// Feeds arbitrary bytes to the MP3 reader as a .mp3 file: open, read with both read calls,
// seek about, read to the end. Also runs the frame finder and the ID3v2 tag size over the
// bytes directly.
#include "FuzzTempFile.h"
#include "files/AudioFile.h"
#include "files/Mp3FrameFinder.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Mp3FramePair pair;
    CMp3FrameFinder::FindInWindow({data, size}, 10240, pair);
    if (size >= 10) (void)CMp3FrameFinder::Id3v2TagBytes(data);

    const CFuzzInputFile input(data, size, "in.mp3");
    const std::string& path = input.Path();

    CAudioFile file;
    if (file.Open(path, MODE_WAVE_READ) != 0) return 0;
    std::vector<uint32_t> frames(4096);
    std::vector<int16_t> samples(4096);
    const uint32_t length = file.GetLength();
    file.ReadFrames32(frames.data(), 1000);
    file.ReadSamples16(samples.data(), 1000);
    file.Seek(length / 2);
    file.ReadFrames32(frames.data(), 4096);
    file.Seek(600);
    file.ReadFrame32(frames.data());
    file.Seek(length + 1);
    file.Seek(0);
    for (int i = 0; i < 256 && file.ReadFrames32(frames.data(), 4096) > 0; ++i)
    {
    }
    file.GetMp3Info();
    file.GetBitRate();
    file.GetPosition();
    file.Close();
    return 0;
}
