/*
 * Builds and runs the frameless main window: skinned buttons, check boxes, read-only fields,
 * meters, a scroll bar, sliders and a format list, each kept in controls_ under its numeric id and
 * placed in dialog units scaled to pixels. Clicks pass through OnCommand and OnCheck to the
 * controller, which holds the program's state. The window then copies the controller's
 * TransportDisplay and DisplayAxes values back into the widgets. Two timers drive the controller's
 * Tick and the file-name marquee, and a wake-up runs work that other threads queue on the GUI
 * thread. Leaving goes through DoExit to the controller, and the destructor tears down in
 * dependency order.
 */
#include "app/ui/MainWindow.h"

#include "app/ui/AboutBox.h"
#include "app/ui/ErrorDialog.h"
#include "app/ui/PlaylistWindow.h"
#include "convert/ui/ConvertTools.h"
#include "core/CommandIds.h"
#include "desktop/MixerSliders.h"
#include "display/ui/DisplayWindows.h"
#include "display/ui/GuiThread.h"
#include "display/ui/GuiWakeup.h"
#include "display/ui/LevelMeter.h"
#include "display/ui/SkinButton.h"
#include "display/ui/SkinCheckBox.h"
#include "display/ui/SkinPictures.h"
#include "display/ui/TransportButton.h"
#include "effects/ui/EffectTools.h"
#include "eq/ui/EqualizerWindow.h"
#include "files/Id3Tag.h"
#include "files/ui/Id3TagDialog.h"
#include "files/ui/RecordingFormatDialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QSessionManager>
#include <QSlider>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>
#include <QWindow>

namespace
{
// Check box ids; OnCheck switches on them, and each is also the box's key in controls_ and its
// "c<id>" object name.
constexpr int kSpect = 1037, kScope = 1041, kLog = 1039, kLrPlay = 1038, kMono = 1043, kLoop = 1044,
              kShuffle = 1046, kPhase = 1042, kAppend = 1010, kRecordEq = 1047;
// Command ids for OnCommand. kRestore, kNormalMenu and kIconMenu get no button here and arrive
// from menus or other callers.
constexpr int kExit = 1040, kMinimize = 1048, kHelp = 1051, kAbout = 57685, kCompact = 1045,
              kChange = 57671, kRecMix = 57679, kPlayMix = 57680, kFormatAdd = 1069,
              kFormatDelete = 1068, kFormatNew = 1067, kFormatEdit = 1070, kTagEdit = 1100,
              kStartPoint = 57676, kEndPoint = 57677, kRestore = 1131, kNormalMenu = 1129,
              kIconMenu = 1130;
// Transport ids; all but kReplay become CTransportButtons in BuildControls, while kReplay is a
// plain skin button.
constexpr int kRecord = 1006, kPlay = 1008, kStop = 1007, kPause = 1009, kPrev = 1012, kNext = 1013,
              kReplay = 57684;

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

QFont DialogFont(int pixels = 11)
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(pixels);
    return f;
}

QString ColourName(uint32_t rgb)
{
    return QColor::fromRgb(rgb).name();
}

// Right and bottom are exclusive edges, left plus width and top plus height: a 300 × 200 rectangle
// at (10, 20) gives right 310 and bottom 220. showCmd is 1 when the window was shown, else 0.
WindowPlacement PlacementOf(const QRect& r, bool shown)
{
    WindowPlacement p;
    p.left = r.left();
    p.top = r.top();
    p.right = r.left() + r.width();
    p.bottom = r.top() + r.height();
    p.showCmd = shown ? 1 : 0;
    return p;
}

// The saved rectangle of a window when it is usable: not empty, and on a screen still
// attached (a place on a screen gone would put the window out of reach).
std::optional<QRect> SavedRect(const std::optional<WindowPlacement>& p)
{
    if (!p) return std::nullopt;
    // Undoes PlacementOf: the width comes back as right minus left.
    const QRect r(p->left, p->top, p->right - p->left, p->bottom - p->top);
    if (r.width() <= 0 || r.height() <= 0) return std::nullopt;
    const auto screens = QGuiApplication::screens();
    // With no screens reported, the rectangle is kept as it is; otherwise only its top-left corner
    // has to lie on some screen's available area.
    if (screens.isEmpty()) return r;
    for (const QScreen* screen : screens)
        if (screen->availableGeometry().contains(r.topLeft())) return r;
    return std::nullopt;
}
} // namespace

// Each dialog unit is multiplied by kPixelsPerUnit and rounded to the nearest pixel; with a factor
// of 1.5, for example, 17 units give 25.5 + 0.5, so 26 pixels.
QRect CMainWindow::Scaled(int x, int y, int w, int h)
{
    auto px = [](int du) { return static_cast<int>(du * kPixelsPerUnit + 0.5); };
    return QRect(px(x), px(y), px(w), px(h));
}

CMainWindow::CMainWindow(CMainController::Options options)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
{
    setWindowTitle(QStringLiteral("Tessaro"));
    setWindowIcon(CAboutBox::ProgramIcon());
    setObjectName(QStringLiteral("c102"));
    setFont(DialogFont());
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAcceptDrops(true);
    // Set before the controller is made, so the controller's call-backs (dialogs, ExitRequested)
    // land on this window.
    options.shell = this;
    options.messages = this;
    // Worker commands and work other threads hand over arrive in the controller's queue; the
    // wake-up runs them on this thread as soon as they are posted, without polling.
    wakeup_ = std::make_unique<CGuiWakeup>(
        [this]
        {
            // The wake-up exists before the controller is made and may outlive the exit, so it
            // does nothing until the controller exists or once exited_ is set.
            if (!controller_ || exited_) return;
            controller_->DeliverPending();
            SyncPlaylist();
        });
    // Captures the raw wake-up pointer; the destructor resets the controller before the wake-up,
    // so that pointer outlives every use.
    options.queueWakeup = [w = wakeup_.get()] { w->Signal(); };
    controller_ = std::make_unique<CMainController>(options);
    // Made after the controller, since the display windows and the meters below are bound to its
    // state.
    displays_ = std::make_unique<CDisplayWindows>(this, this, this);
    mixer_ = std::make_unique<CMixerSliders>();
    resize(kStandardWidth, kStandardHeight);
    // Needs controller_ already made, because the meters take the controller's meter models.
    BuildControls();
    InstallKeys();
    // The signal windows pull the live path's plots on their own timers; no audio or display
    // thread ever calls into a window.
    displays_->Scope().Follow(&controller_->LivePath().ScopeFeed());
    displays_->Spectrum().Follow(&controller_->LivePath().SpectrumFeed());

    // The timers are made here but only started by Open, and only when the window is not
    // minimised.
    timer1_ = new QTimer(this);
    timer1_->setInterval(kTimer1Ms);
    connect(timer1_, &QTimer::timeout, this, [this] { controller_->Tick(); });
    timer2_ = new QTimer(this);
    timer2_->setInterval(kTimer2Ms);
    connect(timer2_, &QTimer::timeout, this, &CMainWindow::MarqueeTick);

    // The session's end (logout, shutdown) and a quit from elsewhere leave the same way as the
    // "X" button, while there is still time to save.
    connect(qApp, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager&) { DoExit(); });
    // Both hooks may fire during one quit. A later DoExit does nothing once ExitRequested has set
    // exited_.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { DoExit(); });

    // With no system tray, tray_ stays null; Open and ExitRequested check it before use.
    if (QSystemTrayIcon::isSystemTrayAvailable())
    {
        tray_ = new QSystemTrayIcon(CAboutBox::ProgramIcon(), this);
        tray_->setToolTip(QStringLiteral("Tessaro"));
        auto* menu = new QMenu(this);
        connect(menu, &QMenu::aboutToShow, this,
                [this, menu]
                {
                    // The menu is rebuilt each time it opens, so its items follow the current
                    // transport state and whether the window is minimised.
                    menu->clear();
                    FillPopupMenu(*menu, isMinimized());
                });
        tray_->setContextMenu(menu);
    }
}

