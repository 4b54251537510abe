/*
 * Runs the built command-line tool through the shell and checks its exit code, its printed text
 * and the files it makes. A second test appends a LIST chunk after the audio data and checks that
 * the in-place tools keep it, placed right after the data. The tools must also leave the RIFF size
 * matching the new file length.
 */
#include "EffectTestUtil.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
struct CliResult
{
    int code = -1;
    std::string out;
};

// A missing file gives an empty vector.
std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// Standard error is merged into the captured output. The code stays -1 when the pipe cannot be
// opened or the process did not exit normally.
CliResult RunShell(const std::string& command)
{
    CliResult r;
    const std::string cmd = command + " 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p))
        r.out += buf;
    const int status = ::pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

CliResult RunCli(const std::string& args)
{
    return RunShell(std::string(TESSARO_CLI) + " " + args);
}
} // namespace

TEST(EffectsCliTest, CommandsPrintWhatTheDialogsSayAndExitWithTheOutcome)
{
    CTempDir dir;
    // The path is wrapped in single quotes so the shell passes it as one argument.
    const std::string in = "'" + dir.File("in.wav") + "'";
    // Input is 6 s of a 1 kHz tone, stereo, 16-bit, at 44100 Hz.
    ASSERT_TRUE(WriteTone(dir.File("in.wav"), 2, 44100, 16, 6 * 44100, 1000));
    struct Row
    {
        const char* name;
        std::string args;
        int code;
        const char* printed;  // a line the user sees
        std::string madeFile; // or empty
    };
    // Order matters: the taper row works on in_reverse.wav, which the reverse row creates. Exit
    // code 2 goes with usage and range errors, and 1 with failures.
    const Row rows[] = {
        {"pitch by interval", "pitch " + in + " --interval 12 --quality 1", 0,
         "Pitch ratio 2.000000", dir.File("in_newpitch.wav")},
        {"pitch near 1", "pitch " + in + " --ratio 1.04", 0, "nothing to do", ""},
        {"pitch needs a ratio or an interval", "pitch " + in, 2, "usage", ""},
        {"tempo 100 %", "tempo " + in + " --tempo 4", 0, "so quitting.", ""},
        {"tempo 150 % without correction", "tempo " + in + " --tempo 6 --no-pitch-correction", 0,
         "process completed.", dir.File("in_newtempo.wav")},
        {"reverse", "reverse " + in, 0, "Wrote", dir.File("in_reverse.wav")},
        {"reverse a missing file", "reverse '" + dir.File("none.wav") + "'", 1,
         "Unable to open input file.", ""},
        {"excerpt", "excerpt " + in + " '" + dir.File("ex.wav") + "' --in 1 --out 2 --create", 0,
         "1 Excerpts performed.", dir.File("ex.wav")},
        {"taper", "taper '" + dir.File("in_reverse.wav") + "' --lead-in 20 --no-silence", 0,
         "Tapering lead-out.", ""},
        {"taper out of range", "taper " + in + " --lead-in 5", 2, "from 10 to 1000", ""},
        {"extract a tone without gaps", "extract " + in + " '" + dir.Path() + "'", 1,
         "No tracks extracted!", ""},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const CliResult r = RunCli(row.args);
        EXPECT_EQ(r.code, row.code) << r.out;
        EXPECT_NE(r.out.find(row.printed), std::string::npos) << r.out;
        if (!row.madeFile.empty())
        {
            EXPECT_TRUE(fs::exists(row.madeFile));
        }
    }
}

TEST(EffectsCliTest, InPlaceToolsKeepAChunkAfterTheData)
{
    // The payload is an INFO list holding one INAM subchunk of 8 bytes; 20 bytes in all.
    const std::vector<uint8_t> list = {'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 8,   0,
                                       0,   0,   'M', 'y', ' ', 'S', 'o', 'n', 'g', 0};
    struct Row
    {
        const char* name;
        std::string command; // FILE stands for the file
    };
    CTempDir dir;
    ASSERT_TRUE(WriteTone(dir.File("source.wav"), 2, 44100, 16, 2 * 44100, 500));
    const Row rows[] = {
        {"taper", std::string(TESSARO_CLI) + " taper FILE"},
        {"posteq in place", std::string(TESSARO_CLI) + " posteq FILE --overwrite"},
        {"pitch in place", std::string(TESSARO_CLI) + " pitch FILE --interval 3 --overwrite"},
        {"record appending", "TESSARO_AUDIO='file:in=" + dir.File("source.wav") + ",speed=20' " +
                                 TESSARO_CLI + " record FILE --seconds 1 --append"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::string file = dir.File("song.wav");
        // Each row starts from a freshly written 6 s file, so no tool sees another tool's output.
        ASSERT_TRUE(WriteTone(file, 2, 44100, 16, 6 * 44100, 1000));
        const auto plain = ReadBytes(file);
        auto withList = plain;
        // Appends the LIST header with its 20-byte size, little-endian. The RIFF size in the
        // header is left as it was.
        withList.insert(withList.end(),
                        {'L', 'I', 'S', 'T', static_cast<uint8_t>(list.size()), 0, 0, 0});
        withList.insert(withList.end(), list.begin(), list.end());
        WriteBytes(file, withList);

        std::string command = row.command;
        command.replace(command.find("FILE"), 4, "'" + file + "'");
        const CliResult r = RunShell(command);
        ASSERT_EQ(r.code, 0) << r.out;

        const auto bytes = ReadBytes(file);
        ASSERT_GE(bytes.size(), plain.size() + 8 + list.size());
        // Reads the data chunk size at bytes 40 to 43, which assumes the 44-byte header that
        // WriteTone produces.
        const uint32_t dataBytes =
            bytes[40] | bytes[41] << 8 | bytes[42] << 16 | static_cast<uint32_t>(bytes[43]) << 24;
        // A chunk with an odd length is followed by one pad byte. For example, 1057 data bytes put
        // the list at 44 + 1057 + 1 = 1102.
        const size_t listAt = 44 + dataBytes + (dataBytes & 1);
        // The file must end exactly where the list ends, with nothing left over or added.
        ASSERT_EQ(bytes.size(), listAt + 8 + list.size());
        EXPECT_TRUE(std::equal(bytes.begin() + static_cast<long>(listAt),
                               bytes.begin() + static_cast<long>(listAt) + 4, "LIST"));
        EXPECT_TRUE(
            std::equal(list.begin(), list.end(), bytes.begin() + static_cast<long>(listAt) + 8));
        const uint32_t riff =
            bytes[4] | bytes[5] << 8 | bytes[6] << 16 | static_cast<uint32_t>(bytes[7]) << 24;
        // The tool must have brought the RIFF size up to the file length minus 8.
        EXPECT_EQ(riff, bytes.size() - 8);
    }
}
