/*
 * Exercises CAudioFile on WAVE files in a temporary folder, written either by the class itself
 * through WriteStereo or byte by byte through CWaveBuilder so that headers can be broken on
 * purpose. The tests check the 44-byte header and its size fields, the chunk walk and its limit,
 * the result code for each kind of bad file, seeking, appending and overwriting in modify mode,
 * the lock between two objects on one path, the format-code table, and that paths longer than the
 * kept name still reach the right file. Several tests read header fields back with Le32At at fixed
 * offsets, so they rely on the data size sitting at byte 40.
 */
#include "AacFixtures.h"
#include "TempDir.h"
#include "WaveFixture.h"
#include "files/AudioFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <set>
#include <string>
#include <sys/stat.h>

namespace
{
// Reads a little-endian 32-bit value; the top byte is widened to uint32_t first because a byte of
// 0x80 or more, promoted to int and shifted by 24, would not fit in a signed int.
uint32_t Le32At(const std::vector<uint8_t>& b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// Writes a file of counting frames in format code 0 (16-bit stereo at 44100 Hz, per the table
// test) and returns its path; it uses EXPECT rather than ASSERT because gtest's ASSERT macros work
// only in functions that return void.
std::string WriteStereo(const CTempDir& dir, const std::string& name, uint32_t frames)
{
    CAudioFile f;
    f.SetFormatCode(0);
    EXPECT_EQ(f.Open(dir.File(name), MODE_WAVE_WRITE), 0);
    auto data = CountingFrames(frames);
    EXPECT_EQ(f.WriteFrames32(reinterpret_cast<const uint32_t*>(data.data()), frames), frames);
    f.Close();
    return dir.File(name);
}
} // namespace

TEST(AudioFileWaveTest, WrittenFileHasCanonicalHeaderAndExactSizes)
{
    CTempDir dir;
    const std::string path = WriteStereo(dir, "out.wav", 1000);
    auto bytes = ReadFileBytes(path);
    // 1000 frames of 4 bytes are 4000 data bytes after the 44-byte header; the RIFF size at offset
    // 4 counts all but the file's first 8 bytes, and the fmt chunk has the plain 16-byte form.
    ASSERT_EQ(bytes.size(), 44u + 4000u);
    EXPECT_EQ(Le32At(bytes, 4), 4000u + 36u);
    EXPECT_EQ(Le32At(bytes, 40), 4000u);
    EXPECT_EQ(Le32At(bytes, 16), 16u);

    CAudioFile f;
    ASSERT_EQ(f.Open(path, MODE_WAVE_READ), 0);
    EXPECT_EQ(f.GetMode(), MODE_WAVE_READ);
    EXPECT_EQ(f.GetLength(), 1000u);
    // 44100 frames a second × 2 channels × 16 bits = 1411200 bits per second.
    EXPECT_EQ(f.GetBitRate(), 1411200u);
    std::vector<uint32_t> frames(2000);
    // A request for 2000 frames gets only the 1000 there are, and the next read at the end gets 0.
    EXPECT_EQ(f.ReadFrames32(frames.data(), 2000), 1000u);
    EXPECT_EQ(frames[999] & 0xFFFF, 999u);
    EXPECT_EQ(f.ReadFrames32(frames.data(), 10), 0u);
}

TEST(AudioFileWaveTest, ChunkWalkSkipsOddChunksUpToTwentyOne)
{
    CTempDir dir;
    auto frames = CountingFrames(10);
    {
        CWaveBuilder w;
        // The 3-byte LIST chunk is odd, so a pad byte follows it; taking that pad as the start of
        // the next chunk would shift every sample by one byte.
        w.Header(2, 44100, 16).Chunk("LIST", {1, 2, 3}).Chunk("data", frames).Chunk("junk", {9, 9});
        w.Save(dir.File("odd.wav"));
        CAudioFile f;
        ASSERT_EQ(f.Open(dir.File("odd.wav"), MODE_WAVE_READ), 0);
        EXPECT_EQ(f.GetLength(), 10u);
        uint32_t first = 0;
        ASSERT_EQ(f.ReadFrames32(&first, 1), 1u);
        EXPECT_EQ(first, 0xFFFF0000u); // left 0, right ~0: the pad byte was skipped
        std::vector<uint32_t> rest(20);
        EXPECT_EQ(f.ReadFrames32(rest.data(), 20), 9u); // the trailing chunk is not audio
    }
    // Each one-byte chunk before the data counts toward the walk's limit: 21 of them still reach
    // the data, while 22 make the open give up with OPEN_NO_DATA.
    for (int chunks : {21, 22})
    {
        SCOPED_TRACE(chunks);
        CWaveBuilder w;
        w.Header(2, 44100, 16);
        for (int i = 0; i < chunks; ++i)
            w.Chunk("pad ", {0});
        w.Chunk("data", frames);
        w.Save(dir.File("many.wav"));
        CAudioFile f;
        EXPECT_EQ(f.Open(dir.File("many.wav"), MODE_WAVE_READ),
                  chunks == 21 ? OPEN_OK : OPEN_NO_DATA);
    }
}

TEST(AudioFileWaveTest, BrokenFilesGiveTheirResultCodes)
{
    CTempDir dir;
    // Each row is a malformed file and the code Open must return for it; after every failed open
    // the object must still report MODE_CLOSED.
    struct Row
    {
        const char* name;
        std::vector<uint8_t> bytes;
        int code;
    };
    // Runs a build callback on a fresh CWaveBuilder and returns its bytes, so each row spells its
    // file inline.
    auto make = [](auto build)
    {
        CWaveBuilder w;
        build(w);
        return w.Data();
    };
    // The last two rows have a valid header but no data chunk that can be reached; the LIST size
    // of 0xFFFFFFF0 runs far past the end of the file.
    const Row rows[] = {
        {"no WAVE", make([](CWaveBuilder& w) { w.Raw("RIFF").U32(4).Raw("AVI "); }), OPEN_NOT_WAVE},
        {"truncated after RIFF", make([](CWaveBuilder& w) { w.Raw("RIFF"); }), OPEN_NOT_WAVE},
        {"no fmt", make([](CWaveBuilder& w) { w.Raw("RIFF").U32(4).Raw("WAVE").Raw("data"); }),
         OPEN_NO_FORMAT_CHUNK},
        {"truncated fmt",
         make([](CWaveBuilder& w) { w.Raw("RIFF").U32(4).Raw("WAVE").Raw("fmt ").U32(16).U16(1); }),
         OPEN_NO_FORMAT_CHUNK},
        {"zero channels",
         make(
             [](CWaveBuilder& w)
             {
                 // The fmt fields in order are format tag, channels, sample rate, byte rate, block
                 // align and bits per sample; here the channel count is zero.
                 w.Raw("RIFF")
                     .U32(0)
                     .Raw("WAVE")
                     .Raw("fmt ")
                     .U32(16)
                     .U16(1)
                     .U16(0)
                     .U32(44100)
                     .U32(0)
                     .U16(0)
                     .U16(16);
                 w.Chunk("data", {1, 2, 3, 4});
             }),
         OPEN_NO_FORMAT_CHUNK},
        {"block align zero",
         make(
             [](CWaveBuilder& w)
             {
                 w.Raw("RIFF")
                     .U32(0)
                     .Raw("WAVE")
                     .Raw("fmt ")
                     .U32(16)
                     .U16(1)
                     .U16(2)
                     .U32(44100)
                     .U32(0)
                     .U16(0)
                     .U16(16);
                 w.Chunk("data", {1, 2, 3, 4});
             }),
         OPEN_NO_FORMAT_CHUNK},
        // Readers size buffers from channels and bits but step by the align: they must agree.
        {"block align 3 for 16-bit stereo",
         make(
             [](CWaveBuilder& w)
             {
                 // 16-bit stereo needs a block align of 2 × 16 / 8 = 4, so 3, like 1 and 65535 in
                 // the next rows, is refused although the data itself is sound.
                 w.Raw("RIFF")
                     .U32(0)
                     .Raw("WAVE")
                     .Raw("fmt ")
                     .U32(16)
                     .U16(1)
                     .U16(2)
                     .U32(44100)
                     .U32(0)
                     .U16(3)
                     .U16(16);
                 w.Chunk("data", CountingFrames(64));
             }),
         OPEN_NO_FORMAT_CHUNK},
        {"block align 1 for 16-bit stereo",
         make(
             [](CWaveBuilder& w)
             {
                 w.Raw("RIFF")
                     .U32(0)
                     .Raw("WAVE")
                     .Raw("fmt ")
                     .U32(16)
                     .U16(1)
                     .U16(2)
                     .U32(44100)
                     .U32(0)
                     .U16(1)
                     .U16(16);
                 w.Chunk("data", CountingFrames(64));
             }),
         OPEN_NO_FORMAT_CHUNK},
        {"block align 65535 for 16-bit stereo",
         make(
             [](CWaveBuilder& w)
             {
                 w.Raw("RIFF")
                     .U32(0)
                     .Raw("WAVE")
                     .Raw("fmt ")
                     .U32(16)
                     .U16(1)
                     .U16(2)
                     .U32(44100)
                     .U32(0)
                     .U16(65535)
                     .U16(16);
                 w.Chunk("data", CountingFrames(64));
             }),
         OPEN_NO_FORMAT_CHUNK},
        {"65535 channels of 16 bits",
         make(
             [](CWaveBuilder& w)
             {
                 // 65535 channels of 16 bits need 65535 × 2 = 131070 bytes per frame, more than
                 // the 16-bit align field can hold, so no align can agree.
                 w.Raw("RIFF")
                     .U32(0)
                     .Raw("WAVE")
                     .Raw("fmt ")
                     .U32(16)
                     .U16(1)
                     .U16(65535)
                     .U32(44100)
                     .U32(0)
                     .U16(65535)
                     .U16(16);
                 w.Chunk("data", CountingFrames(64));
             }),
         OPEN_NO_FORMAT_CHUNK},
        {"no data chunk", make([](CWaveBuilder& w) { w.Header(2, 44100, 16).Chunk("LIST", {1}); }),
         OPEN_NO_DATA},
        {"chunk size past the end",
         make([](CWaveBuilder& w) { w.Header(2, 44100, 16).Raw("LIST").U32(0xFFFFFFF0u); }),
         OPEN_NO_DATA},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        std::string path = dir.File("bad.wav");
        // The same path is rewritten for each row; the stream is a temporary, so it is closed
        // before Open reads the file.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(row.bytes.data()),
                   static_cast<std::streamsize>(row.bytes.size()));
        CAudioFile f;
        EXPECT_EQ(f.Open(path, MODE_WAVE_READ), row.code);
        EXPECT_EQ(f.GetMode(), MODE_CLOSED);
    }
    CAudioFile f;
    // A file that does not exist, a new file in a folder that does not exist, and a mode value
    // that is not one of the modes each fail with their own code.
    EXPECT_EQ(f.Open(dir.File("missing.wav"), MODE_WAVE_READ), OPEN_CANNOT_OPEN);
    EXPECT_EQ(f.Open(dir.File("nofolder/x.wav"), MODE_WAVE_WRITE), OPEN_CANNOT_OPEN);
    EXPECT_EQ(f.Open(dir.File("x.wav"), 1003), OPEN_BAD_MODE);
}