CMainWindow::~CMainWindow()
{
    // Runs the exit path if nothing else did, so settings are saved before anything is torn down.
    if (!exited_) DoExit();
    mixer_.reset(); // its threads post to this window
    // The display windows let go of the live path's feeds before the controller that owns them is
    // destroyed.
    displays_->Scope().Follow(nullptr);
    displays_->Spectrum().Follow(nullptr);
    // The playlist and equalizer windows hold the controller's playlist and equalizer unit.
    controller_->SetEqualizerView(nullptr);
    playlist_.reset();
    equalizer_.reset();
    // The meters' threads read the controller's meter models: they end first.
    leftMeter_->Stop();
    rightMeter_->Stop();
    // The controller goes before the wake-up, since the controller holds the queueWakeup call that
    // points into it.
    controller_.reset();
    wakeup_.reset();
}

// Each button paints over background_ through its address, so rebuilding background_ in place
// reaches every button. The click routes its id to OnCommand, and the button is kept in controls_
// under that id.
CSkinButton* CMainWindow::AddButton(int id, const char* text, int x, int y, int w, int h, int style)
{
    auto* b = new CSkinButton(this, id, QString::fromUtf8(text), QColor(CSkinPictures::kDialogFace),
                              &background_, style);
    b->setGeometry(Scaled(x, y, w, h));
    b->setFont(DialogFont());
    b->setObjectName(QStringLiteral("c%1").arg(id));
    connect(b, &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
    controls_[id] = b;
    return b;
}

CSkinCheckBox* CMainWindow::AddCheck(int id, const char* text, int x, int y, int w, int h,
                                     int style)
{
    auto* c = new CSkinCheckBox(this, id, QString::fromUtf8(text),
                                QColor(CSkinPictures::kDialogFace), &background_, style);
    c->setGeometry(Scaled(x, y, w, h));
    c->setFont(DialogFont());
    c->setObjectName(QStringLiteral("c%1").arg(id));
    // The tick state is read from the box at click time and passed to OnCheck.
    connect(c, &QAbstractButton::clicked, this, [this, id, c] { OnCheck(id, c->GetCheck() != 0); });
    controls_[id] = c;
    return c;
}

// Fields at least 17 units high (the times) get a centred 12-pixel font; lower ones (the current
// file, for example) get 11 pixels aligned left.
QLineEdit* CMainWindow::AddField(int id, int x, int y, int w, int h, QColor ink)
{
    auto* e = new QLineEdit(this);
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    e->setGeometry(Scaled(x, y, w, h));
    e->setFont(DialogFont(h >= 17 ? 12 : 11));
    e->setAlignment(h >= 17 ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
    e->setStyleSheet(
        QStringLiteral("QLineEdit { background: #282828; color: %1; border: 1px solid #0c0c0c; "
                       "border-top-color: #050505; border-bottom-color: #4a4a4a; padding: 0 1px; }")
            .arg(ink.name()));
    e->setObjectName(QStringLiteral("c%1").arg(id));
    controls_[id] = e;
    return e;
}

// An id of 0 leaves the label out of controls_; only labels looked up later take an id.
QLabel* CMainWindow::AddLabel(const char* text, int x, int y, int w, int h, int id)
{
    auto* l = new QLabel(QString::fromUtf8(text), this);
    l->setFont(DialogFont());
    l->setStyleSheet(QStringLiteral("color: #d8dce2; background: transparent;"));
    // The labels' boxes are tight for the font; let the text run on instead of clipping it.
    QRect r = Scaled(x, y, w, h);
    r.setWidth(std::max(r.width(), l->sizeHint().width()));
    r.setHeight(std::max(r.height(), l->sizeHint().height()));
    l->setGeometry(r);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (id) controls_[id] = l;
    return l;
}

// An id with no control is ignored; otherwise the control is greyed and its tooltip set to the
// reason.
void CMainWindow::Disable(int id, const QString& why)
{
    if (QWidget* w = Control(id))
    {
        w->setEnabled(false);
        w->setToolTip(why);
    }
}

// Drawn for the standard size even in compact view, at the present device pixel ratio; resizeEvent
// calls this again when the ratio changes.
void CMainWindow::RebuildBackground()
{
    background_ =
        CSkinPictures::WindowBackground(QSize(kStandardWidth, kStandardHeight), devicePixelRatioF(),
                                        CSkinPictures::MainWindowPanels(kPixelsPerUnit), true);
}

void CMainWindow::BuildControls()
{
    RebuildBackground();
    const QColor green(0, 255, 0);

    // Title strip.
    AddButton(kExit, "X", 365, 4, 17, 11, 3)->setToolTip(QStringLiteral("Exit"));
    AddButton(kMinimize, "_", 347, 4, 17, 11, 1)->setToolTip(QStringLiteral("Minimize"));
    AddButton(kHelp, "?", 329, 4, 17, 11, 2)->setToolTip(QStringLiteral("The Tessaro manual"));
    // The title strip's version text, under the ctl::kVersionLabel id.
    AddLabel(CAboutBox::VersionText().toUtf8().constData(), 253, 4, 62, 16, ctl::kVersionLabel);

    // Left column of tools.
    AddButton(57675, "Config...", 5, 26, 36, 11, 2);
    AddButton(kCompact, "Compact", 5, 39, 36, 11, 1);
    AddButton(57673, "Extract...", 5, 52, 36, 11, 1);
    AddButton(1092, "Batch...", 5, 65, 36, 11, 1);
    AddButton(1096, "Equalizer", 5, 78, 36, 11, 1);
    AddButton(kChange, "Change...", 5, 126, 50, 11, 1);
    AddButton(57683, "Convert...", 60, 126, 50, 11, 1);
    AddButton(57674, "Taper...", 5, 139, 50, 11, 1);
    AddButton(57681, "Effect...", 60, 139, 50, 11, 1);

    // Right column.
    AddButton(kAbout, "About...", 389, 26, 36, 11, 1);
    AddButton(kSpect, "Spect", 389, 39, 36, 11, 1);
    AddButton(kScope, "Scope", 389, 52, 36, 11, 1);
    AddButton(57682, "Playlist...", 389, 65, 36, 11, 1);
    AddButton(kReplay, "Replay", 389, 78, 36, 11, 1);

    // Meters over their hidden place holders (1004 left, 1005 right), showing the controller's
    // meters, which the live path feeds.
    leftMeter_ =
        new CLevelMeter(this, Scaled(46, 32, 1, 1).topLeft(), 1004, &controller_->LeftMeter());
    // Only the top-left corner of the scaled box is used to place each meter.
    rightMeter_ =
        new CLevelMeter(this, Scaled(239, 32, 1, 1).topLeft(), 1005, &controller_->RightMeter());
    leftMeter_->setObjectName(QStringLiteral("c1004"));
    rightMeter_->setObjectName(QStringLiteral("c1005"));
    controls_[1004] = leftMeter_;
    controls_[1005] = rightMeter_;

    // Times.
    AddLabel("Total Length", 191, 19, 41, 11);
    AddField(1029, 191, 30, 41, 17, green);
    AddLabel("Position", 199, 51, 29, 9);
    AddField(1028, 191, 61, 41, 17, green);
    AddLabel("Free", 203, 81, 23, 9);
    AddField(1030, 191, 91, 41, 17, QColor(255, 0, 0));

    AddLabel("Current File", 7, 93, 68, 9);
    AddField(1019, 5, 101, 162, 14, green);
    AddField(1071, 237, 101, 95, 15, green);

    scroll_ = new QScrollBar(Qt::Horizontal, this);
    scroll_->setGeometry(Scaled(119, 120, 213, 8));
    scroll_->setObjectName(QStringLiteral("c1027"));
    scroll_->setStyleSheet(QStringLiteral(
        "QScrollBar:horizontal { background: #1e1e1e; border: 1px solid #0a0a0a; height: 12px; "
        "margin: 0 12px; }"
        "QScrollBar::handle:horizontal { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 "
        "#9aa0a8, stop:1 #5c6168);"
        " border-radius: 3px; min-width: 18px; }"
        "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { background: #3a3a3a; "
        "width: 12px;"
        " border: 1px solid #0a0a0a; subcontrol-origin: margin; }"
        "QScrollBar::add-line:horizontal { subcontrol-position: right; }"
        "QScrollBar::sub-line:horizontal { subcontrol-position: left; }"
        "QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal { background: none; }"));
    controls_[1027] = scroll_;
    // Turns Qt's slider actions into the scroll codes the controller takes. A thumb drag sends
    // THUMBTRACK with the slider's live position; any other action is ignored.
    connect(scroll_, &QAbstractSlider::actionTriggered, this,
            [this](int action)
            {
                using C = CMainController;
                switch (action)
                {
                case QAbstractSlider::SliderSingleStepAdd:
                    controller_->OnPositionScroll(C::SB_LINERIGHT, 0);
                    break;
                case QAbstractSlider::SliderSingleStepSub:
                    controller_->OnPositionScroll(C::SB_LINELEFT, 0);
                    break;
                case QAbstractSlider::SliderPageStepAdd:
                    controller_->OnPositionScroll(C::SB_PAGERIGHT, 0);
                    break;
                case QAbstractSlider::SliderPageStepSub:
                    controller_->OnPositionScroll(C::SB_PAGELEFT, 0);
                    break;
                case QAbstractSlider::SliderMove:
                    controller_->OnPositionScroll(C::SB_THUMBTRACK, scroll_->sliderPosition());
                    break;
                default:
                    break;
                }
            });
    // On release, the final position is sent as THUMBPOSITION, then ENDSCROLL closes the scroll,
    // in that order.
    connect(scroll_, &QAbstractSlider::sliderReleased, this,
            [this]
            {
                controller_->OnPositionScroll(CMainController::SB_THUMBPOSITION,
                                              scroll_->sliderPosition());
                controller_->OnPositionScroll(CMainController::SB_ENDSCROLL, 0);
            });

    // Transport.
    const struct
    {
        int id, x;
        const char* name;
    } transport[] = {{kPrev, 126, "PREV"}, {kRecord, 160, "RECORD"}, {kPlay, 194, "PLAY"},
                     {kStop, 228, "STOP"}, {kPause, 262, "PAUSE"},   {kNext, 296, "NEXT"}};
    for (const auto& t : transport)
    {
        auto* b = new CTransportButton(this, t.id, QString::fromUtf8(t.name));
        b->setGeometry(Scaled(t.x, 132, 27, 21));
        b->setObjectName(QStringLiteral("c%1").arg(t.id));
        // The tooltip is the name in title case: "PLAY" becomes "Play".
        b->setToolTip(QString::fromUtf8(t.name).left(1) +
                      QString::fromUtf8(t.name).mid(1).toLower());
        connect(b, &QAbstractButton::clicked, this, [this, id = t.id] { OnCommand(id); });
        controls_[t.id] = b;
    }

    // Play / display options.
    AddLabel("Play / Display", 344, 96, 48, 8);
    AddCheck(kLog, "Log Display", 344, 104, 51, 11, 1);
    AddCheck(kLrPlay, "L-R Play", 344, 115, 43, 11, 1);
    AddCheck(kMono, "Render as Mono", 344, 124, 68, 11, 1);
    AddCheck(kLoop, "Playlist Loop", 344, 134, 51, 11, 2);
    AddCheck(kShuffle, "Playlist Shuffle", 344, 144, 59, 11, 2);

    // Lower band: formats, tags, excerpt, mixer.
    AddLabel("Current Format", 31, 160, 77, 8);
    AddField(1065, 5, 168, 111, 15, green);
    AddLabel("Record Formats and Options", 13, 183, 95, 8);
    formatList_ = new QComboBox(this);
    formatList_->setObjectName(QStringLiteral("c1066"));
    formatList_->setFont(DialogFont());
    // A drop-down list keeps its edit-field height; 61 units is the opened list's.
    QRect listRect = Scaled(5, 192, 111, 61);
    // The box is 111 units wide but only 12 units high: the 61-unit height belongs to the opened
    // list.
    listRect.setHeight(Scaled(0, 0, 0, 12).height());
    formatList_->setGeometry(listRect);
    formatList_->setStyleSheet(QStringLiteral(
        "QComboBox { background: #282828; color: #00ff00; border: 1px solid #0c0c0c; padding: 0 "
        "4px; }"
        "QComboBox::drop-down { width: 14px; border-left: 1px solid #0c0c0c; background: #3a3a3a; }"
        "QComboBox QAbstractItemView { background: #282828; color: #00ff00; "
        "selection-background-color: #3c5a3c; }"));
    controls_[1066] = formatList_;
    connect(formatList_, &QComboBox::currentIndexChanged, this,
            [this](int index)
            {
                // RefreshFormats clears and refills the list, which emits this signal with passing
                // indexes (-1 after clear among them); the guard keeps those from reaching
                // SelectFormat.
                if (updatingFormats_ || index < 0) return;
                controller_->SelectFormat(index);
                // The list is rebuilt from the controller after each selection, so it shows what
                // the controller accepted.
                RefreshFormats();
            });
    AddButton(kFormatAdd, "Add", 120, 171, 33, 11, 1);
    AddButton(1067, "New...", 120, 193, 33, 11, 1);
    AddButton(1070, "Edit...", 120, 206, 33, 11, 1);
    AddButton(kFormatDelete, "Delete...", 120, 219, 33, 11, 1);
    AddCheck(kAppend, "Append", 5, 205, 41, 11, 3);
    AddCheck(kPhase, "Left Phase Invert", 5, 214, 71, 11, 3);
    AddCheck(kRecordEq, "Record EQ", 5, 224, 52, 11, 3);

    AddLabel("ID3 Tag Information", 171, 168, 77, 8);
    tagBox_ = new QPlainTextEdit(this);
    tagBox_->setObjectName(QStringLiteral("c1099"));
    tagBox_->setReadOnly(true);
    tagBox_->setFocusPolicy(Qt::NoFocus);
    tagBox_->setGeometry(Scaled(159, 177, 90, 45));
    tagBox_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tagBox_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tagBox_->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: #282828; color: #00ff00; "
                       "border: 1px solid #0c0c0c; border-bottom-color: #4a4a4a; }"));
    controls_[1099] = tagBox_;
    AddButton(1100, "Edit...", 181, 226, 44, 11, 1);

    AddLabel("Audio Excerption", 269, 166, 56, 8);
    AddButton(kStartPoint, "Start Point", 253, 195, 38, 11, 1);
    AddButton(kEndPoint, "End Point", 253, 208, 38, 11, 1);
    AddField(1049, 295, 192, 42, 13, green);
    AddField(1050, 295, 206, 42, 13, green);
    AddButton(57678, "Excerpt...", 275, 226, 44, 11, 1);

    AddLabel("Line", 348, 162, 22, 9);
    AddLabel("Mic", 375, 162, 15, 9);
    AddLabel("Volume", 393, 162, 26, 10);
    // Pairs of control id and left edge in units for the three faders.
    const int sliders[][2] = {{1093, 348}, {1094, 373}, {1095, 399}};
    for (const auto& s : sliders)
    {
        auto* slider = new QSlider(Qt::Vertical, this);
        slider->setGeometry(Scaled(s[1], 171, 17, 55));
        slider->setObjectName(QStringLiteral("c%1").arg(s[0]));
        // A trackbar's way round: position 0 at the top, where the level is highest.
        slider->setInvertedAppearance(true);
        slider->setInvertedControls(true);
        // Each slider runs from 0 to 100 and starts at 0.
        slider->setRange(0, 100);
        slider->setValue(0);
        slider->setStyleSheet(QStringLiteral(
            "QSlider::groove:vertical { background: #141414; width: 4px; border-radius: 2px; }"
            "QSlider::handle:vertical { background: qlineargradient(x1:0,y1:0,x2:1,y2:0, stop:0 "
            "#b8bcc2, stop:1 #70757c);"
            " height: 8px; margin: 0 -7px; border-radius: 2px; }"));
        controls_[s[0]] = slider;
        slider->setEnabled(false); // until its fader binds (BindMixer)
    }
    AddButton(kRecMix, "Rec Mix", 347, 226, 32, 11, 1)
        ->setToolTip(QStringLiteral("Recording mixer"));
    AddButton(kPlayMix, "Play Mix", 386, 226, 32, 11, 1)
        ->setToolTip(QStringLiteral("Playback mixer"));
}

