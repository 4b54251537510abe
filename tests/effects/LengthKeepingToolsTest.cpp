// The file tools that do not change a file's length, run through the command line on odd
// lengths: not one frame may be lost or added.
#include "EffectTestUtil.h"
#include "RunCommand.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
constexpr int kRate = 8000; // so that the longer rows pass the taper's five-second minimum

uint32_t LengthOf(const std::string& path)
{
    CAudioFile f;
    return f.Open(path, MODE_WAVE_READ) == 0 ? f.GetLength() : 0;
}

CommandResult Cli(const std::string& arguments)
{
    return RunCommand(std::string(TESSARO_CLI) + " " + arguments);
}
} // namespace

TEST(LengthKeepingToolsTest, ReverseTaperAndPostEqualizationKeepEveryFrame)
{
    struct Layout
    {
        const char* name;
        int channels, bits;
    };
    const Layout layouts[] = {{"8-bit mono", 1, 8}, {"16-bit stereo", 2, 16}};
    const uint32_t lengths[] = {1, 399, 401, 44101, 100003};
    CTempDir dir;
    const std::string in = dir.File("in.wav");
    for (const auto& layout : layouts)
    {
        for (const uint32_t frames : lengths)
        {
            SCOPED_TRACE(std::string(layout.name) + ", " + std::to_string(frames) + " frames");
            ASSERT_TRUE(WriteTone(in, layout.channels, kRate, layout.bits, frames, 441.3));

            const CommandResult reverse =
                Cli("reverse " + ShellQuote(in) + " " + ShellQuote(dir.File("rev.wav")));
            EXPECT_EQ(reverse.exitCode, 0) << reverse.output;
            EXPECT_EQ(LengthOf(dir.File("rev.wav")), frames);

            const CommandResult posteq =
                Cli("posteq " + ShellQuote(in) + " " + ShellQuote(dir.File("eq.wav")));
            EXPECT_EQ(posteq.exitCode, 0) << posteq.output;
            EXPECT_EQ(LengthOf(dir.File("eq.wav")), frames);

            // Fades keep the length; the silence option adds exactly what it says. Files
            // under five seconds are refused and stay as they were.
            const bool tapered = frames >= 5u * kRate;
            const CommandResult fade = Cli("taper " + ShellQuote(in) + " --no-silence");
            EXPECT_EQ(fade.exitCode == 0, tapered) << fade.output;
            EXPECT_EQ(LengthOf(in), frames);
            const CommandResult silence =
                Cli("taper " + ShellQuote(in) + " --no-lead-in --no-lead-out --silence 1000");
            EXPECT_EQ(silence.exitCode == 0, tapered) << silence.output;
            EXPECT_EQ(LengthOf(in), tapered ? frames + kRate : frames);
        }
    }
}
