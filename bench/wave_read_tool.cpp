// Reads a WAVE file to the end with ReadFrames32 in blocks of 8192 frames.
#include "files/AudioFile.h"

#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2) return 2;
    CAudioFile file;
    if (file.Open(argv[1], MODE_WAVE_READ) != 0) return 1;
    std::vector<uint32_t> block(8192);
    unsigned long long frames = 0;
    uint32_t sum = 0;
    while (uint32_t n = file.ReadFrames32(block.data(), 8192))
    {
        frames += n;
        sum += block[0];
    }
    std::printf("%llu frames (%u)\n", frames, sum);
    return 0;
}