// Each later step reads the controller's settings or state, so the controller opens first.
void CMainWindow::Open(const StartupOptions& startup)
{
    controller_->Open(startup);
    // Placements are restored before the equalizer and playlist windows open, and before
    // SetViewType fixes the window's size.
    RestorePlacements();
    BindMixer();
    OpenEqualizerWindow();
    // The playlist window comes back where it was, when it was open at the last exit.
    if (controller_->IsPlaylistWindowVisible()) TogglePlaylistWindow();
    SetViewType(controller_->Settings().viewType);
    ApplyFlags();
    RefreshFormats();
    RefreshTag();
    TransportDisplayChanged();
    DisplayWindowsChanged();
    // From here on changeEvent may start and stop the timers; a start minimised leaves them
    // stopped until the window is restored.
    timersWanted_ = true;
    if (!isMinimized())
    {
        timer1_->start();
        timer2_->start();
    }
    if (tray_) tray_->show();
}

void CMainWindow::RestorePlacements()
{
    const auto& placements = controller_->Settings().placements;
    // Placements are indexed by AppWindow, cast to an array index.
    auto saved = [&](AppWindow w) { return SavedRect(placements[static_cast<size_t>(w)]); };
    if (const auto r = saved(AppWindow::Main))
    {
        move(r->topLeft());
    }
    else if (QScreen* screen = QGuiApplication::primaryScreen())
    {
        // First start: centred, as the window has no caption for a manager to place it by.
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    }
    if (const auto r = saved(AppWindow::Scope)) displays_->Scope().RestorePlacement(*r);
    if (const auto r = saved(AppWindow::Spectrum)) displays_->Spectrum().RestorePlacement(*r);
    // A restored window starts from a blank axis: the present rate's comes back at once.
    DisplayAxesChanged();
}