TEST(AudioFileWaveTest, EveryOpenResultReadsDifferently)
{
    // Messages name the reason by this text; two codes sharing one would hide which it was.
    std::set<std::string> texts;
    // Walks every code from OPEN_BAD_MODE to OPEN_MP3_BUSY; insert reports false for a text
    // already seen, and the failure names the code that repeats it.
    for (int code = OPEN_BAD_MODE; code <= OPEN_MP3_BUSY; ++code)
        EXPECT_TRUE(texts.insert(ResultText(OpenResult{code})).second) << code;
    // An unknown code must not borrow the text of a known one.
    EXPECT_FALSE(texts.count(ResultText(OpenResult{99})));
}

TEST(AudioFileWaveTest, DeclaredDataSizePastTheEndIsCutToTheFile)
{
    CTempDir dir;
    CWaveBuilder w;
    // The data chunk claims 1,000,000 bytes but only 5 frames (20 bytes) follow, so the length is
    // cut to what the file holds.
    w.Header(2, 44100, 16).Raw("data").U32(1000000).Bytes(CountingFrames(5));
    w.Save(dir.File("long.wav"));
    CAudioFile f;
    ASSERT_EQ(f.Open(dir.File("long.wav"), MODE_WAVE_READ), 0);
    EXPECT_EQ(f.GetLength(), 5u);
}

