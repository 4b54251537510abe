#include "EffectTestUtil.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace
{
struct CliResult
{
    int code = -1;
    std::string out;
};

CliResult RunCli(const std::string& args)
{
    CliResult r;
    const std::string cmd = std::string(TESSARO_CLI) + " " + args + " 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) r.out += buf;
    const int status = ::pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}
} // namespace

TEST(EffectsCliTest, CommandsPrintWhatTheDialogsSayAndExitWithTheOutcome)
{
    CTempDir dir;
    const std::string in = "'" + dir.File("in.wav") + "'";
    ASSERT_TRUE(WriteTone(dir.File("in.wav"), 2, 44100, 16, 6 * 44100, 1000));
    struct Row
    {
        const char* name;
        std::string args;
        int code;
        const char* printed;     // a line the user sees
        std::string madeFile;    // or empty
    };
    const Row rows[] = {
        {"pitch by interval", "pitch " + in + " --interval 12 --quality 1", 0, "Pitch ratio 2.000000",
         dir.File("in_newpitch.wav")},
        {"pitch near 1", "pitch " + in + " --ratio 1.04", 0, "nothing to do", ""},
        {"pitch needs a ratio or an interval", "pitch " + in, 2, "usage", ""},
        {"tempo 100 %", "tempo " + in + " --tempo 4", 0, "so quitting.", ""},
        {"tempo 150 % without correction", "tempo " + in + " --tempo 6 --no-pitch-correction", 0,
         "process completed.", dir.File("in_newtempo.wav")},
        {"reverse", "reverse " + in, 0, "Wrote", dir.File("in_reverse.wav")},
        {"reverse a missing file", "reverse '" + dir.File("none.wav") + "'", 1, "Unable to open input file.", ""},
        {"excerpt", "excerpt " + in + " '" + dir.File("ex.wav") + "' --in 1 --out 2 --create", 0,
         "1 Excerpts performed.", dir.File("ex.wav")},
        {"taper", "taper '" + dir.File("in_reverse.wav") + "' --lead-in 20 --no-silence", 0, "Tapering lead-out.",
         ""},
        {"taper out of range", "taper " + in + " --lead-in 5", 2, "from 10 to 1000", ""},
        {"extract a tone without gaps", "extract " + in + " '" + dir.Path() + "'", 0, "No tracks extracted!", ""},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const CliResult r = RunCli(row.args);
        EXPECT_EQ(r.code, row.code) << r.out;
        EXPECT_NE(r.out.find(row.printed), std::string::npos) << r.out;
        if (!row.madeFile.empty()) EXPECT_TRUE(fs::exists(row.madeFile));
    }
}
