// Writes PNG pictures of the main window for people to look at: standard and compact views,
// stopped, playing a tone with the meters moving, paused, recording, a take with dropouts, an
// error dialog and the About box. Runs with the file audio backend (TESSARO_AUDIO) under a virtual
// X server. Usage: tessaro-app-shots OUTPUT_FOLDER INPUT_WAV (written here: the backend's recording
// input)
#include "app/ui/MainWindow.h"
#include "devices/FileBackend.h"
#include "files/AudioFormat.h"

#include "display/ui/shots/ShotSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
// A 16-bit stereo WAVE file: 440 Hz with a little third harmonic, the right channel 6 dB lower.
bool WriteTone(const QString& path, int seconds)
{
    const int frames = 44100 * seconds;
    std::vector<int16_t> pcm(static_cast<size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i)
    {
        const double t = i / 44100.0;
        const double v =
            0.7 * std::sin(2 * M_PI * 440.0 * t) + 0.05 * std::sin(2 * M_PI * 1320.0 * t);
        pcm[2 * static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(v * 32767));
        pcm[2 * static_cast<size_t>(i) + 1] = static_cast<int16_t>(std::lround(v * 0.5 * 32767));
    }
    const WaveFormatBlock format = MakeWaveFormat(2, 44100, 16);
    const uint32_t dataBytes = static_cast<uint32_t>(pcm.size() * sizeof(int16_t));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    auto put32 = [&file](uint32_t v) { file.write(reinterpret_cast<const char*>(&v), 4); };
    file.write("RIFF", 4);
    put32(4 + sizeof(WaveFormatBlock) + 4 + 4 + dataBytes);
    file.write("WAVEfmt ", 8);
    file.write(reinterpret_cast<const char*>(&format), sizeof format);
    file.write("data", 4);
    put32(dataBytes);
    file.write(reinterpret_cast<const char*>(pcm.data()), dataBytes);
    return file.error() == QFileDevice::NoError;
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: tessaro-app-shots OUTPUT_FOLDER INPUT_WAV\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString tone = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(folder);
    QTemporaryDir work;
    // The backend's recording input is one file, the played file another: an open file is not
    // shared.
    const QString played = work.filePath("Nina Reyes - Blue Hour (live at the Harbour Hall).wav");
    if (!WriteTone(tone, 20) || !WriteTone(played, 20)) return 1;

    CMainController::Options options;
    // Kept at hand: a later take runs on an input that loses frames.
    const auto backend = CreateAudioBackendFromEnvironment();
    options.backend = backend;
    options.settingsFolder = work.filePath("settings").toStdString();
    options.equalizerFolder = work.filePath("equalizer").toStdString() + "/";
    options.cpuSpeedFigure = 2400;
    CMainWindow window(options);
    window.SetErrorDialogsModeless(true);
    window.move(20, 20);
    window.show();
    window.Open();
    window.Controller().ChangeFile(played.toStdString());
    window.TransportDisplayChanged();
    Pump(800);
    bool ok = Save(window, folder, "main-stopped.png");

    window.SetViewType(1);
    Pump(300);
    ok &= Save(window, folder, "main-compact.png");
    window.SetViewType(0);

    window.RunMenuCommand(1008); // PLAY
    Pump(2200);
    ok &= Save(window, folder, "main-playing.png");
    window.RunMenuCommand(1009); // PAUSE
    Pump(1200);
    ok &= Save(window, folder, "main-paused.png");
    window.RunMenuCommand(1007); // STOP
    Pump(300);

    window.Controller().ChangeFile(work.filePath("take-1.wav").toStdString());
    window.RunMenuCommand(1006); // RECORD
    Pump(2200);
    ok &= Save(window, folder, "main-recording.png");
    window.RunMenuCommand(1007);
    Pump(300);

    // A take whose input lost frames twice: the status field turns red.
    if (auto* file = dynamic_cast<CFileAudioBackend*>(backend.get()))
        file->SetInputFaults({{1.0, 0, 2205}, {1.6, 0, 2205}});
    window.Controller().ChangeFile(work.filePath("take-2.wav").toStdString());
    window.RunMenuCommand(1006);
    Pump(2200);
    ok &= Save(window, folder, "main-dropouts.png");
    window.RunMenuCommand(1007);
    Pump(300);

    window.ErrorDialog("Failure on opening the sound output (playback) device",
                       CMainController::kErrorCaption, 2);
    Pump(600);
    if (QWidget* error = window.LastErrorDialog())
        ok &= Save(*error, folder, "error-dialog.png");
    else
        ok = false;
    Pump(1800);

    if (QWidget* about = window.ShowAbout(false))
    {
        Pump(300);
        ok &= Save(*about, folder, "about-box.png");
        about->close();
    }
    window.RunMenuCommand(1040); // X
    return ok ? 0 : 1;
}