TEST(AudioFileWaveTest, AppendThenOverwriteInPlaceKeepsTheLength)
{
    CTempDir dir;
    const std::string path = WriteStereo(dir, "a.wav", 50);
    {
        CAudioFile f;
        // Modify opens an existing file for writing at its end: the mode reads back as
        // MODE_WAVE_WRITE and the position as 50, the old length.
        ASSERT_EQ(f.Open(path, MODE_WAVE_MODIFY), 0);
        EXPECT_EQ(f.GetMode(), MODE_WAVE_WRITE);
        EXPECT_EQ(f.GetPosition(), 50u);
        std::vector<uint32_t> more(100, 0x11112222u);
        EXPECT_EQ(f.WriteFrames32(more.data(), 100), 100u);
        EXPECT_EQ(f.GetLength(), 150u);
        f.Seek(10);
        std::vector<uint32_t> patch(10, 0xABCDABCDu);
        // Overwriting frames 10 to 19 inside the file leaves the length at 150.
        EXPECT_EQ(f.WriteFrames32(patch.data(), 10), 10u);
        EXPECT_EQ(f.GetLength(), 150u);
        f.Seek(150); // only before the length
        // The seek to 150, the length itself, is ignored in this mode, so the position stays at
        // 20, where the patch ended.
        EXPECT_EQ(f.GetPosition(), 20u);
        f.Close();
    }
    CAudioFile f;
    ASSERT_EQ(f.Open(path, MODE_WAVE_READ), 0);
    EXPECT_EQ(f.GetLength(), 150u);
    std::vector<uint32_t> all(150);
    ASSERT_EQ(f.ReadFrames32(all.data(), 150), 150u);
    EXPECT_EQ(all[9] & 0xFFFF, 9u);
    EXPECT_EQ(all[10], 0xABCDABCDu);
    EXPECT_EQ(all[20] & 0xFFFF, 20u);
    EXPECT_EQ(all[149], 0x11112222u);
    // 150 frames × 4 bytes after the 44-byte header: the append grew the file and the patch did
    // not.
    EXPECT_EQ(ReadFileBytes(path).size(), 44u + 600u);
}

