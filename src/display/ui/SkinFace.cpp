/*
 * Builds the dark-look controls on a host widget and runs one job at a time for it. The Add
 * functions create children of the host at Scaled dialog-unit rectangles and Register them under
 * ids in controls_, naming fields after the last caption noted. PaintFace caches the brushed
 * background with its panels in background_ and rebuilds it when the host's size or pixel ratio
 * changes or a panel is added; skinned buttons and check boxes point at that image to paint their
 * corners. StartJob hands work to the CJobRunner, whose finished signal clears running_ and then
 * calls done and JobEnded on the GUI thread.
 */
#include "display/ui/SkinFace.h"

#include "display/ui/FolderDialog.h"
#include "display/ui/SkinButton.h"
#include "display/ui/SkinCheckBox.h"
#include "display/ui/SkinPictures.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSlider>

#include <algorithm>

namespace
{
// The filter ChooseFile uses when the caller passes none; each ";;" separates one choice in the
// dialog.
constexpr const char* kSoundFilter =
    "Sound Files (WAVE/MP3) (*.wav *.mp3);;Lossless and Ogg Files (FLAC/Vorbis/Opus) (*.flac "
    "*.ogg *.oga *.opus);;All Files (*.*) (*)";

// Typed fields show the status green; fields that only show a value sit a shade deeper.
const char* const kFieldStyle =
    "QLineEdit, QPlainTextEdit { background: #282828; color: #00ff00; border: 1px solid #0c0c0c; "
    "border-top-color: #050505; border-bottom-color: #4a4a4a; padding: 0 2px; "
    "selection-background-color: #3c6a3c; }"
    "QLineEdit:focus:!read-only { border: 1px solid #7fbf7f; }"
    "QLineEdit:read-only, QPlainTextEdit[readOnly=\"true\"] { background: #1e1e1e; }"
    "QLineEdit:disabled, QPlainTextEdit:disabled { background: #303133; color: #6a7a6a; "
    "border-color: #3a3a3a; }";

const char* const kComboStyle =
    "QComboBox { background: #282828; color: #00ff00; border: 1px solid #0c0c0c; "
    "padding: 0 4px; }"
    "QComboBox:focus { border: 1px solid #7fbf7f; }"
    "QComboBox:disabled { background: #303133; color: #6a7a6a; border-color: #3a3a3a; }"
    "QComboBox::drop-down { width: 14px; border-left: 1px solid #0c0c0c; background: #3a3a3a; }"
    "QComboBox QAbstractItemView { background: #282828; color: #00ff00; "
    "selection-background-color: #3c5a3c; border: 1px solid #0c0c0c; }";

const char* const kProgressStyle =
    "QProgressBar { background: #1e1e1e; border: 1px solid #0a0a0a; border-bottom-color: "
    "#4a4a4a; color: #d8dce2; text-align: center; }"
    "QProgressBar::chunk { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #3cff3c, "
    "stop:1 #00a000); }"
    "QProgressBar:disabled { background: #303030; }";

const char* const kSliderStyle =
    "QSlider::groove:horizontal { background: #181818; height: 4px; border: 1px solid #0a0a0a; "
    "border-bottom-color: #555; }"
    "QSlider::handle:horizontal { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 "
    "#c8ccd2, stop:1 #70757c); width: 9px; margin: -6px 0; border-radius: 2px; }"
    "QSlider::handle:horizontal:disabled { background: #555; }";

const char* const kLabelStyle = "color: #d8dce2; background: transparent;";

// A drop-down list with its arrow drawn over the styled button (the style sheet that gives the
// dark look leaves the button empty).
class CArrowComboBox : public QComboBox
{
public:
    using QComboBox::QComboBox;

protected:
    // The arrow is drawn after the styled paint, centred 7.5 pixels from the right edge inside the
    // 14-pixel drop-down: a triangle 7 pixels wide and 4 high, dimmed when the box is disabled.
    void paintEvent(QPaintEvent* event) override
    {
        QComboBox::paintEvent(event);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c(width() - 7.5, height() / 2.0);
        const QPointF arrow[] = {
            {c.x() - 3.5, c.y() - 1.5}, {c.x() + 3.5, c.y() - 1.5}, {c.x(), c.y() + 2.5}};
        p.setPen(Qt::NoPen);
        p.setBrush(isEnabled() ? QColor(200, 204, 210) : QColor(90, 92, 96));
        p.drawPolygon(arrow, 3);
    }
};
} // namespace

