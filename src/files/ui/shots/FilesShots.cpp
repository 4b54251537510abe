// Writes PNG pictures of the recording format dialog (WAVE defaults, an MP3 format, a custom
// rate) and of the tag editor (a filled tag, an empty one with no genre chosen).
// Usage: tessaro-files-shots OUTPUT_FOLDER   (run under a virtual X server by make screenshots)
#include "files/ui/Id3TagDialog.h"
#include "files/ui/RecordingFormatDialog.h"

#include "display/ui/shots/ShotSupport.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    bool ok = true;
    {
        CRecordingFormatDialog dialog;
        dialog.show();
        Pump(200);
        ok &= Save(dialog, folder, "format-dialog-defaults.png");
        dialog.Load(CAudioFormat(1, 18, 16, 4, 44100, 3, 192));
        Pump(100);
        ok &= Save(dialog, folder, "format-dialog-mp3.png");
        dialog.Load(CAudioFormat(0, 1, 8, 1, 32000, 5, 128));
        Pump(100);
        ok &= Save(dialog, folder, "format-dialog-custom-rate.png");
    }
    {
        CId3TagDialog dialog;
        CId3Tag tag;
        tag.SetArtist("The Quiet Harbour Ensemble");
        tag.SetTitle("Evening Tide");
        tag.SetAlbum("Songs from the Lighthouse");
        tag.SetComment("Recorded live, 2024");
        tag.SetYear("2024");
        tag.SetTrack(7);
        tag.SetGenre(80);
        dialog.Load(tag);
        dialog.show();
        Pump(200);
        ok &= Save(dialog, folder, "tag-editor.png");
        CId3Tag empty;
        empty.SetGenre(255);
        dialog.Load(empty);
        Pump(100);
        ok &= Save(dialog, folder, "tag-editor-no-genre.png");
    }
    return ok ? 0 : 1;
}
