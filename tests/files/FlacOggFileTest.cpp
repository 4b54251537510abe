// FLAC, Ogg Vorbis and Opus files made by the formats' own encoders, read through CAudioFile
// and measured against the source (FLAC) or the formats' own decoders (Vorbis, Opus).
#include "files/AudioFile.h"
#include "files/Id3Tag.h"

#include "RunCommand.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
bool Have(const std::string& tool)
{
    // The shell's command -v exits with 0 only when it can resolve the name, so this tells whether
    // the tool can be run.
    return RunCommand("command -v " + tool + " >/dev/null").exitCode == 0;
}

void Shell(const std::string& command)
{
    // ASSERT_EQ inside a void helper leaves only this helper. The failure is recorded together
    // with the command text, but the calling test goes on running.
    ASSERT_EQ(RunCommand(command).exitCode, 0) << command;
}

// Two tones off bin centres with a harmonic between them, at -6 dB.
std::string MakeTone(const CTempDir& dir, const std::string& name, int rate, int channels, int bits,
                     double seconds = 3)
{
    const std::string path = dir.File(name);
    // Two sines scaled down by 6 dB, written at the requested rate, channel count and bit depth;
    // for example, 3 s at 44100 Hz gives 132300 frames.
    RunCommand("sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " -b " +
               std::to_string(bits) + " " + ShellQuote(path) + " synth " + std::to_string(seconds) +
               " sine 997 sine 2991 gain -6");
    return path;
}

// Every byte the object delivers from its position on, read in odd-sized pieces.
std::vector<uint8_t> ReadRest(CAudioFile& f, uint32_t limitBytes = 1u << 26)
{
    std::vector<uint8_t> out;
    // 3001 bytes is not a multiple of 4 (one 16-bit stereo frame) or of 6, so reads end inside
    // frames and the object must carry part frames from one call to the next.
    std::vector<uint8_t> buf(3001);
    // The limit is checked before each read, so the result can pass it by up to 3000 bytes. The
    // default, 1 << 26, is 64 MiB.
    while (out.size() < limitBytes)
    {
        const uint32_t got = f.ReadBytes(buf.data(), static_cast<uint32_t>(buf.size()));
        // A read that returns 0 bytes is taken as the end of the data.
        if (got == 0) break;
        out.insert(out.end(), buf.begin(), buf.begin() + got);
    }
    return out;
}

std::vector<uint8_t> ReadFile(const std::string& path)
{
    CAudioFile f;
    // EXPECT_EQ does not stop the test, so the object is still read even when the open failed.
    EXPECT_EQ(f.Open(path, MODE_WAVE_READ), OPEN_OK) << path;
    return ReadRest(f);
}

std::vector<int16_t> AsSamples(const std::vector<uint8_t>& bytes)
{
    // An odd trailing byte is dropped, and the bytes are taken in the host's byte order.
    std::vector<int16_t> s(bytes.size() / 2);
    std::memcpy(s.data(), bytes.data(), s.size() * 2);
    return s;
}

int MaxDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b)
{
    // Only the shared prefix is compared; callers check the lengths separately.
    int worst = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

struct Encoded
{
    const char* name;
    const char* file;
    // The mode GetMode must report after the file is opened with MODE_WAVE_READ.
    int mode;
    int rate;        // of the decoded audio
    uint32_t frames; // decoded length
    // The reference: the source itself, or what the format's own decoder makes of the file.
    std::string reference;
    // 0 for FLAC, which must match the source bit for bit.
    int tolerance; // largest sample difference from the reference
};

class FlacOggFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // GTEST_SKIP in SetUp skips the test body when any encoder or decoder is missing, and the
        // tone is then never made.
        for (const char* tool : {"sox", "flac", "oggenc", "oggdec", "opusenc", "opusdec"})
            if (!Have(tool)) GTEST_SKIP() << tool << " is not installed";
        // Every encoded file comes from this one 3-second, 44.1 kHz, 16-bit stereo tone.
        source = MakeTone(dir, "tone.wav", 44100, 2, 16);
        const std::string s = ShellQuote(source);
        Shell("flac -s -f -o " + ShellQuote(dir.File("t.flac")) + " " + s);
        Shell("oggenc -Q -o " + ShellQuote(dir.File("t.ogg")) + " " + s);
        Shell("opusenc --quiet " + s + " " + ShellQuote(dir.File("t.opus")));
        Shell("oggdec -Q -o " + ShellQuote(dir.File("ogg.wav")) + " " +
              ShellQuote(dir.File("t.ogg")));
        // The Vorbis and Opus references are what the formats' own decoders produce. Opus is
        // decoded at 48 kHz with no dither, so its reference does not change from run to run.
        Shell("opusdec --quiet --rate 48000 --no-dither " + ShellQuote(dir.File("t.opus")) + " " +
              ShellQuote(dir.File("opus.wav")));
    }
    std::vector<Encoded> Files() const
    {
        // 132300 frames is 3 s at 44100 Hz, and 144000 frames is 3 s at 48000 Hz.
        return {{"FLAC", "t.flac", MODE_FLAC_READ, 44100, 132300, source, 0},
                {"Vorbis", "t.ogg", MODE_VORBIS_READ, 44100, 132300, dir.File("ogg.wav"), 1},
                // Opus always decodes at 48 kHz.
                {"Opus", "t.opus", MODE_OPUS_READ, 48000, 144000, dir.File("opus.wav"), 2}};
    }
    CTempDir dir;
    std::string source;
};
} // namespace

