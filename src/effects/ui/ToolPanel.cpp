/*
 * Implements the panel on which the file tools place their controls. Coordinates in dialog units
 * are scaled to pixels, and each control is registered under its id and object name and styled to
 * the dark skin. A cached background image is painted under everything. It is rebuilt on resize or
 * when the device pixel ratio changes. One CJobRunner carries a single job at a time: StartJob
 * stores the completion callback and wraps the work with callbacks that forward to the runner. The
 * runner's finished signal clears the running flag and calls the stored callback once.
 */
#include "effects/ui/ToolPanel.h"

#include "display/ui/JobRunner.h"
#include "display/ui/SkinButton.h"
#include "display/ui/SkinCheckBox.h"
#include "display/ui/SkinPictures.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QResizeEvent>
#include <QSlider>

namespace
{
QFont DialogFont(int pixels = 11)
{
    // The size is set in pixels, to match the pixel geometry that Scaled produces.
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(pixels);
    return f;
}

const char* const kEditStyle =
    "QLineEdit { background: #282828; color: #e8e8e8; border: 1px solid #0c0c0c; "
    "border-top-color: #050505; border-bottom-color: #4a4a4a; padding: 0 2px; "
    "selection-background-color: #5a6c84; }"
    "QLineEdit:read-only { color: #00ff00; }"
    "QLineEdit:disabled { color: #707070; background: #303030; }";

const char* const kProgressStyle =
    "QProgressBar { background: #282828; border: 1px solid #0c0c0c; border-bottom-color: "
    "#4a4a4a; color: #d8dce2; text-align: center; }"
    "QProgressBar::chunk { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #7ee07e, "
    "stop:1 #2f9a2f); }"
    "QProgressBar:disabled { background: #303030; }";

const char* const kSliderStyle =
    "QSlider::groove:horizontal { background: #181818; height: 4px; border: 1px solid #0a0a0a; "
    "border-bottom-color: #555; }"
    "QSlider::handle:horizontal { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 "
    "#c8ccd2, stop:1 #70757c); width: 9px; margin: -6px 0; border-radius: 2px; }"
    "QSlider::handle:horizontal:disabled { background: #555; }";
} // namespace

QString PlainText(const std::string& text)
{
    QString s = QString::fromStdString(text);
    // Only CRLF pairs become LF; a lone CR is left as it is.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return s;
}

CToolPanel::CToolPanel(QWidget* parent, IMessageSink* sink)
    : QWidget(parent), sink_(sink), runner_(new CJobRunner(this))
{
    setFont(DialogFont());
    // paintEvent covers the whole widget with the background image, so Qt need not erase it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    runner_->SetMessageTarget(sink);
    connect(runner_, &CJobRunner::progressChanged, this, &CToolPanel::JobProgress);
    connect(runner_, &CJobRunner::statusChanged, this, &CToolPanel::JobStatus);
    connect(runner_, &CJobRunner::logAdded, this, &CToolPanel::JobLog);
    connect(runner_, &CJobRunner::finished, this,
            [this](int rc)
            {
                running_ = false;
                // running_ is cleared and done_ is emptied before the call. A done that starts a
                // new job can then store its own callback without it being wiped afterwards.
                auto done = std::move(done_);
                done_ = nullptr;
                if (done) done(rc);
            });
}

void CToolPanel::SetSink(IMessageSink* sink)
{
    sink_ = sink;
    runner_->SetMessageTarget(sink);
}

CToolPanel::~CToolPanel() = default;

QRect CToolPanel::Scaled(int x, int y, int w, int h)
{
    // Rounds halves up: at 1.5 px per unit, 7 units give 10.5 + 0.5, so 11 px, and 8 units give 12
    // px.
    auto px = [](int du) { return static_cast<int>(du * kPixelsPerUnit + 0.5); };
    return QRect(px(x), px(y), px(w), px(h));
}

