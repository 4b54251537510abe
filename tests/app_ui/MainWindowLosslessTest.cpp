// A FLAC file in the main window on the file sound backend: its format, length and tag are
// shown, and it plays to the end sample for sample.
#include "RunCommand.h"
#include "UiTestSupport.h"
#include "WaveFixture.h"
#include "WindowRig.h"

#include "files/AudioFile.h"
#include "files/ui/RecordingFormatDialog.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

TEST(MainWindowLosslessTest, AFlacFilePlaysAndTheWindowShowsItsFormatLengthAndTag)
{
    // The fixture FLAC is made with the flac command line tool, so a machine without it skips this
    // test rather than failing it.
    if (RunCommand("command -v flac >/dev/null").exitCode != 0) GTEST_SKIP() << "no flac";
    WindowRig rig;
    const std::string wav = rig.Wave("tone.wav", 3.0);
    const std::string flac = rig.dir.File("tone.flac");
    // The -T options write the TITLE and ARTIST tags that the panel check reads back. -s keeps the
    // tool quiet, and -f lets it overwrite. ShellQuote keeps the temp directory's path from being
    // split by the shell.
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
    // The state is checked before the fields so a failed start stops the test here. The message
    // says whether an error dialog opened, which is the likely cause.
    ASSERT_EQ(c.GetState(), CMainController::kPlaying)
        << "errors open: " << (rig.w->LastErrorDialog() != nullptr);
    EXPECT_EQ(field(1065), "8.0 kHz 16 Bit Stereo FLAC");
    EXPECT_EQ(field(1029), "00:00:03");
    // rfind with position 0 is a prefix test: the panel must begin with Artist, then Title,
    // whatever follows.
    EXPECT_EQ(panel().rfind("Artist: Quay\nTitle: Harbour", 0), 0u) << panel();
    // The event loop is pumped for up to 20 s until playback stops by itself at the end of the
    // file.
    ASSERT_TRUE(PumpUntil([&] { return c.GetState() == CMainController::kStopped; }, 20000));
    // What reached the sound device is the file's audio from its first sample on.
    const CanonicalWave played = ReadCanonicalWave(rig.dir.File("out.wav"));
    const CanonicalWave source = ReadCanonicalWave(wav);
    // The output may be longer than the source, so only the source's length is compared. It is
    // compared from the output's first byte, so a lost or shifted leading sample fails.
    ASSERT_GE(played.data.size(), source.data.size());
    EXPECT_TRUE(std::equal(source.data.begin(), source.data.end(), played.data.begin()));
}

TEST(MainWindowLosslessTest, AFlacFormatMadeInTheDialogJoinsTheListAndRecordsFlac)
{
    WindowRig rig;
    rig.w->show();
    auto& c = rig.w->Controller();
    auto* list = qobject_cast<QComboBox*>(rig.w->Control(1066));
    const int before = c.Formats().Count();
    // New..., from the selected 44.1 kHz stereo WAVE entry: FLAC of 24 bits.
    WhenModal<CRecordingFormatDialog>(
        [&](CRecordingFormatDialog& d)
        {
            for (auto [id, index] : {std::pair{1000, 2}, std::pair{1001, 2}})
            {
                auto* box = qobject_cast<QComboBox*>(d.Control(id));
                box->setCurrentIndex(index);
                // setCurrentIndex does not emit activated, so the signal a user's pick would send
                // is emitted by hand.
                emit box->activated(index);
            }
            static_cast<QAbstractButton*>(d.Control(CSkinDialog::kOkId))->click();
        });
    rig.Click(1067);
    // The new format is appended, so it sits at index before in both the controller's list and the
    // combo box.
    ASSERT_EQ(c.Formats().Count(), before + 1);
    EXPECT_EQ(list->itemText(before), "44.1 kHz 24 Bit Stereo FLAC");
    list->setCurrentIndex(before);
    emit list->activated(before);
    CAudioFormat chosen = c.GetCurrentFormat();
    EXPECT_EQ(chosen.GetText(), "4 2 24 6 44100 5 1411");

    const std::string take = rig.dir.File("take.flac");
    c.ChangeFile(take);
    rig.Click(1006); // RECORD
    ASSERT_EQ(c.GetState(), CMainController::kRecording);
    // 300 ms of recording gives the file some audio, which the length check after STOP needs.
    QTest::qWait(300);
    rig.Click(1007);
    ASSERT_EQ(c.GetState(), CMainController::kStopped);
    CAudioFile f;
    // The file is opened in WAVE read mode, yet the mode reported is FLAC: the format is taken
    // from the file itself.
    ASSERT_EQ(f.Open(take, MODE_WAVE_READ), OPEN_OK);
    EXPECT_EQ(f.GetMode(), MODE_FLAC_READ);
    EXPECT_EQ(f.GetFormat().bitsPerSample, 24);
    EXPECT_EQ(f.GetFormat().samplesPerSec, 44100u);
    EXPECT_GT(f.GetLength(), 0u);
}

TEST(MainWindowLosslessTest, TheFileChooserOffersFlacVorbisAndOpusFiles)
{
    WindowRig rig;
    rig.w->show();
    QStringList filters;
    WhenModal<QFileDialog>(
        [&](QFileDialog& d)
        {
            filters = d.nameFilters();
            // Rejecting the chooser leaves the current file unchanged once the filters are
            // captured.
            d.reject();
        });
    rig.Click(57671); // Change...
    ASSERT_EQ(filters.size(), 3);
    EXPECT_EQ(filters[0], "Sound Files (WAVE/MP3) (*.wav *.mp3)");
    EXPECT_EQ(filters[1], "Lossless and Ogg Files (FLAC/Vorbis/Opus) (*.flac *.ogg *.oga *.opus)");
}