CSkinFace::CSkinFace(QWidget* host) : host_(host), runner_(new CJobRunner(host))
{
    host_->setFont(Font());
    host_->setAttribute(Qt::WA_OpaquePaintEvent);
    // Ends the job in a fixed order: running_ is cleared first and done_ is moved out before it is
    // called, so done or JobEnded may start the next job without that job's callback being wiped.
    QObject::connect(runner_, &CJobRunner::finished, host_,
                     [this](int rc)
                     {
                         running_ = false;
                         auto done = std::move(done_);
                         // A moved-from std::function is left in an unspecified state, so it is
                         // emptied explicitly.
                         done_ = nullptr;
                         if (done) done(rc);
                         JobEnded();
                     });
}

CSkinFace::~CSkinFace()
{
    // Stops any job before the face's members go away.
    EndJob();
}

QRect CSkinFace::Scaled(int x, int y, int w, int h)
{
    // Rounds half up for non-negative units: 7 units give 10.5 + 0.5 = 11 pixels, and 3 units give
    // 5.
    auto px = [](int du) { return static_cast<int>(du * kPixelsPerUnit + 0.5); };
    return QRect(px(x), px(y), px(w), px(h));
}

QFont CSkinFace::Font(int pixels)
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(pixels);
    return f;
}

QString CSkinFace::Plain(const std::string& text)
{
    QString s = QString::fromStdString(text);
    // Only "\r\n" pairs are changed; a lone "\r" stays as it is.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return s;
}

