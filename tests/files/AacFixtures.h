#pragma once
// Helpers for the AAC, MP4 and tag tests: fixture bytes, decoding a whole file, and the
// stream variants (bare, ADIF, tagged) that the tests build from the ADTS fixture.
#include "files/AudioFile.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline std::string DataFile(const std::string& name)
{
    return std::string(TESSARO_TEST_DATA) + "/" + name;
}

inline Bytes LoadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void SaveBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

inline Bytes Concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Bytes TextBytes(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// Reads an open stereo file to its end in blocks of `block` frames (interleaved samples).
inline std::vector<int16_t> DecodeRest(CAudioFile& f, uint32_t block = 4096)
{
    std::vector<int16_t> out;
    std::vector<uint32_t> buf(block);
    for (int guard = 0; guard < 100000; ++guard)
    {
        const uint32_t got = f.ReadFrames32(buf.data(), block);
        if (got == 0) break;
        const auto* s = reinterpret_cast<const int16_t*>(buf.data());
        out.insert(out.end(), s, s + 2 * got);
    }
    return out;
}

inline std::vector<int16_t> DecodeFile(const std::string& path)
{
    CAudioFile f;
    if (f.Open(path, MODE_WAVE_READ) != 0) return {};
    return DecodeRest(f);
}

// Offsets and lengths of the ADTS frames of a stream.
inline std::vector<std::pair<size_t, size_t>> AdtsFrames(const Bytes& b, size_t from = 0)
{
    std::vector<std::pair<size_t, size_t>> frames;
    size_t at = from;
    while (at + 7 <= b.size() && b[at] == 0xFF && (b[at + 1] & 0xF6) == 0xF0)
    {
        const size_t len =
            static_cast<size_t>((b[at + 3] & 3) << 11 | b[at + 4] << 3 | b[at + 5] >> 5);
        if (len < 7 || at + len > b.size()) break;
        frames.emplace_back(at, len);
        at += len;
    }
    return frames;
}

// The raw data blocks of an ADTS stream without their 7-byte headers: a bare AAC stream.
inline Bytes StripAdts(const Bytes& adts)
{
    Bytes out;
    for (auto [at, len] : AdtsFrames(adts))
        out.insert(out.end(), adts.begin() + at + 7, adts.begin() + at + len);
    return out;
}

class CBitWriter
{
public:
    void Put(uint32_t value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i)
        {
            if (used_ == 0) bytes_.push_back(0);
            if (value >> i & 1) bytes_.back() |= static_cast<uint8_t>(0x80 >> used_);
            used_ = (used_ + 1) % 8;
        }
    }
    void Align() { used_ = 0; }
    const Bytes& Data() const { return bytes_; }

private:
    Bytes bytes_;
    int used_ = 0;
};

// An ADIF header for 44.1 kHz stereo AAC-LC with the given bit rate, then the raw blocks.
inline Bytes MakeAdif(const Bytes& rawBlocks, uint32_t bitRate)
{
    CBitWriter w;
    for (char c : std::string("ADIF"))
        w.Put(static_cast<uint8_t>(c), 8);
    w.Put(0, 1); // no copyright id
    w.Put(0, 1); // original/copy
    w.Put(0, 1); // home
    w.Put(1, 1); // variable rate: no buffer fullness field
    w.Put(bitRate, 23);
    w.Put(0, 4); // one program config element
    // program_config_element
    w.Put(0, 4); // element instance tag
    w.Put(1, 2); // object type: LC
    w.Put(4, 4); // 44100 Hz
    w.Put(1, 4); // one front element
    w.Put(0, 4); // side
    w.Put(0, 4); // back
    w.Put(0, 2); // lfe
    w.Put(0, 3); // assoc data
    w.Put(0, 4); // valid cc
    w.Put(0, 1); // mono mixdown
    w.Put(0, 1); // stereo mixdown
    w.Put(0, 1); // matrix mixdown
    w.Put(1, 1); // front element is a channel pair
    w.Put(0, 4); // its tag
    w.Align();
    w.Put(0, 8); // no comment
    return Concat(w.Data(), rawBlocks);
}

// An ID3v2.3 tag of exactly `total` bytes (header plus zero padding).
inline Bytes Id3v2Tag(uint32_t total)
{
    const uint32_t body = total - 10;
    Bytes b = {'I', 'D', '3', 3, 0, 0};
    b.push_back(static_cast<uint8_t>(body >> 21 & 0x7F));
    b.push_back(static_cast<uint8_t>(body >> 14 & 0x7F));
    b.push_back(static_cast<uint8_t>(body >> 7 & 0x7F));
    b.push_back(static_cast<uint8_t>(body & 0x7F));
    b.resize(total, 0);
    return b;
}

// The block of `hay` (blocks of blockSamples interleaved samples) nearest to the block at
// `needle` by squared error, and that error relative to the block's energy. Noise
// substitution makes a decoder's output after a seek differ from a run from the start by a
// few units, so seek tests compare by nearness rather than equality.
struct NearestBlock
{
    long index = -1;
    double relativeError = 1e300;
};
inline NearestBlock FindNearestBlock(const std::vector<int16_t>& hay, const int16_t* needle,
                                     size_t blockSamples)
{
    NearestBlock best;
    double energy = 1e-9;
    for (size_t i = 0; i < blockSamples; ++i)
        energy += static_cast<double>(needle[i]) * needle[i];
    for (size_t at = 0; at + blockSamples <= hay.size(); at += blockSamples)
    {
        double err = 0;
        for (size_t i = 0; i < blockSamples; ++i)
        {
            const double d = static_cast<double>(hay[at + i]) - needle[i];
            err += d * d;
        }
        if (err / energy < best.relativeError)
        {
            best.relativeError = err / energy;
            best.index = static_cast<long>(at / blockSamples);
        }
    }
    return best;
}
