// Feeds arbitrary bytes to the raw AAC reader: the ADTS probe over a memory stream, then the
// whole open, decode and seek path of CAudioFile on a .aac file.
#include "FuzzTempFile.h"
#include "files/AacStream.h"
#include "files/AudioFile.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0)
    {
        FILE* mem = fmemopen(const_cast<uint8_t*>(data), size, "rb");
        if (mem)
        {
            CAacStreamBuffer buffer;
            if (buffer.Allocate())
            {
                buffer.Attach(mem);
                buffer.Load(0);
                ProbeAdts(buffer);
                if (buffer.Bytes() >= 8) ParseAdifBitRate(buffer.Data(), buffer.Bytes(), size);
                FindAdtsSyncFrom(mem, size / 2);
            }
            std::fclose(mem);
        }
    }

    const CFuzzInputFile input(data, size, "in.aac");
    const std::string& path = input.Path();
    CAudioFile file;
    if (file.Open(path, MODE_WAVE_READ) == 0)
    {
        std::vector<uint32_t> buf(4096);
        for (int i = 0; i < 16 && file.ReadFrames32(buf.data(), 4096) > 0; ++i)
        {
        }
        file.Seek(file.GetLength() / 2);
        for (int i = 0; i < 16 && file.ReadFrames32(buf.data(), 4096) > 0; ++i)
        {
        }
        file.Close();
    }
    return 0;
}