std::string CSkinFace::WithSeparator(std::string folder)
{
    // Only '/' counts as a separator: "a/b" becomes "a/b/", and "a/b/" stays unchanged.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

QLineEdit* CSkinFace::Edit(int id) const
{
    // Each typed accessor returns nullptr both for an unknown id and for a control of another
    // kind.
    return qobject_cast<QLineEdit*>(Control(id));
}
QPlainTextEdit* CSkinFace::TextBox(int id) const
{
    return qobject_cast<QPlainTextEdit*>(Control(id));
}
CSkinButton* CSkinFace::Button(int id) const
{
    return qobject_cast<CSkinButton*>(Control(id));
}
CSkinCheckBox* CSkinFace::Check(int id) const
{
    return qobject_cast<CSkinCheckBox*>(Control(id));
}
QProgressBar* CSkinFace::Progress(int id) const
{
    return qobject_cast<QProgressBar*>(Control(id));
}
QSlider* CSkinFace::Slider(int id) const
{
    return qobject_cast<QSlider*>(Control(id));
}

void CSkinFace::Register(int id, QWidget* w)
{
    // For example, id 12 gets the object name "c12"; registering the same id again replaces the
    // earlier widget in the map.
    w->setObjectName(QStringLiteral("c%1").arg(id));
    controls_[id] = w;
    // A label can be found by its id but neither takes nor clears the pending caption, so that
    // caption still names the next control.
    if (qobject_cast<QLabel*>(w)) return;
    // A field, list or slider is read out by the caption placed just before it (its label, or
    // the panel it sits in); a button says its own text.
    if (w->accessibleName().isEmpty() && !qobject_cast<QAbstractButton*>(w) &&
        !pendingCaption_.isEmpty())
        w->setAccessibleName(pendingCaption_);
    // The caption is cleared for every control other than a label, even one that kept its own
    // name, so a caption names only the control that follows it.
    pendingCaption_.clear();
}

void CSkinFace::NoteCaption(const QString& text)
{
    QString caption = text.simplified();
    // For example, "  File   name::" becomes "File name"; text that ends up empty leaves the
    // earlier caption pending.
    while (caption.endsWith(QLatin1Char(':')))
        caption.chop(1);
    if (!caption.isEmpty()) pendingCaption_ = caption;
}

void CSkinFace::AddPanel(int x, int y, int w, int h, const QString& caption)
{
    const QRect r = Scaled(x, y, w, h);
    panels_.append(QRectF(r));
    // Emptying the cached picture makes PaintFace rebuild it with the new panel included.
    background_ = QImage(); // the next paint engraves it
    if (caption.isEmpty()) return;
    NoteCaption(caption);
    auto* l = new QLabel(caption, host_);
    QFont f = Font();
    f.setBold(true);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: #e8c060; background: transparent;"));
    l->adjustSize();
    // The caption sits just inside the panel's top-left corner, and mouse events pass through it
    // to whatever lies beneath.
    l->move(r.left() + 6, r.top() + 3);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QLabel* CSkinFace::AddLabel(const QString& text, int x, int y, int w, int h, int id)
{
    NoteCaption(text);
    auto* l = new QLabel(text, host_);
    l->setFont(Font());
    l->setStyleSheet(QString::fromLatin1(kLabelStyle));
    QRect r = Scaled(x, y, w, h);
    // The rectangle only grows to the text's size hint and never shrinks.
    r.setWidth(std::max(r.width(), l->sizeHint().width()));
    r.setHeight(std::max(r.height(), l->sizeHint().height()));
    l->setGeometry(r);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Id 0 leaves the label unregistered, so Control(0) does not find it.
    if (id) Register(id, l);
    return l;
}

QLabel* CSkinFace::AddNote(const QString& text, int x, int y, int w, int h)
{
    // A note neither records a caption nor is registered, so it cannot be found by id and does not
    // name a later field.
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    auto* l = new QLabel(shown, host_);
    l->setFont(Font());
    l->setStyleSheet(QString::fromLatin1(kLabelStyle));
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setGeometry(Scaled(x, y, w, h));
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

QComboBox* CSkinFace::AddCombo(int id, int x, int y, int w, int h, const QStringList& items)
{
    auto* c = new CArrowComboBox(host_);
    c->setFont(Font());
    c->addItems(items);
    c->setGeometry(Scaled(x, y, w, h));
    c->setStyleSheet(QString::fromLatin1(kComboStyle));
    // Long lists open as a scrolling list of a dozen rows instead of a screen-high menu.
    c->setView(new QListView(c));
    c->setMaxVisibleItems(12);
    Register(id, c);
    return c;
}

QLineEdit* CSkinFace::AddEdit(int id, int x, int y, int w, int h, int maxLength)
{
    auto* e = new QLineEdit(host_);
    e->setFont(Font(12));
    e->setGeometry(Scaled(x, y, w, h));
    e->setMaxLength(maxLength);
    e->setStyleSheet(QString::fromLatin1(kFieldStyle));
    Register(id, e);
    return e;
}

QLineEdit* CSkinFace::AddEdit(int id, int x, int y, int w, int h)
{
    // 32767 is the same limit QLineEdit uses by default.
    return AddEdit(id, x, y, w, h, 32767);
}

QLineEdit* CSkinFace::AddField(int id, int x, int y, int w, int h)
{
    QLineEdit* e = AddEdit(id, x, y, w, h);
    // Being read-only selects the style sheet's deeper read-only background.
    e->setReadOnly(true);
    return e;
}

QPlainTextEdit* CSkinFace::AddTextBox(int id, int x, int y, int w, int h)
{
    auto* e = new QPlainTextEdit(host_);
    e->setReadOnly(true);
    e->setGeometry(Scaled(x, y, w, h));
    e->setFont(Font(12));
    e->setStyleSheet(QString::fromLatin1(kFieldStyle));
    Register(id, e);
    return e;
}

CSkinButton* CSkinFace::AddButton(int id, const QString& text, int x, int y, int w, int h,
                                  int style)
{
    auto* b =
        new CSkinButton(host_, id, text, QColor(CSkinPictures::kDialogFace), &background_, style);
    b->setFont(Font());
    b->setGeometry(Scaled(x, y, w, h));
    Register(id, b);
    return b;
}

CSkinCheckBox* CSkinFace::AddCheck(int id, const QString& text, int x, int y, int w, int h,
                                   int style)
{
    auto* c =
        new CSkinCheckBox(host_, id, text, QColor(CSkinPictures::kDialogFace), &background_, style);
    c->setFont(Font());
    // The caption follows the box: the widget is as wide as both need, not the whole row.
    QRect r = Scaled(x, y, w, h);
    // Only the width changes; the height stays the scaled one.
    r.setWidth(c->sizeHint().width());
    c->setGeometry(r);
    Register(id, c);
    return c;
}

QProgressBar* CSkinFace::AddProgress(int id, int x, int y, int w, int h, int maximum)
{
    auto* p = new QProgressBar(host_);
    p->setGeometry(Scaled(x, y, w, h));
    // The default maximum equals CJobRunner::kProgressRange, so a bar left at that default shows
    // the job's thousandths unchanged.
    p->setRange(0, maximum);
    p->setValue(0);
    p->setTextVisible(false);
    p->setStyleSheet(QString::fromLatin1(kProgressStyle));
    Register(id, p);
    return p;
}

QSlider* CSkinFace::AddSlider(int id, int x, int y, int w, int h, int low, int high, int value)
{
    auto* s = new QSlider(Qt::Horizontal, host_);
    s->setGeometry(Scaled(x, y, w, h));
    s->setRange(low, high);
    s->setValue(value);
    // The page step is a tenth of the range and at least 1: a range of 0 to 100 gives 10, and 0 to
    // 5 gives 1.
    s->setPageStep(std::max(1, (high - low) / 10));
    s->setStyleSheet(QString::fromLatin1(kSliderStyle));
    Register(id, s);
    return s;
}

bool CSkinFace::ChooseFormat(CAudioFormat& format)
{
    // Without a hook this returns false, as if the chooser had been cancelled.
    return hooks_.chooseFormat && hooks_.chooseFormat(host_, format);
}

std::optional<std::string> CSkinFace::ChooseFolder(const std::string& start)
{
    if (hooks_.chooseFolder) return hooks_.chooseFolder(host_, start);
    return CFolderDialog::Choose(host_, start);
}

std::optional<std::string> CSkinFace::ChooseFile(const std::string& start, bool save,
                                                 const QString& filter)
{
    // A hook receives no filter, so it answers for every kind of file.
    if (hooks_.chooseFile) return hooks_.chooseFile(host_, start, save);
    QFileDialog dialog(host_, save ? QStringLiteral("Save As") : QStringLiteral("Open"),
                       QString::fromStdString(start),
                       filter.isEmpty() ? QString::fromUtf8(kSoundFilter) : filter);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // Qt adds this suffix only when the typed name has none.
    dialog.setDefaultSuffix(QStringLiteral("wav"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first().toStdString();
}

void CSkinFace::PaintFace()
{
    const qreal dpr = host_->devicePixelRatioF();
    // Sizes are compared in device pixels: a 300 by 200 host at ratio 1.5 needs a 450 by 300
    // picture, so moving to a screen with another ratio also rebuilds it.
    if (background_.isNull() || background_.size() != host_->size() * dpr)
    {
        // With an empty host nothing is drawn and the cache is left as it was.
        if (host_->size().isEmpty()) return;
        background_ = CSkinPictures::WindowBackground(host_->size(), dpr, panels_);
        // The skinned buttons and boxes copy their corners from the picture just made.
        for (QWidget* w : controls_)
            if (qobject_cast<CSkinButton*>(w) || qobject_cast<CSkinCheckBox*>(w)) w->update();
    }
    QPainter p(host_);
    p.drawImage(QPoint(0, 0), background_);
}

bool CSkinFace::StartJob(Work work, std::function<void(int rc)> done, QProgressBar* bar)
{
    // runner_ is null after EndJob, so no job can start once the face has been ended.
    if (running_ || !runner_) return false;
    if (bar)
    {
        // The bar is reset and connected before Start, so no early report from the job is lost.
        bar->setValue(0);
        // The job reports in thousandths; the bar has its own range.
        QObject::connect(runner_, &CJobRunner::progressChanged, bar,
                         [bar](int permille)
                         {
                             // The product is taken in long long so a large bar maximum cannot
                             // overflow int; the result is permille × maximum / kProgressRange.
                             bar->setValue(static_cast<int>(static_cast<long long>(permille) *
                                                            bar->maximum() /
                                                            CJobRunner::kProgressRange));
                         });
        // After the job, every connection from the runner to this bar is dropped, this one
        // included, so a later job does not move the bar; because the bar is the context, the
        // connections also go if the bar is destroyed.
        QObject::connect(runner_, &CJobRunner::finished, bar,
                         [this, bar] { QObject::disconnect(runner_, nullptr, bar, nullptr); });
    }
    done_ = std::move(done);
    // Adapts Work to the runner's call by passing it the runner's callbacks.
    if (!runner_->Start([work = std::move(work)](CJobRunner& job)
                        { return work(job.Callbacks()); }))
    {
        // A failed start is rolled back: no callback stays stored and the bar is no longer
        // connected.
        done_ = nullptr;
        if (bar) QObject::disconnect(runner_, nullptr, bar, nullptr);
        return false;
    }
    running_ = true;
    return true;
}

void CSkinFace::CancelJob()
{
    // Without a running job this does nothing, and the same holds for WaitForJob.
    if (running_) runner_->Cancel();
}

void CSkinFace::WaitForJob()
{
    if (running_) runner_->Wait();
}

void CSkinFace::EndJob()
{
    delete runner_; // cancels and joins; nothing is delivered after that
    runner_ = nullptr;
    // With runner_ gone, the finished handler can never run for the ended job, so its state is
    // reset here instead.
    running_ = false;
    done_ = nullptr;
}
