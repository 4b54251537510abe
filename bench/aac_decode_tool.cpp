// Decodes an AAC or MP4 file to the end with ReadFrames32 in blocks of 4096 frames, the way
// the player reads, and prints the frame count.
#include "files/AudioFile.h"

#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2) return 2;
    CAudioFile file;
    if (file.Open(argv[1], MODE_WAVE_READ) != 0) return 1;
    const int mode = file.GetMode();
    std::vector<uint32_t> block(4096);
    unsigned long long frames = 0;
    uint32_t sum = 0;
    while (uint32_t n = file.ReadFrames32(block.data(), 4096))
    {
        frames += n;
        sum += block[n / 2];
    }
    std::printf("mode %d: %llu frames (%u)\n", mode, frames, sum);
    return 0;
}