QWidget* CToolPanel::Control(int id) const
{
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

void CToolPanel::Register(int id, QWidget* w)
{
    // The object name c<id>, such as c1014, lets findChild locate a control by its id.
    w->setObjectName(QStringLiteral("c%1").arg(id));
    // A later control with the same id replaces the earlier one in the map; the earlier widget
    // stays on the panel.
    controls_[id] = w;
}

CSkinButton* CToolPanel::AddButton(int id, const char* text, int x, int y, int w, int h, int style)
{
    // The button receives the address of background_, which stays the same when RebuildBackground
    // assigns a new image.
    auto* b = new CSkinButton(this, id, QString::fromUtf8(text), QColor(CSkinPictures::kDialogFace),
                              &background_, style);
    b->setGeometry(Scaled(x, y, w, h));
    b->setFont(DialogFont());
    Register(id, b);
    return b;
}

CSkinCheckBox* CToolPanel::AddCheck(int id, const char* text, int x, int y, int w, int h, int style)
{
    auto* c = new CSkinCheckBox(this, id, QString::fromUtf8(text),
                                QColor(CSkinPictures::kDialogFace), &background_, style);
    c->setFont(DialogFont());
    QRect r = Scaled(x, y, w, h);
    // The caption is centred in the box: a box as wide as its caption reads left-aligned.
    r.setWidth(std::min(r.width(), c->sizeHint().width()));
    c->setGeometry(r);
    Register(id, c);
    return c;
}

QLineEdit* CToolPanel::AddEdit(int id, int x, int y, int w, int h, bool readOnly)
{
    auto* e = new QLineEdit(this);
    e->setGeometry(Scaled(x, y, w, h));
    e->setFont(DialogFont());
    e->setStyleSheet(QString::fromUtf8(kEditStyle));
    e->setReadOnly(readOnly);
    // Read-only boxes take no focus, so tabbing passes over them.
    if (readOnly) e->setFocusPolicy(Qt::NoFocus);
    Register(id, e);
    return e;
}

QLabel* CToolPanel::AddLabel(const char* text, int x, int y, int w, int h, bool wrap)
{
    // Labels are not registered, so Control(id) never returns one.
    auto* l = new QLabel(PlainText(text), this);
    l->setFont(DialogFont());
    l->setStyleSheet(QStringLiteral("color: #d8dce2; background: transparent;"));
    l->setWordWrap(wrap);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setGeometry(Scaled(x, y, w, h));
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

QProgressBar* CToolPanel::AddProgress(int id, int x, int y, int w, int h, int maximum)
{
    auto* p = new QProgressBar(this);
    p->setGeometry(Scaled(x, y, w, h));
    p->setRange(0, maximum);
    p->setValue(0);
    p->setTextVisible(false);
    p->setStyleSheet(QString::fromUtf8(kProgressStyle));
    Register(id, p);
    return p;
}

QSlider* CToolPanel::AddSlider(int id, int x, int y, int w, int h, int low, int high, int value)
{
    auto* s = new QSlider(Qt::Horizontal, this);
    s->setGeometry(Scaled(x, y, w, h));
    s->setRange(low, high);
    s->setValue(value);
    // The page step is a tenth of the range, at least 1. A 10..1000 slider pages by 99; a 0..5
    // slider pages by 1.
    s->setPageStep(std::max(1, (high - low) / 10));
    s->setStyleSheet(QString::fromUtf8(kSliderStyle));
    Register(id, s);
    return s;
}

void CToolPanel::RebuildBackground()
{
    // Skipped while the widget has no area, as before its first resize.
    if (size().isEmpty()) return;
    background_ = CSkinPictures::WindowBackground(size(), devicePixelRatioF());
}

void CToolPanel::paintEvent(QPaintEvent*)
{
    // Also rebuilt when the widget moves to a screen with another pixel ratio.
    if (background_.isNull() || !qFuzzyCompare(background_.devicePixelRatio(), devicePixelRatioF()))
        RebuildBackground();
    QPainter p(this);
    p.drawImage(QPoint(0, 0), background_);
}

void CToolPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    RebuildBackground();
}

bool CToolPanel::StartJob(Work work, std::function<void(int rc)> done)
{
    // A start while a job runs fails and leaves the pending done_ untouched.
    if (running_) return false;
    done_ = std::move(done);
    // The tool's callbacks, as the worker sees them: everything goes through the runner,
    // which brings it to this thread.
    const bool started = runner_->Start(
        [work = std::move(work)](CJobRunner& job)
        {
            EffectCallbacks cb;
            cb.sink = job.Messages();
            cb.cancel = job.CancelFlag();
            cb.progress = [&job](int position) { job.SetProgress(position); }; // 0..1000
            cb.log = [&job](const std::string& line) { job.AddLog(line); };
            cb.status = [&job](const std::string& text) { job.SetStatus(text); };
            return work(cb);
        });
    if (!started)
    {
        // If the runner refuses the job, done is dropped so that it is never called.
        done_ = nullptr;
        return false;
    }
    running_ = true;
    return true;
}

void CToolPanel::CancelJob()
{
    if (running_) runner_->Cancel();
}

void CToolPanel::WaitForJob()
{
    if (running_) runner_->Wait();
}