TEST_F(FlacOggFileTest, DecodesToTheSourceOrTheFormatsOwnDecoderWithTheRightLength)
{
    for (const Encoded& e : Files())
    {
        SCOPED_TRACE(e.name);
        CAudioFile f;
        // Every file is opened as a wave read; the object finds the real format from the file
        // itself, which GetMode then reports.
        ASSERT_EQ(f.Open(dir.File(e.file), MODE_WAVE_READ), OPEN_OK);
        EXPECT_EQ(f.GetMode(), e.mode);
        const WaveFormatBlock fmt = f.GetFormat();
        EXPECT_EQ(fmt.channels, 2);
        EXPECT_EQ(fmt.bitsPerSample, 16);
        // 2 channels of 2 bytes each.
        EXPECT_EQ(fmt.blockAlign, 4);
        EXPECT_EQ(fmt.samplesPerSec, static_cast<uint32_t>(e.rate));
        EXPECT_EQ(f.GetLength(), e.frames);
        EXPECT_NEAR(f.GetDuration(), 3.0, 1e-9);
        EXPECT_GT(f.GetBitRate(), 0u);
        const std::vector<int16_t> got = AsSamples(ReadRest(f));
        const std::vector<int16_t> want = AsSamples(ReadFile(e.reference));
        // Interleaved stereo holds two 16-bit values per frame, for example 264600 values for the
        // FLAC file.
        EXPECT_EQ(got.size(), static_cast<size_t>(e.frames) * 2);
        ASSERT_EQ(got.size(), want.size());
        EXPECT_LE(MaxDifference(got, want), e.tolerance);
        // After reading to the end, the position is the whole length in frames.
        EXPECT_EQ(f.GetPosition(), e.frames);
        if (e.tolerance == 0)
        {
            // In the lossless case the vectors must be identical, not just free of differences
            // over their common part.
            EXPECT_TRUE(got == want);
        }
    }
}

TEST_F(FlacOggFileTest, SeekingBySecondsLandsOnTheSameSamplesAsTheReference)
{
    for (const Encoded& e : Files())
    {
        SCOPED_TRACE(e.name);
        const std::vector<int16_t> want = AsSamples(ReadFile(e.reference));
        CAudioFile f;
        ASSERT_EQ(f.Open(dir.File(e.file), MODE_WAVE_READ), OPEN_OK);
        // Forward past some audio already read, then back again.
        std::vector<int16_t> buf(2 * 4096);
        // 1001 values leave the object partway into the data before the first seek.
        ASSERT_EQ(f.ReadSamples16(buf.data(), 1001), 1001u); // a torn frame, dropped by the seek
        // The positions go forward, then back, then to the start. The target frame is seconds ×
        // rate, truncated: 0.6125 s is frame 27011 at 44100 Hz and frame 29400 at 48000 Hz.
        for (double seconds : {2.25, 0.6125, 0.0})
        {
            SCOPED_TRACE(seconds);
            f.SeekSeconds(seconds);
            const uint32_t frame = static_cast<uint32_t>(seconds * e.rate);
            EXPECT_EQ(f.GetPosition(), frame);
            // After each seek, a read of 4096 frames must fill the whole buffer of 2 × 4096 values
            // and move the position on by exactly 4096.
            ASSERT_EQ(f.ReadFrames32(reinterpret_cast<uint32_t*>(buf.data()), 4096), 4096u);
            EXPECT_EQ(f.GetPosition(), frame + 4096);
            // The reference slice starts at value 2 × frame, because each frame holds two values.
            const std::vector<int16_t> slice(want.begin() + 2 * frame,
                                             want.begin() + 2 * (frame + 4096));
            EXPECT_LE(MaxDifference(buf, slice), e.tolerance);
        }
        // Past the end the position stays.
        f.Seek(e.frames + 10);
        // The last read before this seek started at frame 0 and took 4096 frames, so a seek past
        // the end leaves the position at 4096.
        EXPECT_EQ(f.GetPosition(), 4096u);
    }
}