TEST(AudioFileWaveTest, ModifyRefusesWhatIsNotWave)
{
    CTempDir dir;
    std::ofstream(dir.File("text.dat")) << "this is no audio at all, just some text to fail on";
    CAudioFile f;
    // Text that is no RIFF file is refused and leaves the object closed.
    EXPECT_NE(f.Open(dir.File("text.dat"), MODE_WAVE_MODIFY), 0);
    EXPECT_EQ(f.GetMode(), MODE_CLOSED);
    const std::string path = WriteStereo(dir, "b.wav", 4);
    ASSERT_EQ(f.Open(path, MODE_WAVE_READ), 0);
    // An object that already has a file open refuses a second Open, here of the same file in
    // modify mode.
    EXPECT_EQ(f.Open(path, MODE_WAVE_MODIFY), OPEN_CANNOT_OPEN); // already open
}

TEST(AudioFileWaveTest, SeekToTheLengthIsAcceptedAndBeyondIgnored)
{
    CTempDir dir;
    const std::string path = WriteStereo(dir, "s.wav", 100);
    CAudioFile f;
    ASSERT_EQ(f.Open(path, MODE_WAVE_READ), 0);
    f.Seek(40);
    EXPECT_EQ(f.GetPosition(), 40u);
    // 101 lies past the 100-frame length, so this seek is dropped and the position stays at 40;
    // 100 itself is accepted and leaves nothing to read.
    f.Seek(101);
    EXPECT_EQ(f.GetPosition(), 40u);
    f.Seek(100);
    EXPECT_EQ(f.GetPosition(), 100u);
    uint32_t frame;
    EXPECT_EQ(f.ReadFrames32(&frame, 1), 0u);
    f.SeekSeconds(0.0);
    EXPECT_EQ(f.GetPosition(), 0u);
}

