// Costs of the playlist window with a full list: frames per second while scrolling through 510
// items (every frame a full repaint), the rows a single cell change repaints, and the time to
// add 510 dropped files (each file's information read).
// Usage: playlist_ui_load   (run under a virtual X server or QT_QPA_PLATFORM=offscreen)
#include "app/MainController.h"
#include "app/ui/PlaylistWindow.h"
#include "devices/FileBackend.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

namespace
{
// A short 16-bit mono PCM WAVE file.
void WriteWave(const std::string& path)
{
    const uint32_t dataBytes = 1600;
    auto u32 = [](std::ofstream& o, uint32_t v) { o.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [](std::ofstream& o, uint16_t v) { o.write(reinterpret_cast<const char*>(&v), 2); };
    std::ofstream o(path, std::ios::binary);
    o.write("RIFF", 4);
    u32(o, 36 + dataBytes);
    o.write("WAVEfmt ", 8);
    u32(o, 16);
    u16(o, 1);
    u16(o, 1);
    u32(o, 8000);
    u32(o, 16000);
    u16(o, 2);
    u16(o, 16);
    o.write("data", 4);
    u32(o, dataBytes);
    const std::string zeros(dataBytes, '\0');
    o.write(zeros.data(), dataBytes);
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir scratch;
    const std::string dir = scratch.path().toStdString();
    CMainController::Options o;
    o.settingsFolder = dir + "/config";
    o.backend = std::make_shared<CFileAudioBackend>(dir + "/out.wav", "", 50.0);
    o.cpuSpeedFigure = 1000;
    CMainController controller(o);
    CPlaylistWindow window(controller);
    CSpreadsheetView& v = window.View();
    v.resize(700, 400);
    window.Show();

    QStringList files;
    for (int k = 0; k < 510; ++k)
    {
        const std::string path = dir + "/item" + std::to_string(1000 + k) + ".wav";
        WriteWave(path);
        files << QString::fromStdString(path);
    }
    // Appending to a list that exists keeps the transport stopped.
    controller.Playlist().AppendItem(files.front().toStdString());
    controller.Playlist().itemCount = 1;
    files.pop_front();
    QElapsedTimer t;
    t.start();
    window.DropPaths(files, -1);
    const double addMs = t.nsecsElapsed() / 1e6;
    std::printf("add %d dropped files: %.1f ms (%d items)\n", static_cast<int>(files.size()), addMs,
                controller.Playlist().itemCount);

    // Painting into an image goes through the same paint code as the screen, on any platform.
    QImage frame(v.size(), QImage::Format_ARGB32_Premultiplied);
    int frames = 0;
    t.restart();
    for (int pass = 0; pass < 2; ++pass)
        for (int r = 0; r < 510; r += 3, ++frames)
        {
            v.ScrollToRow(r);
            v.render(&frame);
        }
    const double s = t.nsecsElapsed() / 1e9;
    std::printf("scroll through 510 items: %d frames in %.2f s = %.0f frames/s\n", frames, s,
                frames / s);

    v.ScrollToRow(0);
    v.render(&frame);
    v.SelectCell(5, 2, 1);
    v.render(&frame, QPoint(), QRegion(v.CellAt(5, 2)->rect));
    std::printf("one cell change repaints %d row(s)\n", v.LastPaintedRows());
    return 0;
}