// Mixer processes are asked to end and given up to 1 s each, then killed. The equalizer and
// playlist save their own places, and the main window is always saved as shown.
void CMainWindow::SaveWindows()
{
    RequireGuiThread("CMainWindow::SaveWindows");
    for (QProcess* m : {recMixer_, playMixer_})
        if (m)
        {
            m->terminate();
            if (!m->waitForFinished(1000)) m->kill();
        }
    SaveEqualizerWindow();
    if (playlist_) playlist_->SavePlacement();
    auto& placements = controller_->Settings().placements;
    placements[static_cast<size_t>(AppWindow::Main)] = PlacementOf(frameGeometry(), true);
    placements[static_cast<size_t>(AppWindow::Scope)] =
        PlacementOf(displays_->Scope().geometry(), displays_->ScopeVisible());
    placements[static_cast<size_t>(AppWindow::Spectrum)] =
        PlacementOf(displays_->Spectrum().geometry(), displays_->SpectrumVisible());
}

// A logRange above 0 means the log display and 0 the linear one; the display windows and the Log
// box both follow that one value.
void CMainWindow::DisplayAxesChanged()
{
    RequireGuiThread("CMainWindow::DisplayAxesChanged");
    const DisplayAxes& a = controller_->Axes();
    displays_->SetLogDisplay(a.logRange > 0);
    displays_->SetAxesForRate(a.sampleRate, a.playback);
    if (auto* c = qobject_cast<CSkinCheckBox*>(Control(kLog))) c->SetCheck(a.logRange > 0 ? 1 : 0);
}

void CMainWindow::ApplyFlags()
{
    // Sets each box from the controller's flag: the Append box is ticked for record mode 2.
    auto set = [this](int id, bool on)
    {
        if (auto* c = qobject_cast<CSkinCheckBox*>(Control(id))) c->SetCheck(on ? 1 : 0);
    };
    set(kLog, controller_->GetLogDisplay());
    set(kLoop, controller_->GetLoop());
    set(kShuffle, controller_->GetShuffle());
    set(kAppend, controller_->GetRecordMode() == 2);
}

void CMainWindow::SyncPlaylist()
{
    // The list's switches and window follow the controller's list, wherever it changed.
    for (auto [id, on] :
         {std::pair{kLoop, controller_->GetLoop()}, {kShuffle, controller_->GetShuffle()}})
        if (auto* c = qobject_cast<CSkinCheckBox*>(Control(id)); c && c->GetCheck() != (on ? 1 : 0))
            c->SetCheck(on ? 1 : 0);
    // Called from the wake-up too, so list changes made on other threads reach the boxes and the
    // playlist window.
    if (playlist_) playlist_->Sync();
}

