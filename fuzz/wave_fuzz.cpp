// Feeds arbitrary bytes to the audio file reader as a .wav file and reads it to the end.
#include "FuzzTempFile.h"
#include "files/AudioFile.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const CFuzzInputFile input(data, size, "in.wav");
    const std::string& path = input.Path();

    CAudioFile file;
    if (file.Open(path, MODE_WAVE_READ) == 0)
    {
        std::vector<uint32_t> buf(4096);
        const uint32_t length = file.GetLength();
        file.Seek(length / 2);
        file.Seek(length);
        file.Seek(0);
        uint32_t total = 0;
        for (int i = 0; i < 64; ++i)
        {
            uint32_t n = file.ReadFrames32(buf.data(), 4096);
            if (n == 0) break;
            total += n;
        }
        (void)total;
        file.GetBitRate();
        file.GetFormatCode();
        file.Close();
    }
    return 0;
}