TEST(AudioFileWaveTest, AnOpenWaveFileCannotBeOpenedByAnotherObject)
{
    CTempDir dir;
    const std::string path = WriteStereo(dir, "lock.wav", 10);
    CAudioFile first, second;
    ASSERT_EQ(first.Open(path, MODE_WAVE_READ), 0);
    // While one object holds the file, a second one gets OPEN_CANNOT_OPEN both for reading and for
    // creating.
    EXPECT_EQ(second.Open(path, MODE_WAVE_READ), OPEN_CANNOT_OPEN);
    EXPECT_EQ(second.Open(path, MODE_WAVE_WRITE), OPEN_CANNOT_OPEN);
    // 84 = 44 header bytes + 10 frames × 4, so the refused write did not truncate the file.
    EXPECT_EQ(ReadFileBytes(path).size(), 84u); // the refused create did not empty it
    first.Close();
    // Closing the first object frees the path for the second.
    EXPECT_EQ(second.Open(path, MODE_WAVE_READ), 0);
}

TEST(AudioFileWaveTest, FormatCodesFollowTheStandardTable)
{
    struct Row
    {
        int channels, rate, bits, code;
    };
    // Formats outside the table, such as 8-bit stereo at 44100 Hz, 48000 Hz or 24 bits, all get
    // code 31.
    const Row rows[] = {
        {2, 44100, 16, 0}, {1, 44100, 16, 1},  {2, 11000, 16, 4},
        {1, 11025, 8, 7},  {2, 8050, 8, 10},   {2, 22050, 8, 13},
        {2, 44100, 8, 31}, {2, 48000, 16, 31}, {2, 44100, 24, 31},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.code);
        CAudioFile f;
        f.SetFormat(MakeWaveFormat(row.channels, row.rate, row.bits));
        EXPECT_EQ(f.GetFormatCode(), row.code);
    }
    CAudioFile f;
    // Setting a code sets the whole format: 12 gives 22050 Hz with one byte per frame.
    f.SetFormatCode(12);
    EXPECT_EQ(f.GetFormat().samplesPerSec, 22050u);
    EXPECT_EQ(f.GetFormat().blockAlign, 1);
    // 40 lies outside the table; afterwards the format reports code 0, not the 12 set before.
    f.SetFormatCode(40);
    EXPECT_EQ(f.GetFormatCode(), 0);
}

TEST(AudioFileWaveTest, ExtensionDoesNotDecideForRiffFiles)
{
    CTempDir dir;
    CWaveBuilder w;
    w.Header(1, 8000, 8).Chunk("data", {128, 129, 130});
    w.Save(dir.File("audio.dat"));
    CAudioFile f;
    // The name ends in .dat, yet the RIFF header makes it open as WAVE; three bytes of 8-bit mono
    // are three frames, so a read of 8 returns 3.
    ASSERT_EQ(f.Open(dir.File("audio.dat"), MODE_WAVE_READ), 0);
    uint8_t b[8];
    EXPECT_EQ(f.ReadBytes(b, 8), 3u);
    EXPECT_EQ(f.GetFormatCode(), 11);
}

TEST(AudioFileWaveTest, SizesAreCurrentWhileWriting)
{
    CTempDir dir;
    CAudioFile f;
    f.SetFormatCode(0);
    ASSERT_EQ(f.Open(dir.File("live.wav"), MODE_WAVE_WRITE), 0);
    auto data = CountingFrames(300);
    f.WriteFrames32(reinterpret_cast<const uint32_t*>(data.data()), 300);
    // UpdateWaveSizes writes the current sizes into the header while the file stays open: 300 × 4
    // = 1200 data bytes and 1200 + 36 for the RIFF size.
    ASSERT_TRUE(f.UpdateWaveSizes());
    auto bytes = ReadFileBytes(dir.File("live.wav"));
    EXPECT_EQ(Le32At(bytes, 40), 1200u);
    EXPECT_EQ(Le32At(bytes, 4), 1236u);
}