void CMainWindow::RefreshFormats()
{
    // Raised while the list is refilled, so the currentIndexChanged handler ignores the signals
    // this causes.
    updatingFormats_ = true;
    formatList_->clear();
    for (const auto& d : controller_->Formats().Descriptions())
        formatList_->addItem(Q(d));
    formatList_->setCurrentIndex(controller_->Formats().Selected());
    updatingFormats_ = false;
}

void CMainWindow::RefreshTag()
{
    // Recording the generation lets TransportDisplayChanged see a tag changed elsewhere and
    // refresh then.
    shownTagGeneration_ = controller_->TagGeneration();
    if (controller_->HasCurrentTag())
    {
        QString text = CId3TagDialog::FromTagBytes(TagPanelText(controller_->GetCurrentTag()));
        // Tag text may carry "\r\n" breaks, which the box would show doubled; they become "\n".
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        tagBox_->setFont(DialogFont(10));
        tagBox_->setPlainText(text);
    }
    else
    {
        // The empty panel says so in a larger, bold face.
        QFont f = DialogFont(15);
        f.setBold(true);
        tagBox_->setFont(f);
        tagBox_->setPlainText(QStringLiteral("\n") + QString::fromUtf8(kNoId3DataText).trimmed());
        tagBox_->document()->setDefaultTextOption(QTextOption(Qt::AlignHCenter));
    }
}

// Copies the controller's TransportDisplay value into the widgets. OnCommand and OnCheck call it
// after most actions, so it has to be cheap when little has changed.
void CMainWindow::TransportDisplayChanged()
{
    RequireGuiThread("CMainWindow::TransportDisplayChanged");
    const TransportDisplay& d = controller_->Display();
    auto enable = [this](int id, bool on)
    {
        if (QWidget* w = Control(id)) w->setEnabled(on);
    };
    enable(kRecord, d.recordEnabled);
    enable(kPlay, d.playEnabled);
    enable(kReplay, d.replayEnabled);
    enable(kPrev, d.prevEnabled);
    enable(kNext, d.nextEnabled);
    Control(kPrev)->setToolTip(
        TransportTip(d.prevTooltip, "Previous", CTransportKeys::Action::Previous));
    Control(kNext)->setToolTip(TransportTip(d.nextTooltip, "Next", CTransportKeys::Action::Next));
    if (auto* pause = qobject_cast<CTransportButton*>(Control(kPause)))
        pause->SetPictures(Q(d.pauseImages[0]), Q(d.pauseImages[1]), Q(d.pauseImages[2]),
                           Q(d.pauseImages[3]));
    if (auto* c = qobject_cast<CSkinCheckBox*>(Control(kAppend)))
    {
        c->SetCheck(d.appendChecked ? 1 : 0);
        c->setEnabled(d.appendEnabled);
    }
    enable(kPhase, d.leftPhaseInvertEnabled);
    enable(kRecordEq, d.recordEqEnabled);
    enable(kTagEdit, d.tagEditEnabled);
    // Text is set only when it differs, so an unchanged field keeps its cursor and is not
    // repainted on each call.
    auto text = [this](int id, const std::string& s)
    {
        if (auto* e = qobject_cast<QLineEdit*>(Control(id)); e && e->text() != Q(s))
            e->setText(Q(s));
    };
    SyncPlaylist();
    // The playlist status field is shown or hidden by the display value; its text and alarm colour
    // are applied just after.
    Control(1071)->setVisible(d.statusVisible);
    text(1071, d.statusText);
    ShowStatusAlarm(d);
    text(1065, d.currentFormat);
    text(1028, d.position);
    text(1029, d.totalLength);
    text(1030, d.freeTime);
    // The Free field is fitted after its text is set, so the width check measures the new text.
    FitText(*static_cast<QLineEdit*>(Control(1030)));
    text(1049, d.excerptStart);
    text(1050, d.excerptEnd);
    enable(ctl::kExcerpt, d.excerptEnabled);
    // The colour goes through the style sheet because AddField styled the field that way, and a
    // style sheet colour overrides the palette.
    static_cast<QLineEdit*>(Control(1028))
        ->setStyleSheet(
            QStringLiteral(
                "QLineEdit { background: #282828; color: %1; border: 1px solid #0c0c0c; "
                "border-top-color: #050505; border-bottom-color: #4a4a4a; padding: 0 1px; }")
                .arg(ColourName(d.positionColour)));
    // While the user holds the thumb, range and value are left alone, so the thumb is not pulled
    // back under the pointer.
    if (!scroll_->isSliderDown())
    {
        scroll_->setRange(0, d.scrollMax);
        // The page step is a tenth of the range but at least 1: a scrollMax of 5 gives 1, and 1000
        // gives 100.
        scroll_->setPageStep(std::max(1, d.scrollMax / 10));
        scroll_->setValue(d.scrollPos);
    }
    scroll_->setEnabled(d.scrollEnabled);
    rightMeter_->setVisible(d.rightMeterVisible);
    if (formatList_->currentIndex() != controller_->Formats().Selected()) RefreshFormats();
    // A file opened from elsewhere (a second start, the remote) brings its tag along.
    if (shownTagGeneration_ != controller_->TagGeneration()) RefreshTag();
    // The format list can be changed only while stopped.
    formatList_->setEnabled(d.state == CMainController::kStopped);
}

void CMainWindow::FitText(QLineEdit& field)
{
    // A large disk gives thousands of hours of "Free" time: the text shrinks to stay whole.
    QFont f = field.font();
    // Tries 12 down to 8 pixels and keeps the first size whose text fits within the width less 6;
    // when none fits, the loop leaves 8.
    for (int px = 12; px >= 8; --px)
    {
        f.setPixelSize(px);
        if (QFontMetrics(f).horizontalAdvance(field.text()) <= field.width() - 6) break;
    }
    // The font is set only when the size changed, which avoids a relayout on each call.
    if (f.pixelSize() != field.font().pixelSize()) field.setFont(f);
}

void CMainWindow::DisplayWindowsChanged()
{
    RequireGuiThread("CMainWindow::DisplayWindowsChanged");
    // Each window is toggled only when its visibility differs from the controller's flag, so
    // repeated calls change nothing.
    if (displays_->SpectrumVisible() != controller_->IsSpectrumVisible())
        displays_->ToggleSpectrum();
    if (displays_->ScopeVisible() != controller_->IsScopeVisible()) displays_->ToggleScope();
    // "Record EQ" asks for the equalizer window.
    if (equalizer_ && controller_->IsEqualizerWindowVisible() && !equalizer_->isVisible())
        equalizer_->show();
}

QString CMainWindow::MarqueeText() const
{
    QString text = Q(controller_->GetCurrentFile());
    // View 1 (compact) appends artist and title when there is a tag, then the format, each after "
    // -- "; view 0 shows the file name alone.
    if (viewType_ == 1)
    {
        const QString format = Q(controller_->Display().currentFormat);
        if (controller_->HasCurrentTag())
        {
            const CId3Tag& tag = controller_->GetCurrentTag();
            text += QStringLiteral(" -- ") + CId3TagDialog::FromTagBytes(tag.GetArtist()) +
                    QStringLiteral(" -- ") + CId3TagDialog::FromTagBytes(tag.GetTitle());
        }
        text += QStringLiteral(" -- ") + format;
    }
    return text;
}

