// Writes PNG pictures of the display controls and windows for people to look at:
// the skinned controls, the scope and spectrum windows while a two-tone file plays through the
// file audio backend (linear and log spectrum), and the level meters at rest and while playing.
// Usage: tessaro-display-shots OUTPUT_FOLDER   (run under a virtual X server by make screenshots)
#include "core/MessageSink.h"
#include "devices/LiveSignalPath.h"
#include "devices/WaveDevice.h"
#include "devices/WavePlayer.h"
#include "display/ui/DisplayWindows.h"
#include "display/ui/LevelMeter.h"
#include "display/ui/NotifyEdit.h"
#include "display/ui/SkinCheckBox.h"
#include "display/ui/SkinPictures.h"
#include "display/ui/SkinToggleButton.h"
#include "display/ui/TransportButton.h"

#include "display/ui/shots/ShotSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QTemporaryDir>
#include <QThread>

#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
// Every dialog-unit place in this file goes through this scale and is truncated: Du(5, 13, 36, 11)
// gives 7, 19, 54, 16 pixels.
constexpr double kDialogUnit = 1.5; // pixels per dialog unit

QRect Du(int x, int y, int w, int h)
{
    return QRect(static_cast<int>(x * kDialogUnit), static_cast<int>(y * kDialogUnit),
                 static_cast<int>(w * kDialogUnit), static_cast<int>(h * kDialogUnit));
}

// A widget that shows a window background picture made once at construction; Picture() lends the
// same image to the controls placed on it as their background.
class CBackdrop : public QWidget
{
public:
    explicit CBackdrop(QSize size)
        : picture_(CSkinPictures::WindowBackground(size, devicePixelRatioF()))
    {
        resize(size);
    }
    // The pointer stays valid while the backdrop lives; the controls given it are its children,
    // and Qt deletes them with it.
    const QImage* Picture() const { return &picture_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.drawImage(QPoint(0, 0), picture_);
    }

private:
    QImage picture_;
};

// The parent owns the label; the transparent background lets the backdrop show through the
// 11-pixel light text.
QLabel* Label(QWidget* parent, const QString& text, QRect at)
{
    auto* label = new QLabel(text, parent);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(11);
    label->setFont(f);
    label->setStyleSheet(QStringLiteral("color: #d8dce2; background: transparent;"));
    label->setGeometry(at);
    return label;
}

