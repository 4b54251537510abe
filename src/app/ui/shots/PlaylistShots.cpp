// Pictures of the playlist window for people to look at (make screenshots).
#include "app/MainController.h"
#include "app/ui/PlaylistWindow.h"
#include "devices/FileBackend.h"
#include "display/ui/NotifyEdit.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>

// Builds a controller whose file audio backend writes into a temporary folder, fills its playlist
// with 20 invented rows and saves one grab of the playlist window's view as playlist-window.png.
// Artists cycle through four names and titles through five, and each length is 150 + 37·k seconds
// shown as m:ss, so k = 3 gives 261 s, "4:21". Rows are 1-based, so the current row (index 3) is
// selected as row 4, along with row 9. A first grab lays the cells out before an editor opens on
// row 12's title. Ten event passes then let the editor draw. Exit code 2 means the folder argument
// is missing; exit code 1 means the save failed.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: tessaro-playlist-shots OUTPUT_FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    QTemporaryDir scratch;
    CMainController::Options o;
    o.settingsFolder = (scratch.path() + "/config").toStdString();
    o.backend =
        std::make_shared<CFileAudioBackend>((scratch.path() + "/out.wav").toStdString(), "", 50.0);
    o.cpuSpeedFigure = 1000;
    CMainController controller(o);

    const char* artists[] = {"Harbour Lights", "The Quiet Field", "Mara Voss", "Low Tide Choir"};
    const char* titles[] = {"Morning Ferry", "Salt and Iron", "Paper Lanterns", "Northbound",
                            "Glass Orchard"};
    CPlaylist& pl = controller.Playlist();
    for (int k = 0; k < 20; ++k)
    {
        const std::string name = "track" + std::to_string(k + 1) + ".mp3";
        pl.Cells().SetText(k + 1, CPlaylist::kColFileName, name);
        pl.Cells().SetText(k + 1, CPlaylist::kColPath, "/home/ana/Music/Sessions/" + name);
        pl.Cells().SetText(k + 1, CPlaylist::kColArtist, artists[k % 4]);
        pl.Cells().SetText(k + 1, CPlaylist::kColTitle, titles[k % 5]);
        const int seconds = 150 + 37 * k;
        pl.Cells().SetText(k + 1, CPlaylist::kColLength,
                           std::to_string(seconds / 60) + ":" + (seconds % 60 < 10 ? "0" : "") +
                               std::to_string(seconds % 60));
    }
    pl.itemCount = pl.activeCount = 20;
    pl.currentIndex = 3;
    pl.Renumber();

    CPlaylistWindow window(controller);
    CSpreadsheetView& v = window.View();
    v.resize(700, 400);
    window.Refresh();
    window.Show();
    v.SelectRow(pl.currentIndex + 1, 1); // the playing row, as the window marks it after a move
    v.SelectRow(9, 1);                   // and one the user picked
    v.grab();                            // lays the cells out
    v.EditCell(12, CPlaylist::kColTitle, true);
    if (v.Editor()) v.Editor()->setText("Paper Lanterns (live)");
    for (int k = 0; k < 10; ++k)
        QApplication::processEvents();
    const QString path = folder + "/playlist-window.png";
    const bool ok = v.grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok ? 0 : 1;
}