void CMainWindow::MarqueeTick()
{
    const QString text = MarqueeText();
    QString shown = text;
    // A text longer than kMarqueeLimit scrolls. For kMarqueePause ticks it holds still; after that
    // each tick drops one more leading character, and once the count passes the pause plus the
    // length it starts over. With a pause of 10 and 50 characters, ticks 1–10 show all of it, tick
    // 11 starts at index 1, tick 60 shows nothing, and tick 61 shows all again.
    if (text.size() > kMarqueeLimit)
    {
        ++marqueeCounter_;
        if (marqueeCounter_ - kMarqueePause > text.size()) marqueeCounter_ = 0;
        if (marqueeCounter_ > kMarqueePause) shown = text.mid(marqueeCounter_ - kMarqueePause);
    }
    auto* line = static_cast<QLineEdit*>(Control(1019));
    // Setting the cursor to 0 keeps the field showing its start rather than its end.
    if (line->text() != shown)
    {
        line->setText(shown);
        line->setCursorPosition(0);
    }
}

void CMainWindow::SetViewType(int viewType)
{
    // Any value other than 1 becomes the standard view 0, and the view is written to the settings.
    viewType_ = viewType == 1 ? 1 : 0;
    controller_->Settings().viewType = viewType_;
    // The top-left corner is kept across the size change.
    const QPoint corner = pos();
    setFixedSize(kStandardWidth, viewType_ == 1 ? kCompactHeight : kStandardHeight);
    move(corner);
    if (auto* b = qobject_cast<CSkinButton*>(Control(kCompact)))
        b->setText(viewType_ == 1 ? QStringLiteral("Standard") : QStringLiteral("Compact"));
    // The text the new view shows, from its start; the ticks count afresh.
    marqueeCounter_ = 0;
    auto* line = static_cast<QLineEdit*>(Control(1019));
    line->setText(MarqueeText());
    line->setCursorPosition(0);
}

void CMainWindow::OnCheck(int id, bool ticked)
{
    switch (id)
    {
    case kLog:
        controller_->SetLogDisplay(ticked); // the spectrum follows through DisplayAxesChanged
        break;
    case kLrPlay:
        controller_->SetLrPlay(ticked);
        break;
    case kMono:
        controller_->SetRenderMono(ticked);
        break;
    case kLoop:
        controller_->SetLoop(ticked);
        break;
    case kShuffle:
        controller_->SetShuffle(ticked);
        break;
    case kPhase:
        controller_->SetLeftPhaseInvertBox(ticked);
        break;
    case kAppend:
        // A ticked Append box asks for record mode 2, an unticked one for mode 1.
        controller_->SetRecordMode(ticked ? 2 : 1);
        break;
    case kRecordEq:
        controller_->SetRecordEq(ticked);
        break;
    default:
        break;
    }
    TransportDisplayChanged();
}

void CMainWindow::OnCommand(int id)
{
    // Cases that return skip the refresh at the end. Those that break (tools, excerpt points, and
    // a command RunCommand accepted) refresh the transport display and the tag panel. A command
    // RunCommand refuses refreshes nothing.
    switch (id)
    {
    case kExit:
        DoExit();
        return;
    case kMinimize:
        MinimizeMainWindow();
        return;
    case kRestore:
        ShowMainWindowNormal();
        return;
    case kHelp:
        OpenManual();
        return;
    case kAbout:
        ShowAbout(true);
        return;
    case kCompact:
        SetViewType(viewType_ == 1 ? 0 : 1);
        return;
    case kChange:
        ChangeFile();
        return;
    case ctl::kPlaylist:
        TogglePlaylistWindow();
        return;
    case ctl::kEqualizer:
        ToggleEqualizerWindow();
        return;
    case ctl::kConfig:
        OpenConfigDialog();
        return;
    case ctl::kConvert:
        // The single-file conversion tool starts from the current file.
        RunSingleConvertTool(this, *controller_, this, controller_->GetCurrentFile());
        break;
    case ctl::kBatch:
        // The batch tool gets a call-back that toggles the playlist window.
        RunBatchConvertTool(this, *controller_, this, [this] { TogglePlaylistWindow(); });
        break;
    case ctl::kExtract:
        RunTrackExtractorTool(this, *controller_, this);
        break;
    case kRecMix:
    case kPlayMix:
        ToggleMixer(id);
        return;
    case kSpect:
        // ToggleSpectrum returns the new visibility, which the controller stores; the scope case
        // below does the same.
        controller_->SetSpectrumVisible(displays_->ToggleSpectrum());
        return;
    case kScope:
        controller_->SetScopeVisible(displays_->ToggleScope());
        return;
    case kFormatAdd:
        controller_->AddCurrentFormat();
        RefreshFormats();
        return;
    case kFormatDelete:
        // Deletes the entry selected in the list box, then rebuilds the list from the controller.
        controller_->DeleteFormat(formatList_->currentIndex());
        RefreshFormats();
        return;
    case kFormatNew:
    case kFormatEdit:
        RunFormatDialog(id == kFormatEdit);
        return;
    case kTagEdit:
        RunTagEditor();
        return;
    case kStartPoint:
        controller_->SetExcerptStart();
        break;
    case kEndPoint:
        controller_->SetExcerptEnd();
        break;
    case ctl::kEffect:
        OpenEffectsDialog(this, this, *controller_,
                          [this]
                          {
                              // Opens the equalizer only when it is not already showing, since a
                              // toggle would hide a shown window.
                              if (!equalizer_ || !equalizer_->isVisible()) ToggleEqualizerWindow();
                          });
        break;
    case ctl::kTaper:
        OpenTaperDialog(this, this, *controller_);
        break;
    case ctl::kExcerpt:
        OpenExcerptDialog(this, this, *controller_);
        break;
    case kNormalMenu:
    case kIconMenu:
        ShowPopupMenu(QCursor::pos(), id == kIconMenu);
        return;
    default:
        // Any id without its own case goes to the controller; false means it was not taken, and
        // nothing is refreshed.
        if (!controller_->RunCommand(id)) return;
        break;
    }
    TransportDisplayChanged();
    RefreshTag();
}

QString CMainWindow::ManualPath()
{
    // Installed beside the program (share/doc, then the manual page), else the build's sources.
    const QString bin = QCoreApplication::applicationDirPath();
    QStringList candidates{bin + QStringLiteral("/../share/doc/tessaro/README.md"),
                           bin + QStringLiteral("/../share/man/man1/tessaro.1")};
#ifdef TESSARO_SOURCE_DIR
    candidates << QStringLiteral(TESSARO_SOURCE_DIR "/README.md");
#endif
    for (const QString& path : candidates)
        if (QFileInfo(path).isFile()) return QFileInfo(path).canonicalFilePath();
    return {};
}

void CMainWindow::OpenManual()
{
    const QString path = ManualPath();
    if (path.isEmpty())
    {
        MessageBox(kNoManual, "Tessaro");
        return;
    }
    // When no viewer opens it, the message names the path so the user can open it by hand.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        MessageBox(kNoViewer + path.toStdString(), "Tessaro");
}

