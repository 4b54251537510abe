// The container side of AAC reading without the decoder: the MP4 box reader opening a
// movie and fetching every sample, and the ADTS probe walking a stream of frames.
#include "files/AacStream.h"
#include "files/Mp4BoxReader.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// Appends v most significant byte first, the byte order of MP4 box fields: 0x00000ABC becomes 00
// 00 0A BC.
void PutBe32(Bytes& b, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(static_cast<uint8_t>(v >> s));
}

// Builds one box: a 32-bit size covering the 8 header bytes and the payload, plus 4 for a full
// box, whose version-and-flags word is written as zero. The 8-byte ftyp payload below makes a
// 16-byte box.
Bytes Box(const char* type, const Bytes& payload, bool full = false)
{
    Bytes b;
    PutBe32(b, static_cast<uint32_t>(payload.size() + 8 + (full ? 4 : 0)));
    b.insert(b.end(), type, type + 4);
    if (full) PutBe32(b, 0);
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A 5-minute 128 kbps AAC track's worth of samples (12920 frames of about 372 bytes), in
// chunks of 20 samples.
constexpr uint32_t kSamples = 12920;
constexpr uint32_t kPerChunk = 20;
constexpr uint32_t kSampleBytes = 372;

// Lays out ftyp, mdat and moov in that order. Sample sizes cycle from 372 down to 366 by i % 7, so
// the samples do not all share one size.
Bytes MakeMovie()
{
    const Bytes ftyp = Box("ftyp", {'M', '4', 'A', ' ', 0, 0, 0, 0});
    Bytes mdat(static_cast<size_t>(kSamples) * kSampleBytes, 0x5A);
    // mdat's payload starts after the 16-byte ftyp and mdat's own 8-byte header, at byte 24.
    const uint64_t dataStart = ftyp.size() + 8;
    Bytes stsz, stco, stsc;
    // A zero default size means each sample has its own entry after the count.
    PutBe32(stsz, 0);
    PutBe32(stsz, kSamples);
    for (uint32_t i = 0; i < kSamples; ++i)
        PutBe32(stsz, kSampleBytes - (i % 7));
    const uint32_t chunks = (kSamples + kPerChunk - 1) / kPerChunk;
    PutBe32(stco, chunks);
    uint64_t at = dataStart;
    for (uint32_t c = 0; c < chunks; ++c)
    {
        PutBe32(stco, static_cast<uint32_t>(at));
        // Each offset is the running sum of the same sizes stsz lists, so chunk c starts where the
        // samples of chunk c-1 end.
        for (uint32_t i = c * kPerChunk; i < std::min(kSamples, (c + 1) * kPerChunk); ++i)
            at += kSampleBytes - (i % 7);
    }
    // One stsc entry covers every chunk: from chunk 1 (counted from 1), kPerChunk samples each,
    // sample description 1; 12920 / 20 leaves no short last chunk.
    PutBe32(stsc, 1);
    PutBe32(stsc, 1);
    PutBe32(stsc, kPerChunk);
    PutBe32(stsc, 1);
    const Bytes stbl = Box(
        "stbl", Join({Box("stsz", stsz, true), Box("stsc", stsc, true), Box("stco", stco, true)}));
    Bytes mdhd;
    // Version-0 mdhd fields as five words: zero creation and modification times, timescale 44100,
    // zero duration and a zero final word.
    for (uint32_t v : {0u, 0u, 44100u, 0u, 0u})
        PutBe32(mdhd, v);
    const Bytes trak = Box("trak", Box("mdia", Join({Box("mdhd", mdhd, true), Box("minf", stbl)})));
    return Join({ftyp, Box("mdat", mdat), Box("moov", trak)});
}

// The cursor that Read and Seek share through cb.user.
struct Memory
{
    const Bytes* bytes;
    uint64_t at = 0;
};
// Copies at most length bytes from the cursor and advances it; near the end it returns fewer, and
// at or past the end it returns 0.
uint32_t Read(void* user, void* buffer, uint32_t length)
{
    auto* m = static_cast<Memory*>(user);
    if (m->at >= m->bytes->size()) return 0;
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(length, m->bytes->size() - m->at));
    std::memcpy(buffer, m->bytes->data() + m->at, n);
    m->at += n;
    return n;
}
// Any position is taken; a Read after a seek past the end returns 0.
int Seek(void* user, uint64_t position)
{
    static_cast<Memory*>(user)->at = position;
    return 0;
}

void BM_Mp4OpenAndReadEverySample(benchmark::State& state)
{
    const Bytes movie = MakeMovie();
    std::vector<uint8_t> sample;
    for (auto _ : state)
    {
        // A fresh cursor and reader each pass, so opening is timed in every iteration; the movie
        // itself is built once, outside the loop.
        Memory m{&movie};
        Mp4Callbacks cb;
        cb.read = Read;
        cb.seek = Seek;
        cb.user = &m;
        cb.size = movie.size();
        CMp4BoxReader reader;
        if (reader.OpenRead(cb) != CMp4BoxReader::kOk) state.SkipWithError("open failed");
        for (uint32_t i = 0; i < reader.NumSamples(0); ++i)
            reader.ReadSample(0, i, sample);
        benchmark::DoNotOptimize(sample.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(movie.size()));
}
BENCHMARK(BM_Mp4OpenAndReadEverySample)->Unit(benchmark::kMillisecond);

void BM_AdtsProbeFiveMinutes(benchmark::State& state)
{
    // ADTS headers for 12920 frames of 372 bytes, 44.1 kHz stereo.
    Bytes stream;
    for (uint32_t i = 0; i < kSamples; ++i)
    {
        const uint32_t len = kSampleBytes;
        // The 13-bit frame length counts the 7-byte header and is split 2 + 8 + 3 bits over three
        // bytes: for 372 they are 0x80, 0x2E and 0x9F.
        const uint8_t h[7] = {0xFF,
                              0xF1,
                              0x50,
                              static_cast<uint8_t>(0x80 | (len >> 11)),
                              static_cast<uint8_t>(len >> 3),
                              static_cast<uint8_t>((len & 7) << 5 | 0x1F),
                              0xFC};
        stream.insert(stream.end(), h, h + 7);
        // Filler brings each frame to exactly len bytes, so the next header starts where this
        // frame's length says.
        stream.resize(stream.size() + len - 7, 0x21);
    }
    // Allocated once; each pass attaches a new FILE and loads from offset 0.
    CAacStreamBuffer buffer;
    buffer.Allocate();
    for (auto _ : state)
    {
        FILE* f = fmemopen(stream.data(), stream.size(), "rb");
        buffer.Attach(f);
        buffer.Load(0);
        const AdtsProbeResult r = ProbeAdts(buffer);
        if (r.frames != kSamples) state.SkipWithError("probe miscounted");
        std::fclose(f);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(stream.size()));
}
BENCHMARK(BM_AdtsProbeFiveMinutes)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
