#pragma once
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

// Builds RIFF/WAVE files byte by byte, so that tests can make well-formed and broken ones.
class CWaveBuilder
{
public:
    CWaveBuilder& Raw(const std::string& s)
    {
        bytes_.insert(bytes_.end(), s.begin(), s.end());
        return *this;
    }
    CWaveBuilder& U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    CWaveBuilder& U16(uint16_t v)
    {
        bytes_.push_back(static_cast<uint8_t>(v));
        bytes_.push_back(static_cast<uint8_t>(v >> 8));
        return *this;
    }
    CWaveBuilder& Bytes(const std::vector<uint8_t>& b)
    {
        bytes_.insert(bytes_.end(), b.begin(), b.end());
        return *this;
    }
    // "RIFF" size "WAVE" "fmt " 16 and a PCM block.
    CWaveBuilder& Header(int channels, int rate, int bits)
    {
        const int align = channels * bits / 8;
        return Raw("RIFF")
            .U32(0)
            .Raw("WAVE")
            .Raw("fmt ")
            .U32(16)
            .U16(1)
            .U16(static_cast<uint16_t>(channels))
            .U32(static_cast<uint32_t>(rate))
            .U32(static_cast<uint32_t>(rate * align))
            .U16(static_cast<uint16_t>(align))
            .U16(static_cast<uint16_t>(bits));
    }
    CWaveBuilder& Chunk(const std::string& id, const std::vector<uint8_t>& body)
    {
        Raw(id).U32(static_cast<uint32_t>(body.size())).Bytes(body);
        if (body.size() & 1) bytes_.push_back(0);
        return *this;
    }
    const std::vector<uint8_t>& Data() const { return bytes_; }
    void Save(const std::string& path) const
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes_.data()),
                  static_cast<std::streamsize>(bytes_.size()));
    }

private:
    std::vector<uint8_t> bytes_;
};

// A PCM WAVE file with the given data chunk; returns path.
inline std::string SaveWave(const std::string& path, int channels, int rate, int bits,
                            const std::vector<uint8_t>& data)
{
    CWaveBuilder().Header(channels, rate, bits).Chunk("data", data).Save(path);
    return path;
}

// Interleaved sample values (8-bit unsigned, wider signed) as the bytes of a data chunk.
inline std::vector<uint8_t> SampleBytes(int bits, const std::vector<int>& samples)
{
    std::vector<uint8_t> data;
    for (int v : samples)
        for (int i = 0; i < bits / 8; ++i)
            data.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return data;
}

// 16-bit stereo frames whose values count up, so any shift or loss shows.
inline std::vector<uint8_t> CountingFrames(uint32_t frames)
{
    std::vector<uint8_t> b(frames * 4);
    for (uint32_t i = 0; i < frames; ++i)
    {
        const uint16_t l = static_cast<uint16_t>(i), r = static_cast<uint16_t>(~i);
        std::memcpy(&b[i * 4], &l, 2);
        std::memcpy(&b[i * 4 + 2], &r, 2);
    }
    return b;
}

inline std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

// The header sizes and the data of a WAVE file this program wrote (canonical 44-byte header).
struct CanonicalWave
{
    uint32_t riffSize = 0;
    uint32_t dataSize = 0;     // as the header says
    std::vector<uint8_t> data; // everything after the header
};

inline CanonicalWave ReadCanonicalWave(const std::string& path)
{
    CanonicalWave w;
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    if (bytes.size() < 44) return w;
    std::memcpy(&w.riffSize, &bytes[4], 4);
    std::memcpy(&w.dataSize, &bytes[40], 4);
    w.data.assign(bytes.begin() + 44, bytes.end());
    return w;
}

// The left 16-bit sample of stereo frame i of a data chunk.
inline uint16_t LeftSample16(const std::vector<uint8_t>& data, size_t i)
{
    uint16_t v;
    std::memcpy(&v, &data[i * 4], 2);
    return v;
}