void CMainWindow::RunFormatDialog(bool edit)
{
    CFormatList& formats = controller_->Formats();
    const int index = formatList_->currentIndex();
    const bool selected = index >= 0 && index < formats.Count();
    // Edit needs a valid selection; without one nothing happens.
    if (edit && !selected) return;
    // A full list refuses "New..." before the dialog opens; the controller says why.
    if (!edit && formats.Count() >= CFormatList::kMaxFormats)
    {
        // NewFormat with a default format lets the controller refuse it and report the full list.
        controller_->NewFormat(CAudioFormat());
        return;
    }
    CRecordingFormatDialog dialog(this, this);
    if (selected) dialog.Load(formats.At(index));
    // The flag brackets the dialog's nested event loop, so the controller knows a modal tool is
    // open meanwhile; the tag editor does the same.
    controller_->SetModalToolOpen(true);
    const bool ok = dialog.exec() == QDialog::Accepted;
    controller_->SetModalToolOpen(false);
    if (!ok) return;
    const auto& v = dialog.GetValues();
    CAudioFormat format =
        CFormatList::FromDialog(v.encodeType, v.kbps, v.bits, v.channels, v.quality, v.sampleRate);
    // Edit replaces the selected entry; New hands a new one to the controller. The list is rebuilt
    // either way.
    if (edit)
        controller_->EditFormat(index, format);
    else
        controller_->NewFormat(format);
    RefreshFormats();
}

void CMainWindow::RunTagEditor()
{
    CId3TagDialog dialog(this, this);
    dialog.Load(controller_->GetCurrentTag());
    controller_->SetModalToolOpen(true);
    const bool ok = dialog.exec() == QDialog::Accepted;
    controller_->SetModalToolOpen(false);
    if (ok) controller_->SaveCurrentTag(dialog.Tag());
    // The panel is refreshed on cancel too.
    RefreshTag();
}

// Lets callers outside this window run a command through the same switch as a button click.
void CMainWindow::RunMenuCommand(int id)
{
    OnCommand(id);
}

void CMainWindow::TogglePlaylistWindow()
{
    // Made on first use: its placement is restored and its keys installed just once. Commands it
    // cannot handle itself come back to OnCommand.
    if (!playlist_)
    {
        playlist_ = std::make_unique<CPlaylistWindow>(*controller_);
        playlist_->RestorePlacement();
        playlist_->onForeignCommand = [this](int id) { OnCommand(id); };
        InstallPlaylistKeys();
    }
    if (playlist_->IsVisible())
        playlist_->Hide();
    else
        playlist_->Show();
}

void CMainWindow::ToggleEqualizerWindow()
{
    // Makes the window if needed; a new window takes the controller's visibility flag, which the
    // next line then flips.
    OpenEqualizerWindow();
    if (!equalizer_) return;
    equalizer_->setVisible(!equalizer_->isVisible());
    if (equalizer_->isVisible()) equalizer_->raise();
}

void CMainWindow::OpenEqualizerWindow()
{
    CEqualizerUnit* unit = controller_->Equalizer();
    // Without an equalizer unit there is no window; a window already made is not made again.
    if (!unit || equalizer_) return;
    equalizer_ = std::make_unique<CEqualizerWindow>(*unit);
    // The unit reaches the window through the controller's queue when it is called on a worker.
    controller_->SetEqualizerView(equalizer_.get());
    // The controller's flag follows the window, also when its own close button hides it.
    connect(equalizer_.get(), &CEqualizerWindow::VisibilityChanged, this,
            [this](bool shown) { controller_->SetEqualizerWindowVisible(shown); });
    const AppSettings& s = controller_->Settings();
    equalizer_->RestoreLastProfile(s.lastEqProfile);
    const auto saved = SavedRect(s.placements[static_cast<size_t>(AppWindow::Equalizer)]);
    // With no usable saved place, the window goes to (0, 400).
    equalizer_->PlaceAt(saved ? saved->topLeft() : QPoint(0, 400));
    equalizer_->setVisible(controller_->IsEqualizerWindowVisible());
}

void CMainWindow::SaveEqualizerWindow()
{
    if (!equalizer_) return;
    AppSettings& s = controller_->Settings();
    // The window exists only with a unit, so Equalizer() is not null here.
    s.lastEqProfile = controller_->Equalizer()->GetSelectedProfileName();
    s.placements[static_cast<size_t>(AppWindow::Equalizer)] =
        PlacementOf(equalizer_->frameGeometry(), equalizer_->isVisible());
    controller_->SetEqualizerWindowVisible(equalizer_->isVisible());
}

// Queued, so the command runs after the current event (a menu, say) has finished. Display-window
// command ids become the main window's own actions. Toggling log flips the box and then calls
// OnCheck as a click would. The second argument is unused.
void CMainWindow::PostCommand(int id, long)
{
    QMetaObject::invokeMethod(
        this,
        [this, id]
        {
            switch (id)
            {
            case CDisplayWindows::kCmdToggleSpectrum:
                OnCommand(kSpect);
                break;
            case CDisplayWindows::kCmdToggleScope:
                OnCommand(kScope);
                break;
            case CDisplayWindows::kCmdToggleLog:
                if (auto* c = qobject_cast<CSkinCheckBox*>(Control(kLog)))
                {
                    c->SetCheck(c->GetCheck() ? 0 : 1);
                    OnCheck(kLog, c->GetCheck() != 0);
                }
                break;
            case CDisplayWindows::kCmdExit:
                DoExit();
                break;
            default:
                OnCommand(id);
                break;
            }
        },
        Qt::QueuedConnection);
}

void CMainWindow::ChangeFile()
{
    // Playback or recording stops before the dialog opens.
    if (controller_->GetState() != CMainController::kStopped) controller_->OnStop();
    QFileDialog dialog(this, QStringLiteral("Current File"));
    dialog.setNameFilters(
        {QStringLiteral("Sound Files (WAVE/MP3) (*.wav *.mp3)"),
         QStringLiteral("Lossless and Ogg Files (FLAC/Vorbis/Opus) (*.flac *.ogg *.oga *.opus)"),
         QStringLiteral("All Files (*)")});
    // AnyFile with open mode lets a file that does not exist yet be named, such as a new recording
    // target.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setOption(QFileDialog::ReadOnly, false);
    const QString current = Q(controller_->GetCurrentFile());
    if (!current.isEmpty()) dialog.selectFile(current);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        controller_->ChangeFile(dialog.selectedFiles().first().toStdString());
    // The tag and display are refreshed whether or not a file was chosen.
    RefreshTag();
    TransportDisplayChanged();
}

void CMainWindow::ShowPopupMenu(QPoint at, bool iconified)
{
    QMenu menu(this);
    FillPopupMenu(menu, iconified);
    menu.exec(at);
}