bool ShootControls(const QString& folder)
{
    // The panel is a local; the save happens before it and all its child controls are destroyed on
    // return.
    CBackdrop panel(QSize(650, 250));
    const QImage* bg = panel.Picture();
    const QColor face(CSkinPictures::kDialogFace);
    QFont dialogFont(QStringLiteral("Arial"));
    dialogFont.setPixelSize(11);
    panel.setFont(dialogFont);

    Label(&panel, "Skinned buttons, styles 1 to 5; pressed; disabled", Du(5, 3, 300, 9));
    const struct
    {
        const char* caption;
        int style;
    } buttons[] = {{"Equalizer", 1}, {"Config...", 2}, {"X", 3}, {"Style 4", 4}, {"Style 5", 5}};
    // Buttons are 36 units wide and step 40, leaving a 4-unit gap; the later wider buttons step 48
    // for a 44-unit width.
    int x = 5;
    for (const auto& b : buttons)
    {
        auto* button = new CSkinButton(&panel, 0, b.caption, face, bg, b.style);
        button->setGeometry(Du(x, 13, 36, 11));
        x += 40;
    }
    auto* pressed = new CSkinButton(&panel, 1045, "Compact", face, bg, 1);
    pressed->setGeometry(Du(x, 13, 36, 11));
    // Forcing the down state captures the pressed look without a click.
    pressed->setDown(true);
    x += 40;
    auto* disabled = new CSkinButton(&panel, 57678, "Excerpt...", face, bg, 1);
    disabled->setGeometry(Du(x, 13, 44, 11));
    disabled->setEnabled(false);
    x += 48;
    auto* wide = new CSkinButton(&panel, 57683, "Convert...", face, bg, 1);
    wide->setGeometry(Du(x, 13, 50, 11));

    Label(&panel, "Toggle buttons (equalizer window)", Du(250, 108, 140, 9));
    const char* toggles[] = {"LIM", "COMP", "EQ"};
    for (int i = 0; i < 3; ++i)
    {
        auto* t = new CSkinToggleButton(&panel, 0, toggles[i], Qt::black, bg, 1);
        t->setGeometry(Du(250 + i * 44, 118, 40, 13));
        // The middle toggle is off and the two others on, so both looks appear.
        t->SetOn(i != 1);
    }

    Label(&panel, "Transport: up, down, disabled; PAUSE lit (D) and recording pause (R)",
          Du(5, 30, 330, 9));
    const char* transport[] = {"PREV", "RECORD", "PLAY", "STOP", "PAUSE", "NEXT"};
    for (int row = 0; row < 3; ++row)
    {
        // Row 0 uses the U pictures, row 1 the D pictures, row 2 the X pictures; setting all four
        // roles to one name makes the drawn picture independent of the button's state.
        const char role = "UDX"[row];
        for (int i = 0; i < 6; ++i)
        {
            auto* t = new CTransportButton(&panel, 0, transport[i]);
            const QString name = QString::fromUtf8(transport[i]) + role;
            t->SetPictures(name, name, name, name);
            // Columns step 34 units: the third button sits at (5 + 2 * 34) * 1.5 = 163 pixels.
            t->move(static_cast<int>((5 + i * 34) * kDialogUnit),
                    static_cast<int>((40 + row * 22) * kDialogUnit));
        }
    }
    auto* pauseR = new CTransportButton(&panel, 0, "PAUSE");
    pauseR->SetPictures("PAUSER", "PAUSER", "PAUSER", "PAUSER");
    // The recording-pause picture takes a seventh column of the first row, at 209 units, which is
    // 313 pixels.
    pauseR->move(static_cast<int>((5 + 6 * 34) * kDialogUnit), static_cast<int>(40 * kDialogUnit));

    Label(&panel, "Check boxes, styles 1 to 5 (ticked / clear / disabled)", Du(250, 30, 200, 9));
    const char* checks[] = {"Log Display", "Playlist Loop", "Append", "Style 4", "Style 5"};
    for (int s = 0; s < 5; ++s)
    {
        for (int col = 0; col < 3; ++col)
        {
            auto* c = new CSkinCheckBox(&panel, 0, checks[s], face, bg, s + 1);
            c->setFont(dialogFont);
            c->setGeometry(Du(250 + col * 62, 40 + s * 12, 60, 11));
            // Column 0 is ticked and enabled, column 1 clear and enabled, column 2 ticked and
            // disabled.
            c->SetCheck(col != 1 ? 1 : 0);
            c->setEnabled(col != 2);
        }
    }

    Label(&panel, "In-place editor: unfocused, focused", Du(5, 110, 200, 9));
    auto* edit = new CNotifyEdit(&panel, 1200);
    edit->setText("Track 01 & friends");
    edit->setGeometry(Du(5, 120, 90, 12));
    auto* focused = new CNotifyEdit(&panel, 1201);
    focused->setText("Editing a cell");
    focused->setGeometry(Du(100, 120, 90, 12));
    // The second editor is focused only after the panel is shown and activated, so the picture
    // holds one unfocused and one focused editor.
    panel.show();
    Pump(50);
    panel.activateWindow();
    focused->setFocus();
    Pump(50);
    return Save(panel, folder, "display-controls.png");
}