TEST(AudioFileWaveTest, FifoAndFolderAreRefusedWithoutBlocking)
{
    CTempDir dir;
    const std::string fifo = dir.File("pipe.wav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // No writer ever comes: an open that waits for one would hang here, so it runs aside.
    auto opened = std::async(std::launch::async,
                             [&]
                             {
                                 CAudioFile f;
                                 return f.Open(fifo, MODE_WAVE_READ);
                             });
    // Opening a FIFO for reading can block until a writer appears, so the open runs on another
    // thread and is given five seconds to return.
    const bool finished = opened.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (!finished)
    {
        // Release the stuck reader so that the test can end.
        CFileHandle writer(::open(fifo.c_str(), O_WRONLY));
    }
    ASSERT_TRUE(finished) << "opening a FIFO blocked";
    // An open that finished must have returned code 1.
    EXPECT_EQ(opened.get(), 1);

    CAudioFile f;
    // A folder, and the FIFO in modify mode, are refused too.
    EXPECT_EQ(f.Open(dir.Path(), MODE_WAVE_READ), OPEN_CANNOT_OPEN);
    EXPECT_EQ(f.Open(fifo, MODE_WAVE_MODIFY), OPEN_CANNOT_OPEN);
}

TEST(AudioFileWaveTest, ChunksAfterTheDataSurviveAnAppend)
{
    // A LIST/INFO chunk with the title after the data, as many editors write it.
    const std::vector<uint8_t> list = {'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 6,
                                       0,   0,   0,   'T', 'i', 't', 'l', 'e', 0};
    struct Row
    {
        const char* name;
        int channels, bits;
        uint32_t frames, appended; // odd byte counts need the pad byte before the chunk
    };
    // For 8-bit mono one frame is one byte: 41 + 10 leaves the data odd before and after the
    // append, 40 + 11 only after, so the pad byte must be kept or added.
    const Row rows[] = {{"16-bit stereo", 2, 16, 40, 100},
                        {"8-bit mono, odd before", 1, 8, 41, 10},
                        {"8-bit mono, odd after", 1, 8, 40, 11}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        CTempDir dir;
        const std::string path = dir.File("t.wav");
        // 4 for 16-bit stereo, 1 for 8-bit mono.
        const uint32_t align = static_cast<uint32_t>(row.channels * row.bits / 8);
        std::vector<uint8_t> data(row.frames * align, 0x21);
        CWaveBuilder()
            .Header(row.channels, 8000, row.bits)
            .Chunk("data", data)
            .Chunk("LIST", list)
            .Save(path);
        {
            CAudioFile f;
            ASSERT_EQ(f.Open(path, MODE_WAVE_MODIFY), 0);
            std::vector<uint8_t> more(row.appended * align, 0x43);
            // One item is one frame: the write that matches the layout.
            const uint32_t written =
                align == 4
                    ? f.WriteFrames32(reinterpret_cast<const uint32_t*>(more.data()), row.appended)
                    : f.WriteBytes(more.data(), row.appended);
            EXPECT_EQ(written, row.appended);
            EXPECT_TRUE(f.Close());
        }
        const auto bytes = ReadFileBytes(path);
        const uint32_t dataBytes = (row.frames + row.appended) * align;
        // LIST follows the data and its pad byte: for 40 + 11 mono frames, 51 data bytes put it at
        // 44 + 51 + 1 = 96, and the file is 96 + 8 + 18 bytes.
        const size_t listAt = 44 + dataBytes + (dataBytes & 1);
        ASSERT_EQ(bytes.size(), listAt + 8 + list.size());
        EXPECT_EQ(Le32At(bytes, 40), dataBytes);
        // The RIFF size counts all but the first 8 bytes, so the append must have rewritten it.
        EXPECT_EQ(Le32At(bytes, 4), bytes.size() - 8);
        EXPECT_EQ(std::string(bytes.begin() + static_cast<long>(listAt),
                              bytes.begin() + static_cast<long>(listAt) + 4),
                  "LIST");
        EXPECT_TRUE(
            std::equal(list.begin(), list.end(), bytes.begin() + static_cast<long>(listAt) + 8));
        // The last original byte and the last appended byte show the new data landed right after
        // the old.
        EXPECT_EQ(bytes[44 + row.frames * align - 1], 0x21);
        EXPECT_EQ(bytes[44 + dataBytes - 1], 0x43);

        CAudioFile again;
        ASSERT_EQ(again.Open(path, MODE_WAVE_READ), 0);
        EXPECT_EQ(again.GetLength(), row.frames + row.appended);
    }
}

TEST(AudioFileWaveTest, PathsLongerThanTheKeptNameOpenTheWholePath)
{
    // A 300-character path whose first 255 characters name another file in the same folder:
    // every open must reach the long one and leave the other alone.
    CTempDir dir;
    std::string folder = dir.Path();
    // Adds folders of up to 100 'd's until the path is exactly 252 characters, so that folder +
    // "/to" is 255 characters, the kept name length asserted below.
    while (folder.size() < 252)
    {
        folder += "/" + std::string(std::min<size_t>(100, 251 - folder.size()), 'd');
        std::filesystem::create_directory(folder);
    }
    ASSERT_EQ(folder.size(), 252u);
    // Builds a 300-character path: the folder, the 20 characters of "/tone_long_name_file", then
    // 'x's and the extension; its first 255 characters spell the decoy's path.
    auto longName = [&](const std::string& ext)
    {
        return folder + "/tone_long_name_file" +
               std::string(300 - folder.size() - 20 - ext.size(), 'x') + ext;
    };
    const std::string decoy = folder + "/to";
    ASSERT_EQ(longName(".wav").size(), 300u);
    ASSERT_EQ(longName(".wav").substr(0, CAudioFile::kMaxName), decoy);
    // The decoy holds a 7-frame WAVE file whose bytes are compared at the end.
    WriteStereo(dir, "decoy.wav", 7);
    std::filesystem::copy_file(dir.File("decoy.wav"), decoy);
    const auto decoyBytes = ReadFileBytes(decoy);

    const std::string wav = longName(".wav");
    {
        CAudioFile f;
        f.SetFormatCode(0);
        ASSERT_EQ(f.Open(wav, MODE_WAVE_WRITE), 0);
        auto data = CountingFrames(1000);
        EXPECT_EQ(f.WriteFrames32(reinterpret_cast<const uint32_t*>(data.data()), 1000), 1000u);
        // GetName gives only the first kMaxName characters, which here spell the decoy's path,
        // while GetPath keeps the whole one.
        EXPECT_EQ(f.GetName(), decoy);
        EXPECT_EQ(f.GetPath(), wav);
    }
    {
        CAudioFile f;
        ASSERT_EQ(f.Open(wav, MODE_WAVE_MODIFY), 0);
        std::vector<uint32_t> more(100, 0x11112222u);
        EXPECT_EQ(f.WriteFrames32(more.data(), 100), 100u);
    }
    {
        CAudioFile f;
        ASSERT_EQ(f.Open(wav, MODE_WAVE_READ), 0);
        // 1000 written + 100 appended shows the modify open reached the long file, not the decoy.
        EXPECT_EQ(f.GetLength(), 1100u);
        std::vector<uint32_t> all(1100);
        ASSERT_EQ(f.ReadFrames32(all.data(), 1100), 1100u);
        EXPECT_EQ(all[999] & 0xFFFF, 999u);
        EXPECT_EQ(all[1099], 0x11112222u);
    }

    const std::string mp3 = longName(".mp3");
    {
        CAudioFile f;
        f.SetFormat(MakeWaveFormat(2, 44100, 16));
        f.SetMp3EncodeSettings(2, 44100, 128);
        ASSERT_EQ(f.Open(mp3, MODE_MP3_WRITE), 0);
        std::vector<uint32_t> frames(44100, 0x10001000u);
        EXPECT_EQ(f.WriteFrames32(frames.data(), 44100), 44100u);
    }
    // The MP3 file was written above; the AAC and M4A fixtures are copied under long names of
    // their own.
    const std::pair<std::string, std::string> decoded[] = {
        {mp3, ""},
        {longName(".aac"), "aac_tone.aac"},
        {longName(".m4a"), "m4a_tone_lc.m4a"},
    };
    for (const auto& [path, fixture] : decoded)
    {
        SCOPED_TRACE(path.substr(path.size() - 4));
        if (!fixture.empty()) std::filesystem::copy_file(DataFile(fixture), path);
        CAudioFile f;
        ASSERT_EQ(f.Open(path, MODE_WAVE_READ), 0);
        // A read-mode open of a non-WAVE file succeeds in another mode and still decodes a full
        // block.
        EXPECT_NE(f.GetMode(), MODE_WAVE_READ);
        std::vector<uint32_t> block(4096);
        EXPECT_EQ(f.ReadFrames32(block.data(), 4096), 4096u);
    }
    EXPECT_TRUE(ReadFileBytes(decoy) == decoyBytes);
}
