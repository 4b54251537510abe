// Writes PNG pictures of the conversion dialogs: the single-file dialog, the batch dialog in
// its format view and converting, "Converting File..." at work, the track extractor before
// and during a run, and the folder chooser.
// Usage: tessaro-convert-shots OUTPUT_FOLDER   (run under a virtual X server by make screenshots)
#include "app/AppSettings.h"
#include "convert/ui/BatchConvertDialog.h"
#include "convert/ui/ConvertDialog.h"
#include "convert/ui/SingleConvertDialog.h"
#include "convert/ui/TrackExtractorDialog.h"
#include "core/MessageSink.h"
#include "display/ui/FolderDialog.h"
#include "display/ui/JobRunner.h"
#include "display/ui/shots/ShotSupport.h"
#include "files/AudioFile.h"

#include <QApplication>
#include <QProgressBar>
#include <QTemporaryDir>

#include <cmath>
#include <vector>

namespace
{
// A 44.1 kHz 16-bit stereo file of tones (seconds > 0) and silences (seconds < 0).
bool WriteWave(const std::string& path, const std::vector<double>& pieces)
{
    CAudioFile f;
    f.SetFormatCode(0);
    if (f.Open(path, MODE_WAVE_WRITE) != 0) return false;
    std::vector<uint32_t> frames;
    for (double piece : pieces)
    {
        // Seconds times 44100 gives the frame count, so -3 gives 132300 silent frames and 20 gives
        // 882000 tone frames.
        const auto n = static_cast<uint32_t>(std::fabs(piece) * 44100);
        for (uint32_t i = 0; i < n; ++i)
        {
            // Tones are a 437.3 Hz sine peaking at 9000; negative pieces are digital silence.
            const auto v =
                piece > 0 ? static_cast<int16_t>(9000 * std::sin(2 * M_PI * 437.3 * i / 44100.0))
                          : int16_t{0};
            // The same 16-bit sample fills the low and high halves, so both channels carry
            // identical sound.
            frames.push_back(static_cast<uint16_t>(v) |
                             static_cast<uint32_t>(static_cast<uint16_t>(v)) << 16);
        }
    }
    // Close runs even when the write fell short, and the result is true only when both succeed.
    const bool ok =
        f.WriteFrames32(frames.data(), static_cast<uint32_t>(frames.size())) == frames.size();
    return f.Close() && ok;
}

// Answers the format question without a dialog, always with the same format and true.
bool ChooseMp3(QWidget*, CAudioFormat& f)
{
    f = CAudioFormat(1, 2, 16, 4, 44100, 5, 128);
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Without an argument the pictures go to the current directory.
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    // The sound files go into this folder, which QTemporaryDir removes when it goes out of scope
    // at the end of main.
    QTemporaryDir work;
    const std::string dir = work.path().toStdString() + "/";
    CRecordingMessageSink messages;
    ToolDialogHooks hooks;
    hooks.chooseFormat = ChooseMp3;
    // album.wav is 1 s of silence, a 20 s tone, 3 s of silence and another 20 s tone, so the
    // extractor finds two tracks; any failed write makes the exit code 1.
    bool ok = WriteWave(dir + "Long Song.wav", {40}) && WriteWave(dir + "a.wav", {20}) &&
              WriteWave(dir + "b.wav", {20}) && WriteWave(dir + "album.wav", {-1, 20, -3, 20});
    {
        CSingleConvertDialog d(nullptr, &messages, dir + "Long Song.wav", dir, hooks);
        d.show();
        Pump(200);
        ok &= Save(d, folder, "convert-single.png");
    }
    {
        CConvertDialog d(nullptr, &messages, dir + "Long Song.wav", dir + "Long Song 22k.mp3",
                         CAudioFormat(1, 2, 16, 4, 22050, 5, 128));
        d.show();
        d.Start();
        Pump(150);
        // Waits in 20 ms pumps, at most 100 of them, and stops early once the bar reaches 100.
        for (int i = 0; i < 100 && d.Progress(CConvertDialog::kProgressId)->value() < 100; ++i)
            Pump(20);
        ok &= Save(d, folder, "convert-progress.png");
        // Cancel and Wait stop the worker before the dialog is destroyed at the end of the block.
        d.Job().Cancel();
        d.Job().Wait();
    }
    {
        AppSettings settings = AppSettings::Defaults();
        CBatchConvertDialog::Context c;
        c.settings = &settings;
        c.messages = &messages;
        c.playlist = [&] {
            return std::vector<std::string>{dir + "a.wav", dir + "b.wav", dir + "Long Song.wav"};
        };
        CBatchConvertDialog d(nullptr, c, hooks);
        d.show();
        Pump(200);
        ok &= Save(d, folder, "convert-batch.png");
        d.OnChoose();
        d.OnBegin();
        // Waits, up to 200 pumps, for the first "Success" in the log so the picture shows at least
        // one finished file.
        for (int i = 0; i < 200 && d.LogText().count(QStringLiteral("Success")) < 1; ++i)
            Pump(20);
        Pump(100);
        ok &= Save(d, folder, "convert-batch-progress.png");
        d.OnStop();
        Pump(100);
        ok &= Save(d, folder, "convert-batch-halted.png");
    }
    {
        // The destination gets a trailing separator from the dialog; 88200 is the interval value
        // and 1 the starting track.
        CTrackExtractorDialog d(nullptr, &messages, dir + "album.wav", dir + "tracks", 88200, 1,
                                hooks);
        d.show();
        Pump(200);
        ok &= Save(d, folder, "extract-initial.png");
        d.OnStart();
        // The title starts with "Track Extractor:" until the runner reports its first status, so
        // the loop waits for the run to be under way.
        for (int i = 0; i < 200 && d.windowTitle().startsWith(QStringLiteral("Track Extractor:"));
             ++i)
            Pump(20);
        Pump(150);
        ok &= Save(d, folder, "extract-progress.png");
        // As above, the worker must stop before the dialog and its engine are destroyed.
        d.Job().Cancel();
        d.Job().Wait();
    }
    {
        CFolderDialog d(nullptr, work.path());
        d.show();
        Pump(300);
        ok &= Save(d, folder, "folder-dialog.png");
    }
    // Exits with 1 if any sound file or picture failed to be written.
    return ok ? 0 : 1;
}