// The main window's controls at their dialog-unit places over the engraved background, as a
// preview of how the skin fits the layout (the main window itself lays them out later).
bool ShootSkinPreview(const QString& folder)
{
    // 429 by 246 units is 643 by 369 pixels.
    const QSize size(static_cast<int>(429 * kDialogUnit), static_cast<int>(246 * kDialogUnit));
    QWidget window;
    window.resize(size);
    // The buttons and checks below take this same image as their background, so it must outlive
    // them; it lives until the function returns, after the save.
    const QImage picture = CSkinPictures::WindowBackground(
        size, window.devicePixelRatioF(), CSkinPictures::MainWindowPanels(kDialogUnit), true);
    auto* backdrop = new QLabel(&window);
    backdrop->setPixmap(QPixmap::fromImage(picture));
    backdrop->setGeometry(QRect(QPoint(0, 0), size));
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(11);
    window.setFont(font);
    const QColor face(CSkinPictures::kDialogFace);

    struct Button
    {
        int x, y, w, h, style;
        const char* caption;
    } buttons[] = {
        {365, 4, 17, 11, 3, "X"},
        {347, 4, 17, 11, 1, "_"},
        {329, 4, 17, 11, 2, "?"},
        {389, 39, 36, 11, 1, "Spect"},
        {389, 52, 36, 11, 1, "Scope"},
        {389, 26, 36, 11, 1, "About..."},
        {389, 65, 36, 11, 1, "Playlist..."},
        {389, 78, 36, 11, 1, "Replay"},
        {5, 26, 36, 11, 2, "Config..."},
        {5, 39, 36, 11, 1, "Compact"},
        {5, 52, 36, 11, 1, "Extract..."},
        {5, 65, 36, 11, 1, "Batch..."},
        {5, 78, 36, 11, 1, "Equalizer"},
        {5, 126, 50, 11, 1, "Change..."},
        {60, 126, 50, 11, 1, "Convert..."},
        {5, 139, 50, 11, 1, "Taper..."},
        {60, 139, 50, 11, 1, "Effect..."},
        {120, 171, 33, 11, 1, "Add"},
        {120, 193, 33, 11, 1, "New..."},
        {120, 206, 33, 11, 1, "Edit..."},
        {120, 219, 33, 11, 1, "Delete..."},
        {181, 226, 44, 11, 1, "Edit..."},
        {253, 195, 38, 11, 1, "Start Point"},
        {253, 208, 38, 11, 1, "End Point"},
        {275, 226, 44, 11, 1, "Excerpt..."},
        {347, 226, 32, 11, 1, "Rec Mix"},
        {386, 226, 32, 11, 1, "Play Mix"},
    };
    // Each control is a child of the window and is deleted with it.
    for (const Button& b : buttons)
        (new CSkinButton(&window, 0, b.caption, face, &picture, b.style))
            ->setGeometry(Du(b.x, b.y, b.w, b.h));
    const Button checks[] = {
        {344, 104, 51, 11, 1, "Log Display"},
        {344, 115, 43, 11, 1, "L-R Play"},
        {344, 124, 68, 11, 1, "Render as Mono"},
        {344, 134, 51, 11, 2, "Playlist Loop"},
        {344, 144, 59, 11, 2, "Playlist Shuffle"},
        {5, 214, 71, 11, 3, "Left Phase Invert"},
        {5, 205, 41, 11, 3, "Append"},
        {5, 224, 52, 11, 3, "Record EQ"},
    };
    for (const Button& c : checks)
    {
        auto* box = new CSkinCheckBox(&window, 0, c.caption, face, &picture, c.style);
        box->setGeometry(Du(c.x, c.y, c.w, c.h));
        // Only the box at y 104, Log Display, is ticked.
        box->SetCheck(c.y == 104 ? 1 : 0);
    }
    const struct
    {
        int x;
        const char* name;
    } transport[] = {{126, "PREV"}, {160, "RECORD"}, {194, "PLAY"},
                     {228, "STOP"}, {262, "PAUSE"},  {296, "NEXT"}};
    for (const auto& t : transport)
        (new CTransportButton(&window, 0, t.name))->move(Du(t.x, 132, 1, 1).topLeft());
    const struct
    {
        int x, y, w, h;
        const char* text;
        QColor ink;
    } fields[] = {
        {5, 101, 162, 14, "Take Five (live).wav", Qt::green},
        {191, 30, 41, 17, " 00:04:12", Qt::green},
        {191, 61, 41, 17, " 00:01:37", Qt::yellow},
        {191, 91, 41, 17, " 05:41:08", Qt::red},
        {237, 101, 95, 15, "Item 3 of 12", Qt::green},
        {5, 168, 111, 15, "44.1 kHz 16 Bit Stereo", Qt::green},
        {5, 192, 111, 12, "44.1 kHz 16 Bit Stereo", Qt::green},
        {159, 177, 90, 45, "No ID3 Data", Qt::green},
        {295, 192, 42, 13, " 00:00:10", Qt::green},
        {295, 206, 42, 13, " 00:00:42", Qt::green},
    };
    // Each field is a sunken panel filled with the control brush, its text in the field's own ink
    // colour.
    for (const auto& f : fields)
    {
        auto* field = new QLabel(QString::fromUtf8(f.text), &window);
        field->setGeometry(Du(f.x, f.y, f.w, f.h));
        field->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        field->setAutoFillBackground(true);
        QPalette pal = field->palette();
        pal.setColor(QPalette::Window, QColor(CSkinPictures::kControlBrush));
        pal.setColor(QPalette::WindowText, f.ink);
        field->setPalette(pal);
        field->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        field->setLineWidth(1);
    }
    const struct
    {
        int x, y, w, h;
        const char* text;
    } labels[] = {
        {191, 19, 41, 11, "Total Length"},
        {199, 51, 29, 9, "Position"},
        {203, 81, 23, 9, "Free"},
        {344, 96, 48, 8, "Play / Display"},
        {7, 93, 68, 9, "Current File"},
        {31, 160, 77, 8, "Current Format"},
        {13, 183, 95, 8, "Record Formats and Options"},
        {171, 168, 77, 8, "ID3 Tag Information"},
        {269, 166, 56, 8, "Audio Excerption"},
        {348, 162, 22, 9, "Line"},
        {375, 162, 15, 9, "Mic"},
        {393, 162, 26, 10, "Volume"},
        {253, 4, 62, 16, "Version 2.43"},
    };
    // Each label box is made 10 units wider and 3 units taller than the table gives.
    for (const auto& l : labels)
        Label(&window, l.text, Du(l.x, l.y, l.w + 10, l.h + 3));
    // Du(46, 32) places the meter at 69, 48 pixels.
    new CLevelMeter(&window, Du(46, 32, 1, 1).topLeft(), 1004);
    new CLevelMeter(&window, Du(239, 32, 1, 1).topLeft(), 1004);
    window.show();
    Pump(700);
    return Save(window, folder, "skin-preview.png");
}