TEST_F(FlacOggFileTest, FlacOfEveryDepthIsDeliveredBitExactInTheWaveLayout)
{
    struct Row
    {
        int bits;
        int channels;
    } rows[] = {{8, 1}, {8, 2}, {16, 1}, {24, 1}, {24, 2}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.bits) + " bits, " + std::to_string(row.channels));
        // The same two file names are reused for every row, and flac -f overwrites the previous
        // output.
        const std::string wav = MakeTone(dir, "d.wav", 22050, row.channels, row.bits, 0.7);
        const std::string flac = dir.File("d.flac");
        Shell("flac -s -f -o " + ShellQuote(flac) + " " + ShellQuote(wav));
        CAudioFile f;
        ASSERT_EQ(f.Open(flac, MODE_WAVE_READ), OPEN_OK);
        EXPECT_EQ(f.GetFormat().bitsPerSample, row.bits);
        // Bytes per frame; for example, 24-bit stereo takes 6.
        EXPECT_EQ(f.GetFormat().blockAlign, row.bits / 8 * row.channels);
        // 0.7 s at 22050 Hz is 15435 frames.
        EXPECT_EQ(f.GetLength(), 15435u);
        f.Close();
        // The FLAC must deliver exactly the bytes its source WAV delivers through the same object,
        // so depth, channel order and sample layout all match the wave form.
        EXPECT_TRUE(ReadFile(flac) == ReadFile(wav));
    }
}

TEST_F(FlacOggFileTest, VorbisCommentsAreTheTag)
{
    const std::string s = ShellQuote(source);
    // Each encoder is given the same six fields through its own options.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"c.flac", "flac -s -f -T TITLE=Harbour -T ARTIST=Quay -T ALBUM=Tides -T DATE=1999 "
                   "-T GENRE=Jazz -T COMMENT=Take2 -o " +
                       ShellQuote(dir.File("c.flac")) + " " + s},
        {"c.ogg", "oggenc -Q -t Harbour -a Quay -l Tides -d 1999 -G Jazz -c COMMENT=Take2 -o " +
                      ShellQuote(dir.File("c.ogg")) + " " + s},
        {"c.opus", "opusenc --quiet --title Harbour --artist Quay --album Tides --date 1999 "
                   "--genre Jazz --comment COMMENT=Take2 " +
                       s + " " + ShellQuote(dir.File("c.opus"))}};
    for (const auto& [name, command] : files)
    {
        SCOPED_TRACE(name);
        Shell(command);
        CAudioFile f;
        ASSERT_EQ(f.Open(dir.File(name), MODE_WAVE_READ), OPEN_OK);
        // LoadFileTag takes the path and the open object and maps the Vorbis comments onto the
        // tag's fields; the genre arrives by name.
        const std::optional<CId3Tag> tag = LoadFileTag(dir.File(name), &f);
        ASSERT_TRUE(tag.has_value());
        EXPECT_EQ(tag->GetTitle(), "Harbour");
        EXPECT_EQ(tag->GetArtist(), "Quay");
        EXPECT_EQ(tag->GetAlbum(), "Tides");
        EXPECT_EQ(tag->GetYear(), "1999");
        EXPECT_EQ(tag->GetComment(), "Take2");
        EXPECT_EQ(tag->GetGenreName(), "Jazz");
    }
    // Without comments there is no tag.
    CAudioFile plain;
    ASSERT_EQ(plain.Open(dir.File("t.flac"), MODE_WAVE_READ), OPEN_OK);
    // t.flac from SetUp carries no comments, so no tag is returned.
    EXPECT_FALSE(LoadFileTag(dir.File("t.flac"), &plain).has_value());
}

