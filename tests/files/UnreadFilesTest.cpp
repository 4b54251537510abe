// Files that hold no audio this program reads are refused, whatever they are named: Ogg and
// FLAC files of the usual encoders, and bytes with a stray frame sync in them.
#include "files/AudioFile.h"

#include "CliRunner.h"
#include "RunCommand.h"
#include "TempDir.h"
#include "WaveFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace
{
bool Have(const std::string& tool)
{
    return RunCommand("command -v " + tool + " >/dev/null").exitCode == 0;
}
} // namespace

TEST(UnreadFilesTest, OggAndFlacFilesAreRefusedNotTakenForMp3)
{
    if (!Have("sox")) GTEST_SKIP() << "sox is not installed";
    CTempDir dir;
    const std::string wav = dir.File("song.wav");
    ASSERT_EQ(RunCommand("sox -n -r 48000 -c 2 -b 16 " + ShellQuote(wav) +
                         " synth 5 sine 440 sine 1000 gain -3")
                  .exitCode,
              0);
    std::vector<std::pair<std::string, std::string>> files; // name, command that makes it
    if (Have("oggenc"))
        files.emplace_back("m.ogg", "oggenc --quiet -o " + ShellQuote(dir.File("m.ogg")) + " " +
                                        ShellQuote(wav));
    else if (Have("ffmpeg"))
        files.emplace_back("m.ogg", "ffmpeg -v quiet -i " + ShellQuote(wav) + " -c:a libvorbis " +
                                        ShellQuote(dir.File("m.ogg")));
    files.emplace_back("m.flac", "sox " + ShellQuote(wav) + " " + ShellQuote(dir.File("m.flac")));
    for (const auto& [name, command] : files)
    {
        SCOPED_TRACE(name);
        ASSERT_EQ(RunCommand(command).exitCode, 0);
        // Under its own name and under the names of the formats that are read.
        for (const std::string& as : {name, name + ".mp3", name + ".wav", name + ".aac"})
        {
            SCOPED_TRACE(as);
            if (as != name)
                std::filesystem::copy_file(dir.File(name), dir.File(as),
                                           std::filesystem::copy_options::overwrite_existing);
            CAudioFile f;
            EXPECT_EQ(f.Open(dir.File(as), MODE_WAVE_READ), OPEN_NO_DATA);
            EXPECT_EQ(CAudioFile::OpenMp3Count(), 0);
        }
        const CliResult info = RunCli({"info", dir.File(name)});
        EXPECT_EQ(info.exitCode, 1) << info.Printed();
        EXPECT_TRUE(Contains(info.out, "Open failed: 5\n")) << info.Printed();
        const std::string out = dir.File("out.wav");
        const CliResult convert = RunCli({"convert", dir.File(name), out, "0 2 16 4 48000 5 0"});
        EXPECT_NE(convert.exitCode, 0) << convert.Printed();
        EXPECT_FALSE(Contains(convert.out, "Success")) << convert.Printed();
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

TEST(UnreadFilesTest, ALoneFrameSyncIsNoAudio)
{
    CTempDir dir;
    std::mt19937 rng(7);
    std::vector<uint8_t> noise(20000);
    for (auto& b : noise)
        b = static_cast<uint8_t>(rng() | 0x01); // never a 0x00 byte: no accidental padding
    for (size_t i = 0; i + 1 < noise.size(); ++i)
        if (noise[i] == 0xFF) noise[i] = 0xFE; // no sync but the one placed below
    std::vector<uint8_t> withSync = noise;
    const uint8_t header[4] = {0xFF, 0xFB, 0x90, 0x40}; // MPEG-1 Layer III, 128 kbps, 44.1 kHz
    std::copy(header, header + 4, withSync.begin() + 5000);
    std::vector<uint8_t> twoHeaders = withSync; // a second header, but not a frame later
    std::copy(header, header + 4, twoHeaders.begin() + 5000 + 300);
    std::string text = "Notes for the session.\nBring cables.\n";
    std::vector<uint8_t> textWithSync(text.begin(), text.end());
    textWithSync.insert(textWithSync.end(), header, header + 4);
    textWithSync.insert(textWithSync.end(), text.begin(), text.end());
    const uint8_t adts[7] = {0xFF, 0xF1, 0x50, 0x80, 0x02, 0x1F, 0xFC};
    std::vector<uint8_t> noiseWithAdts = noise;
    std::copy(adts, adts + 7, noiseWithAdts.begin() + 3000);

    struct Row
    {
        const char* name;
        std::vector<uint8_t> bytes;
    } rows[] = {{"random bytes with one sync pair", withSync},
                {"random bytes with two unrelated headers", twoHeaders},
                {"text with a sync pair", textWithSync},
                {"random bytes with one ADTS sync", noiseWithAdts}};
    for (const auto& row : rows)
    {
        for (const char* extension : {".mp3", ".wav", ".aac", ".dat"})
        {
            SCOPED_TRACE(std::string(row.name) + " as " + extension);
            const std::string path = dir.File(std::string("junk") + extension);
            CWaveBuilder().Bytes(row.bytes).Save(path);
            CAudioFile f;
            EXPECT_NE(f.Open(path, MODE_WAVE_READ), OPEN_OK);
            EXPECT_EQ(CAudioFile::OpenMp3Count(), 0);
        }
    }
}