// Fake main-window host: both windows shown, nothing playing.
class CShotHost : public ILiveSignalHost
{
public:
    // Both windows are reported visible, the player is reported playing at position 0, and
    // position changes are ignored.
    LiveFlags GetLiveFlags() const override
    {
        LiveFlags f;
        f.scopeVisible = true;
        f.spectrumVisible = true;
        return f;
    }
    bool IsPlayerPlaying() const override { return true; }
    int GetPlayerPosition() const override { return 0; }
    void SetPosition(int) override {}
};

// Two tones off the FFT bin centres, with a little third harmonic, 16-bit stereo at 44.1 kHz.
std::vector<int16_t> TwoTone(int frames, int start, double gain)
{
    // Samples are interleaved, two per frame, with the same value in both channels.
    std::vector<int16_t> s(static_cast<size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i)
    {
        // start continues the time axis, so a block made from a later start joins the earlier one
        // without a phase jump.
        const double t = (start + i) / 44100.0;
        // The three amplitudes add to 0.82, so the peak is at most 0.82 times gain; at gain 0.8
        // that is 0.656, well inside the 16-bit range, which holds for gains up to about 1.2.
        const double v = gain * (0.55 * std::sin(2 * M_PI * 1003.0 * t) +
                                 0.25 * std::sin(2 * M_PI * 6211.0 * t) +
                                 0.02 * std::sin(2 * M_PI * 3009.0 * t));
        const auto sample = static_cast<int16_t>(std::lround(v * 32767));
        s[2 * static_cast<size_t>(i)] = sample;
        s[2 * static_cast<size_t>(i) + 1] = sample;
    }
    return s;
}

// A two-tone 16-bit stereo WAVE file, the right channel 10 dB below the left.
bool WriteTwoTone(const QString& path, int seconds)
{
    // Six seconds give 264600 frames, 529200 samples and 1058400 data bytes.
    const int frames = 44100 * seconds;
    const auto left = TwoTone(frames, 0, 0.8);
    std::vector<int16_t> pcm(left.size());
    for (size_t i = 0; i < pcm.size(); i += 2)
    {
        pcm[i] = left[i];
        // 0.316 is 10 to the power minus 0.5, an amplitude ratio of 10 dB down.
        pcm[i + 1] = static_cast<int16_t>(left[i + 1] * 0.316);
    }
    const WaveFormatBlock format = MakeWaveFormat(2, 44100, 16);
    const uint32_t dataBytes = static_cast<uint32_t>(pcm.size() * sizeof(int16_t));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    // Values are written in host byte order, which matches the little-endian WAVE layout only on a
    // little-endian host.
    auto put32 = [&file](uint32_t v) { file.write(reinterpret_cast<const char*>(&v), 4); };
    file.write("RIFF", 4);
    put32(4 + sizeof(WaveFormatBlock) + 4 + 4 + dataBytes);
    file.write("WAVEfmt ", 8);
    file.write(reinterpret_cast<const char*>(&format), sizeof format);
    file.write("data", 4);
    put32(dataBytes);
    file.write(reinterpret_cast<const char*>(pcm.data()), dataBytes);
    // Any failed write leaves an error on the file, so the function reports false; the file is
    // closed when it goes out of scope.
    return file.error() == QFileDevice::NoError;
}

