// A FLAC file in the main window on the file sound backend: its format, length and tag are
// shown, and it plays to the end sample for sample.
#include "RunCommand.h"
#include "UiTestSupport.h"
#include "WaveFixture.h"
#include "WindowRig.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

TEST(MainWindowLosslessTest, AFlacFilePlaysAndTheWindowShowsItsFormatLengthAndTag)
{
    if (RunCommand("command -v flac >/dev/null").exitCode != 0) GTEST_SKIP() << "no flac";
    WindowRig rig;
    const std::string wav = rig.Wave("tone.wav", 3.0);
    const std::string flac = rig.dir.File("tone.flac");
    ASSERT_EQ(RunCommand("flac -s -f -T TITLE=Harbour -T ARTIST=Quay -o " + ShellQuote(flac) + " " +
                         ShellQuote(wav))
                  .exitCode,
              0);
    auto& c = rig.w->Controller();
    rig.w->show();
    c.ChangeFile(flac);
    auto field = [&](int id)
    { return static_cast<QLineEdit*>(rig.w->Control(id))->text().trimmed().toStdString(); };
    auto panel = [&]
    { return qobject_cast<QPlainTextEdit*>(rig.w->Control(1099))->toPlainText().toStdString(); };
    rig.Click(1008); // PLAY
    ASSERT_EQ(c.GetState(), CMainController::kPlaying)
        << "errors open: " << (rig.w->LastErrorDialog() != nullptr);
    EXPECT_EQ(field(1065), "8.0 kHz 16 Bit Stereo FLAC");
    EXPECT_EQ(field(1029), "00:00:03");
    EXPECT_EQ(panel().rfind("Artist: Quay\nTitle: Harbour", 0), 0u) << panel();
    ASSERT_TRUE(PumpUntil([&] { return c.GetState() == CMainController::kStopped; }, 20000));
    // What reached the sound device is the file's audio from its first sample on.
    const CanonicalWave played = ReadCanonicalWave(rig.dir.File("out.wav"));
    const CanonicalWave source = ReadCanonicalWave(wav);
    ASSERT_GE(played.data.size(), source.data.size());
    EXPECT_TRUE(std::equal(source.data.begin(), source.data.end(), played.data.begin()));
}