TEST_F(FlacOggFileTest, DamagedFilesGiveAnOpenResultOrEndEarlyNeverHang)
{
    for (const Encoded& e : Files())
    {
        const std::string whole = dir.File(e.file);
        const auto size = std::filesystem::file_size(whole);
        std::vector<char> bytes(size);
        std::ifstream(whole, std::ios::binary).read(bytes.data(), static_cast<long>(size));
        struct Cut
        {
            const char* name;
            std::vector<char> bytes;
        };
        // The damaged copies are the file cut to 4 bytes, to 60 bytes and to half its size.
        std::vector<Cut> cuts = {
            {"signature only", {bytes.begin(), bytes.begin() + 4}},
            {"first 60 bytes", {bytes.begin(), bytes.begin() + 60}},
            {"half", {bytes.begin(), bytes.begin() + static_cast<long>(size / 2)}},
        };
        Cut scrambled{"data scrambled", bytes};
        // A whole copy in which every seventh byte from offset 200 on is replaced by x × 31 + 7,
        // so the first 200 bytes stay intact.
        for (size_t i = 200; i < size; i += 7)
            scrambled.bytes[i] = static_cast<char>(scrambled.bytes[i] * 31 + 7);
        cuts.push_back(scrambled);
        for (const Cut& cut : cuts)
        {
            SCOPED_TRACE(std::string(e.name) + ": " + cut.name);
            // Every cut overwrites the same bad_ file, truncated first.
            const std::string path = dir.File(std::string("bad_") + e.file);
            std::ofstream(path, std::ios::binary | std::ios::trunc)
                .write(cut.bytes.data(), static_cast<long>(cut.bytes.size()));
            CAudioFile f;
            const int rc = f.Open(path, MODE_WAVE_READ);
            if (rc != OPEN_OK)
            {
                // A refused open must give one of these two codes and leave the object closed.
                EXPECT_TRUE(rc == OPEN_NO_DATA || rc == OPEN_NO_FORMAT_CHUNK) << rc;
                EXPECT_EQ(f.GetMode(), MODE_CLOSED);
                continue;
            }
            const auto start = std::chrono::steady_clock::now();
            // The read limit of 4 × frames × 2 bytes is twice the real data's 4 bytes per frame. A
            // decoder that keeps producing output therefore still ends the loop, and the check
            // then shows no more than the undamaged length was delivered.
            const std::vector<uint8_t> got = ReadRest(f, 4u * e.frames * 2);
            EXPECT_LE(got.size(), 4u * e.frames);
            f.SeekSeconds(1.0);
            ReadRest(f, 4u * e.frames * 2);
            // One deadline covers both the full read and the read after the seek to 1 s.
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        }
    }
}

TEST(FlacOggFileRefusedTest, OggOfAnotherCodingIsRefusedNotTakenForMp3)
{
    // This test does not use the fixture, so it needs only sox and flac.
    if (!Have("sox") || !Have("flac")) GTEST_SKIP() << "sox or flac is not installed";
    CTempDir dir;
    const std::string wav = MakeTone(dir, "song.wav", 48000, 2, 16);
    // FLAC inside Ogg is not read.
    Shell("flac -s -f --ogg -o " + ShellQuote(dir.File("m.oga")) + " " + ShellQuote(wav));
    // The same Ogg FLAC bytes under four extensions must all give OPEN_NO_DATA, so the extension
    // does not choose the decoder. OpenMp3Count staying 0 shows that no MP3 decoder was opened.
    for (const std::string as : {"m.oga", "m.mp3", "m.wav", "m.aac"})
    {
        SCOPED_TRACE(as);
        if (as != "m.oga") std::filesystem::copy_file(dir.File("m.oga"), dir.File(as));
        CAudioFile f;
        EXPECT_EQ(f.Open(dir.File(as), MODE_WAVE_READ), OPEN_NO_DATA);
        EXPECT_EQ(CAudioFile::OpenMp3Count(), 0);
    }
}