// The displays as they look while a file plays: the two-tone file through the player on the
// file audio backend, its display hook feeding the windows and the meters.
bool ShootLive(const QString& folder)
{
    CShotHost host;
    CRecordingCommandSink commands;
    CRecordingMessageSink messages;
    // The meters picture is taken before any signal path exists, so it shows them at rest.
    CDisplayWindows windows(nullptr, &commands, &messages);
    windows.SetAxesForRate(44100, true);
    windows.Spectrum().setGeometry(40, 40, 320, 260);
    windows.Scope().setGeometry(380, 40, 320, 260);
    windows.ToggleSpectrum();
    windows.ToggleScope();

    CBackdrop panel(QSize(470, 150));
    panel.move(40, 340);
    auto* left = new CLevelMeter(&panel, QPoint(15, 30), 1004);
    auto* right = new CLevelMeter(&panel, QPoint(245, 30), 1004);
    QLabel* caption = Label(&panel, "Level meters at rest", QRect(15, 128, 400, 14));
    panel.show();
    Pump(700);
    bool ok = Save(panel, folder, "meters-rest.png");

    // The feeds and meters are attached before the display thread starts, so the thread has
    // targets from its first pass.
    CLiveSignalPath path(&host, &commands);
    windows.Scope().Follow(&path.ScopeFeed());
    windows.Spectrum().Follow(&path.SpectrumFeed());
    path.SetMeters(&left->Model(), &right->Model());
    path.StartDisplayThread();

    // The temporary folder and both WAVE files inside it are removed when the function returns.
    QTemporaryDir work;
    const QString wave = work.filePath("two-tone.wav");
    if (!WriteTwoTone(wave, 6)) return false;
    std::string error;
    // The file backend writes the played audio to out.wav in the same temporary folder.
    auto backend = CreateAudioBackend(
        ("file:out=" + work.filePath("out.wav") + ",speed=1").toStdString(), &error);
    if (!backend)
    {
        std::fprintf(stderr, "file backend: %s\n", error.c_str());
        return false;
    }
    // The display hook carries the played audio to the scope, spectrum and meters; the format
    // passed matches the 16-bit stereo 44.1 kHz file written above.
    CWavePlayer player(path.PlayDisplayHook(), path.PlayProcessingHook(),
                       BufferFramesFor(44100, 500), MakeWaveFormat(2, 44100, 16), 4, &messages,
                       backend);
    // Start returns 0 on success; playback begins at the file's start.
    if (player.Start(wave.toStdString(), 0) != 0)
    {
        std::fprintf(stderr, "could not play %s\n", qPrintable(wave));
        return false;
    }
    Pump(1500);
    // ok accumulates with &=, so a failed save does not stop the later ones.
    ok &= Save(windows.Spectrum(), folder, "spectrum-linear.png");
    ok &= Save(windows.Scope(), folder, "scope.png");
    caption->setText("Level meters while playing: left loud, right 10 dB lower");
    Pump(30);
    ok &= Save(panel, folder, "meters-peak.png");
    // The log view needs a further pause before its capture so the spectrum is redrawn in the new
    // mode.
    windows.SetLogDisplay(true);
    Pump(500);
    ok &= Save(windows.Spectrum(), folder, "spectrum-log.png");

    // Locals are destroyed in reverse order, so the path goes before the windows and the meter
    // panel; closing the player, stopping the thread and detaching meters and feeds first leaves
    // nothing pointing into a destroyed path.
    player.Close();
    path.StopDisplayThread();
    path.SetMeters(nullptr, nullptr);
    windows.Scope().Follow(nullptr);
    windows.Spectrum().Follow(nullptr);
    return ok;
}
} // namespace

int main(int argc, char** argv)
{
    // The application object must exist before any widget is made, so it comes before the argument
    // check.
    QApplication app(argc, argv);
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: tessaro-display-shots OUTPUT_FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    // Every shot runs even after an earlier failure because &= does not short-circuit; the exit
    // code is 1 if any failed and 2 for a missing folder argument.
    bool ok = ShootControls(folder);
    ok &= ShootSkinPreview(folder);
    ok &= ShootLive(folder);
    return ok ? 0 : 1;
}