void CMainWindow::FillPopupMenu(QMenu& menu, bool iconified)
{
    const TransportDisplay& d = controller_->Display();
    // Posted, so that the menu has closed before a command opens a dialog or leaves.
    auto add = [this, &menu](const char* text, int id)
    { menu.addAction(QString::fromUtf8(text), this, [this, id] { PostCommand(id, 0); }); };
    add("Stop", kStop);
    add("Play", kPlay);
    add("Pause", kPause);
    add("Replay List", kReplay);
    menu.addSeparator();
    // Next and Prev appear only while Next is enabled; Prev never appears without Next.
    if (d.nextEnabled)
    {
        add("Next ->", kNext);
        if (d.prevEnabled) add("<- Prev", kPrev);
        menu.addSeparator();
    }
    add("About...", kAbout);
    // An iconified window offers Restore in place of Minimize.
    if (iconified)
        add("Restore", kRestore);
    else
        add("Minimize", kMinimize);
    add("Exit", kExit);
}

QWidget* CMainWindow::ShowAbout(bool modal)
{
    auto* box = new CAboutBox(this, controller_->GetCpuSpeedFigure());
    // The box deletes itself on close; the modeless box is returned so the caller can reach it
    // meanwhile.
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (modal)
    {
        box->exec();
        return nullptr;
    }
    box->show();
    return box;
}

void CMainWindow::ShowMainWindow()
{
    RequireGuiThread("CMainWindow::ShowMainWindow");
    showNormal();
    raise();
    activateWindow();
}

void CMainWindow::HideAllWindows()
{
    RequireGuiThread("CMainWindow::HideAllWindows");
    hide();
    if (playlist_ && playlist_->IsVisible()) playlist_->Hide();
    if (displays_->SpectrumVisible()) displays_->Spectrum().hide();
    if (displays_->ScopeVisible()) displays_->Scope().hide();
}

void CMainWindow::ShowMainWindowNormal()
{
    showNormal();
    raise();
}

void CMainWindow::MinimizeMainWindow()
{
    showMinimized();
}

void CMainWindow::RunConversionDialog(const std::string& file)
{
    RunSingleConvertTool(this, *controller_, this, file);
}

void CMainWindow::ErrorDialog(const std::string& message, const std::string& caption, int seconds)
{
    RequireGuiThread("CMainWindow::ErrorDialog");
    // While the main window is hidden, the dialog has no parent and stands on its own.
    auto* dialog = new CErrorDialog(isVisible() ? this : nullptr, Q(message), Q(caption), seconds);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    lastError_ = dialog; // goes null by itself when the dialog closes
    // modelessErrors_ chooses between showing the dialog and running it modally.
    if (modelessErrors_)
        dialog->show();
    else
        dialog->exec();
}

void CMainWindow::MessageBox(const std::string& text, const std::string& caption)
{
    RequireGuiThread("CMainWindow::MessageBox");
    QString t = Q(text);
    // Messages may carry "\r\n" breaks, which become "\n" before showing; AskYesNo does the same.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox::warning(this, Q(caption), t);
}

bool CMainWindow::AskYesNo(const std::string& text, const std::string& caption)
{
    RequireGuiThread("CMainWindow::AskYesNo");
    QString t = Q(text);
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return QMessageBox::question(this, Q(caption), t) == QMessageBox::Yes;
}

void CMainWindow::DoExit()
{
    // The controller's exit is the one way out: SaveWindows, stop, settings, engines, display
    // thread, then ExitRequested.
    if (!exited_) controller_->Exit();
}

void CMainWindow::ExitRequested()
{
    RequireGuiThread("CMainWindow::ExitRequested");
    // exited_ is set first, so the wake-up, changeEvent and DoExit stop acting from here on.
    exited_ = true;
    timer1_->stop();
    timer2_->stop();
    if (tray_) tray_->hide();
    displays_->Spectrum().hide();
    displays_->Scope().hide();
    if (equalizer_) equalizer_->hide();
    hide();
    // Exited is emitted only after every window is hidden.
    emit Exited();
}

void CMainWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Only the background is painted here; each control draws itself over it.
    p.drawImage(QPoint(0, 0), background_);
}

void CMainWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !timersWanted_ || exited_) return;
    // Nothing of the window is seen while it is an icon: its timers rest until it is restored,
    // which brings every text up to date at once.
    if (isMinimized())
    {
        timer1_->stop();
        timer2_->stop();
    }
    else if (!timer1_->isActive())
    {
        controller_->Tick();
        MarqueeTick();
        timer1_->start();
        timer2_->start();
    }
}

void CMainWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Rebuilt when the device pixel ratio changes, for instance after a move to a screen of
    // another scale.
    if (!qFuzzyCompare(background_.devicePixelRatio(), devicePixelRatioF())) RebuildBackground();
}

void CMainWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    // Nothing moves yet: a tap (press and release in place) must leave the window where it is.
    // The move starts once the pointer has travelled with the button held.
    pressPending_ = true;
    dragStart_ = event->globalPosition().toPoint();
    // Moves are measured from the press point and the frame's position at the press.
    dragRect_ = frameGeometry();
}

void CMainWindow::mouseMoveEvent(QMouseEvent* event)
{
    // The button was released without a release event reaching here, so a pending press is
    // dropped.
    if (!(event->buttons() & Qt::LeftButton))
    {
        pressPending_ = false;
        return;
    }
    const QPoint travelled = event->globalPosition().toPoint() - dragStart_;
    // The move begins only after the pointer has travelled Qt's start-drag distance with the
    // button held.
    if (pressPending_ && travelled.manhattanLength() >= QApplication::startDragDistance())
    {
        pressPending_ = false;
        // A window manager that moves windows itself does it best (Wayland allows nothing else).
        if (windowHandle() && windowHandle()->startSystemMove()) return;
        dragging_ = true;
        // The grab keeps move events coming while the pointer runs ahead of the window.
        grabMouse();
    }
    if (dragging_) move(dragRect_.topLeft() + travelled);
}

void CMainWindow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    pressPending_ = false;
    // Only a move this window runs itself needs its grab released; a system move or a tap ends
    // here.
    if (!dragging_) return;
    dragging_ = false;
    releaseMouse();
}

void CMainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // Only drags that carry URLs are accepted; what they point to is checked on drop.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CMainWindow::dropEvent(QDropEvent* event)
{
    QStringList paths;
    // Non-local URLs are dropped; when none is local, the drop is refused.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    if (paths.isEmpty()) return;
    event->acceptProposedAction();
    DropPaths(paths);
}

void CMainWindow::DropPaths(const QStringList& paths)
{
    // Folders give their audio files; a playlist is loaded, and audio files are played as
    // dropped files are (the first now, the rest as the list).
    std::vector<std::string> playlists;
    const std::vector<std::string> files = CPlaylistWindow::ExpandDropped(paths, &playlists);
    // Only the first playlist dropped is loaded.
    if (!playlists.empty()) controller_->LoadPlaylist(playlists.front());
    if (!files.empty()) controller_->DropFiles(files);
    if (playlist_) playlist_->Refresh();
    ApplyFlags();
    TransportDisplayChanged();
    RefreshTag();
}

void CMainWindow::contextMenuEvent(QContextMenuEvent* event)
{
    // The same menu as the tray's, at the pointer.
    ShowPopupMenu(event->globalPos(), isMinimized());
}

void CMainWindow::closeEvent(QCloseEvent* event)
{
    // Closing the window, by the window manager for instance, runs the same exit as the "X"
    // button.
    DoExit();
    event->accept();
}
