/*
 * Paints a tool window that shows one trace over a grid and a labelled x axis, with all geometry
 * and text taken from model_. A trace arrives either through Plot, from any thread, or through
 * PullFromFeed on the GUI timer; both copy the values into snapshot_ under paintLock_ and then ask
 * for a repaint. Resize and Refresh resize the model, redraw the cached background_ and size the
 * point buffers, and DrawTrace depends on those buffers. paintEvent copies background_ to the
 * screen and draws the trace over it. The right-click menu and the double-click lead to RunCommand
 * and ShowReadout. Copy and print draw the same picture off screen in other colours; PrintTo
 * resizes the model to the page for the length of the print and then restores it.
 */
#include "display/ui/SignalWindow.h"

#include "display/PlotFeed.h"

#include "core/CommandSink.h"
#include "core/MessageSink.h"
#include "display/ui/GuiThread.h"
#include "display/ui/GuiWakeup.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCloseEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QSvgGenerator>
#include <QTimer>

#include <cmath>

namespace
{
// Rgb keeps red in the low byte, green in the next and blue in the third: 0x00FF8040 gives red
// 0x40, green 0x80 and blue 0xFF.
QColor ToColour(Rgb c)
{
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
}

constexpr const char* kMessageCaption = "Tessaro";
constexpr const char* kSvgMime = "image/svg+xml";
constexpr const char* kPngMime = "image/png";
// Screen pictures are drawn 1:1; a printed one is much larger, so its lines and letters
// grow with it (relative to a window about this size).
constexpr double kPrintReferenceSide = 420.0;
// On images the grid dots are set every third pixel. On a printer or in SVG the same spacing comes
// from a dash pattern of 1 on and 2 off.
constexpr int kDotStep = 3; // grid lines: one pixel lit in three
} // namespace

CSignalWindow::CSignalWindow(const QString& title, const QRect& screenRect, QWidget* owner,
                             ICommandSink* commands, IMessageSink* messages)
    : QWidget(owner, Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint),
      commands_(commands), messages_(messages)
{
    setWindowTitle(title);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(CSignalWindowModel::kMinWindowSize, CSignalWindowModel::kMinWindowSize);
    model_.Create(screenRect.width(), screenRect.height());
    setGeometry(screenRect);
    // The callback only schedules a repaint, and only while the window is shown. Plot signals it
    // after it has released paintLock_, so the paint that follows can take the lock.
    wakeup_ = std::make_unique<CGuiWakeup>(
        [this]
        {
            if (isVisible()) update();
        });
}

CSignalWindow::~CSignalWindow()
{
    // Further plots return at once; one running now finishes its copy first.
    destroyed_.store(true);
    // Taking and dropping the lock waits for a Plot that holds it now. A Plot that gets the lock
    // later sees destroyed_ at its second check and leaves without touching snapshot_.
    std::lock_guard lock(paintLock_);
}

void CSignalWindow::SetGrid(int columns, int rows, Rgb colour)
{
    model_.SetGrid(columns, rows, colour);
}

void CSignalWindow::SetXAxis(double minimum, double maximum, std::string_view caption,
                             std::string_view numberFormat, Rgb textColour)
{
    model_.SetXAxis(minimum, maximum, caption, numberFormat, textColour);
}

void CSignalWindow::SetLogRange(double decibels)
{
    RequireGuiThread("CSignalWindow::SetLogRange");
    {
        // If a plot or a paint holds the lock for longer than kPaintLockMs, the new range is
        // dropped so the GUI thread does not block.
        std::unique_lock lock(paintLock_, std::chrono::milliseconds(kPaintLockMs));
        if (!lock) return;
        model_.SetLogRange(decibels);
    }
    // repaint paints at once and runs only after the lock is released. paintEvent takes the same
    // mutex, which cannot be taken twice, so it would time out and draw nothing.
    repaint();
}

bool CSignalWindow::AddMenuEntry(int command, std::string_view text)
{
    return model_.AddMenuEntry(command, text);
}

void CSignalWindow::Refresh()
{
    RequireGuiThread("CSignalWindow::Refresh");
    {
        std::unique_lock lock(paintLock_, std::chrono::milliseconds(kPaintLockMs));
        if (!lock) return;
        // The model is resized first because RebuildBackground sizes its buffers from PlotWidth
        // and draws the model's grid and labels.
        model_.Resize(width(), height());
        RebuildBackground(size());
    }
    update();
}

void CSignalWindow::RestorePlacement(const QRect& normal)
{
    RequireGuiThread("CSignalWindow::RestorePlacement");
    // This is the default axis: 0 to 20 with a "--" caption and black text.
    SetXAxis(0.0, 20.0, "--", "%5.1f", MakeRgb(0, 0, 0));
    if (normal.isValid()) setGeometry(normal);
    hide();
    Refresh();
}

bool CSignalWindow::HasSnapshot() const
{
    std::unique_lock lock(paintLock_, std::chrono::milliseconds(kPaintLockMs));
    return snapshot_ != nullptr;
}

void CSignalWindow::Plot(CSignalVector& v, double offset, Rgb colour, double scale)
{
    // This early check is only a hint and is made without the lock. destroyed_ is checked again
    // once the lock is held.
    if (destroyed_.load() || !visible_.load(std::memory_order_relaxed)) return;
    {
        // The wait is capped at kPlotLockMs so that a long paint cannot hold up the signal thread.
        // On a timeout the plot is dropped, not queued.
        std::unique_lock lock(paintLock_, std::chrono::milliseconds(kPlotLockMs));
        if (!lock || destroyed_.load()) return;
        model_.SetTrace(offset, colour, scale);
        // Only the first plot allocates. Later plots copy into the vector that already exists.
        if (snapshot_)
            snapshot_->CopyFrom(v); // same count every time: no allocation
        else
            snapshot_ = std::make_unique<CSignalVector>(v);
    }
    // The count and the wakeup come after the lock is released, so the repaint they cause does not
    // contend with this thread.
    plots_.fetch_add(1, std::memory_order_relaxed);
    wakeup_->Signal();
}

void CSignalWindow::Follow(const CPlotFeed* feed)
{
    feed_ = feed;
    // With feedSeen_ at zero, whatever the feed already holds counts as new, so the first pull
    // shows it.
    feedSeen_ = 0; // whatever the feed holds is new to this window
    if (!pullTimer_)
    {
        // The timer is created only once and is parented to the window, so Qt deletes it with the
        // window. Later calls to Follow reuse it.
        pullTimer_ = new QTimer(this);
        connect(pullTimer_, &QTimer::timeout, this, [this] { PullFromFeed(); });
    }
    if (feed)
        pullTimer_->start(kPullMs);
    else
        pullTimer_->stop();
}

// Returns false when there is no feed, the window is hidden, the feed has nothing newer or the
// lock times out.
bool CSignalWindow::PullFromFeed()
{
    // A hidden window leaves the plot in the feed; it takes the latest once shown again.
    if (!feed_ || !isVisible() || !feed_->TakeNewer(feedSeen_)) return false;
    {
        std::unique_lock lock(paintLock_, std::chrono::milliseconds(kPlotLockMs));
        if (!lock) return false;
        model_.SetTrace(feed_->Offset(), feed_->Colour(), feed_->Scale());
        if (snapshot_)
            snapshot_->CopyFrom(feed_->Values());
        else
            snapshot_ = std::make_unique<CSignalVector>(feed_->Values());
    }
    plots_.fetch_add(1, std::memory_order_relaxed);
    // update is enough here because this code already runs on the GUI thread; the wakeup is only
    // needed for Plot.
    update();
    return true;
}

QFont CSignalWindow::LabelFont(qreal scale) const
{
    QFont f(QStringLiteral("Arial"));
    // The size is 11 pixels at scale 1. At a print scale of 2.5 it is lround(27.5) = 28, and it is
    // never less than 1.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(11 * scale))));
    return f;
}

void CSignalWindow::RebuildBackground(QSize size)
{
    // The image is sized in device pixels, and setting the ratio keeps the painter's coordinates
    // logical. An empty size returns early and leaves the old picture and buffers in place.
    const qreal dpr = devicePixelRatioF();
    if (size.isEmpty()) return;
    background_ = QImage(size * dpr, QImage::Format_RGB32);
    background_.setDevicePixelRatio(dpr);
    {
        QPainter p(&background_);
        DrawBackground(p, model_.BackgroundColour(), model_.TextColour(), QRect(QPoint(0, 0), size),
                       1.0);
    }
    // Both buffers get one entry per plot column because DrawTrace fills polyline_ from points_. A
    // negative plot width becomes 0, and DrawTrace then returns early.
    const size_t columns = static_cast<size_t>(std::max(model_.PlotWidth(), 0));
    points_.resize(columns);
    polyline_.resize(columns);
}

void CSignalWindow::DrawBackground(QPainter& p, Rgb background, Rgb text, QRect rect,
                                   qreal lineScale) const
{
    if (!rect.isEmpty()) p.fillRect(rect, ToColour(background));
    if (model_.HasGrid())
    {
        const CSignalWindowModel::GridLines grid = model_.Grid();
        const QColor colour = ToColour(model_.GridColour());
        const int h = model_.PlotHeight();
        const int w = model_.PlotWidth();
        // Only a raster image gets the dot-by-dot grid. Printers and the SVG generator get dashed
        // lines, which scale with the device.
        if (p.device()->devType() == QInternal::Image)
        {
            // On screen pictures the dots are set one by one: stroking dashed lines costs
            // tens of milliseconds per resize, points a fraction of one.
            std::vector<QPoint> dots;
            // The reserve counts one dot per step on each line, ends included. With h = 300, each
            // vertical line gets 300 / 3 + 1 = 101 dots, at y = 0, 3 and so on up to 300.
            dots.reserve(grid.xs.size() * static_cast<size_t>(h / kDotStep + 1) +
                         grid.ys.size() * static_cast<size_t>(w / kDotStep + 1));
            for (int x : grid.xs)
                for (int y = 0; y <= h; y += kDotStep)
                    dots.emplace_back(x, y);
            for (int y : grid.ys)
                for (int x = 0; x <= w; x += kDotStep)
                    dots.emplace_back(x, y);
            p.setPen(QPen(colour, 0));
            p.drawPoints(dots.data(), static_cast<int>(dots.size()));
        }
        else
        {
            QPen dotted(colour, lineScale, Qt::CustomDashLine);
            // Qt measures dash lengths in pen widths, so a scaled print line keeps the same dot
            // spacing in proportion.
            dotted.setDashPattern({1, kDotStep - 1.0});
            p.setPen(dotted);
            for (int x : grid.xs)
                p.drawLine(QPointF(x + 0.5, 0), QPointF(x + 0.5, h + 0.5));
            for (int y : grid.ys)
                p.drawLine(QPointF(0, y + 0.5), QPointF(w + 0.5, y + 0.5));
        }
        // The border is a 3-pixel line, scaled for print. Its five points are drawn as one
        // polyline, so the corners get miter joins.
        p.setPen(QPen(colour, 3 * lineScale, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        QPointF border[5];
        for (int i = 0; i < 5; ++i)
            border[i] = QPointF(grid.border[i].x + 0.5, grid.border[i].y + 0.5);
        p.drawPolyline(border, 5);
    }
    if (model_.HasXAxis())
    {
        const QFont font = LabelFont(lineScale);
        p.setFont(font);
        p.setPen(ToColour(text));
        // The metrics are taken for the target device so that text height matches the printer's
        // resolution.
        const QFontMetrics fm(font, p.device());
        const int textHeight = fm.height();
        // Each label box is twice the plot width, so labels are not cut. Centred and right-aligned
        // boxes are shifted so that the anchor falls at the box's middle or right edge. With a
        // plot width of 400, a centred label at x = 200 spans -200 to 600.
        const int wide = std::max(model_.PlotWidth(), 1) * 2;
        for (const auto& label : model_.AxisLabels(textHeight))
        {
            QRect box(label.at.x, label.at.y, wide, textHeight);
            Qt::Alignment align = Qt::AlignTop;
            switch (label.align)
            {
            case CSignalWindowModel::Align::Left:
                align |= Qt::AlignLeft;
                break;
            case CSignalWindowModel::Align::Centre:
                box.moveLeft(label.at.x - wide / 2);
                align |= Qt::AlignHCenter;
                break;
            case CSignalWindowModel::Align::Right:
                box.moveLeft(label.at.x - wide);
                align |= Qt::AlignRight;
                break;
            }
            p.drawText(box, static_cast<int>(align), QString::fromStdString(label.text));
        }
    }
}

void CSignalWindow::DrawTrace(QPainter& p, qreal lineScale)
{
    // points_ is empty when the plot width is 0 or no background has been built.
    if (!snapshot_ || points_.empty()) return;
    const size_t n = model_.TracePoints(*snapshot_, points_);
    if (n == 0) return;
    for (size_t i = 0; i < n; ++i)
        polyline_[i] = QPoint(points_[i].x, points_[i].y);
    // Aliased, one pixel wide: a scope trace swings across the whole height from column to
    // column, and stroking that antialiased costs many times more than the rest of a paint.
    p.setRenderHint(QPainter::Antialiasing, false);
    // A width of 0 is Qt's cosmetic one-pixel pen on screen. A print scale above 1 widens the
    // trace to match.
    p.setPen(QPen(ToColour(model_.TraceColour()), lineScale > 1.0 ? lineScale : 0.0));
    p.drawPolyline(polyline_.data(), static_cast<int>(n));
}

void CSignalWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // If the lock times out, this paint draws nothing and the previous content stays.
    std::unique_lock lock(paintLock_, std::chrono::milliseconds(kPaintLockMs));
    if (!lock) return;
    if (!background_.isNull())
        p.drawImage(QPoint(0, 0), background_);
    else
        p.fillRect(rect(), ToColour(model_.BackgroundColour()));
    // The clip keeps the trace out of the label area. The extra row lets points on y = PlotHeight
    // show.
    p.setClipRect(QRect(0, 0, model_.PlotWidth(), model_.PlotHeight() + 1));
    DrawTrace(p, 1.0);
}

void CSignalWindow::resizeEvent(QResizeEvent*)
{
    {
        std::unique_lock lock(paintLock_, std::chrono::milliseconds(kPaintLockMs));
        if (!lock) return;
        model_.Resize(width(), height());
        RebuildBackground(size());
    }
    update();
}

void CSignalWindow::showEvent(QShowEvent*)
{
    visible_.store(true);
}

void CSignalWindow::hideEvent(QHideEvent*)
{
    visible_.store(false);
}

void CSignalWindow::closeEvent(QCloseEvent* event)
{
    // The owner decides: it hides the window when it gets the close command.
    event->ignore();
    // A close command of zero means none was set, so the close button then does nothing.
    if (model_.CloseCommand() != 0) Post(model_.CloseCommand());
}

void CSignalWindow::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) ShowReadout(event->position().toPoint());
}

void CSignalWindow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::RightButton) return;
    // The menu is rebuilt on every release from the model's entries. An empty text becomes a
    // separator, and each action stores its command id in its data.
    QMenu menu(this);
    for (const auto& item : model_.Menu())
    {
        if (item.text.empty())
        {
            menu.addSeparator();
            continue;
        }
        menu.addAction(QString::fromStdString(item.text))->setData(item.command);
    }
    QAction* chosen = menu.exec(event->globalPosition().toPoint());
    if (chosen) RunCommand(chosen->data().toInt());
    // update repaints the area the menu covered.
    update();
}

void CSignalWindow::ShowReadout(QPoint at)
{
    RequireGuiThread("CSignalWindow::ShowReadout");
    // The readout is worked out under the lock. The message box opens after the lock is released,
    // so a modal box does not stall plots.
    CSignalWindowModel::Readout readout;
    {
        std::unique_lock lock(paintLock_, std::chrono::milliseconds(kPaintLockMs));
        if (!lock) return;
        readout = model_.ReadoutAt(at.x(), at.y());
    }
    if (readout.kind == CSignalWindowModel::Readout::None) return;
    Say(readout.text.c_str());
    // Only a Value readout asks for a repaint; other kinds leave the picture as it is.
    if (readout.kind == CSignalWindowModel::Readout::Value) update();
}

void CSignalWindow::RunCommand(int id)
{
    // The model maps the id to an action; the window only carries that action out.
    const auto action = model_.Command(id);
    switch (action.kind)
    {
    case CSignalWindowModel::CommandAction::CopyScreen:
        CopyToClipboard(model_.BackgroundColour(), model_.TextColour());
        break;
    case CSignalWindowModel::CommandAction::CopyWhite:
        CopyToClipboard(CSignalWindowModel::kPrintBackground, CSignalWindowModel::kPrintText);
        break;
    case CSignalWindowModel::CommandAction::Print:
        Print();
        break;
    case CSignalWindowModel::CommandAction::About:
        if (messages_)
            messages_->MessageBox(CSignalWindowModel::kAboutText,
                                  CSignalWindowModel::kAboutCaption);
        else
            QMessageBox::about(this, QString::fromUtf8(CSignalWindowModel::kAboutCaption),
                               QString::fromUtf8(CSignalWindowModel::kAboutText));
        update();
        break;
    case CSignalWindowModel::CommandAction::PostToOwner:
        Post(action.post);
        break;
    case CSignalWindowModel::CommandAction::Handled:
    case CSignalWindowModel::CommandAction::NotHandled:
        break;
    }
}

void CSignalWindow::Post(int command)
{
    // With no command sink, posting becomes the "no owner" message box.
    if (!commands_)
    {
        Say(CSignalWindowModel::kNoOwnerText);
        return;
    }
    commands_->PostCommand(command, 0);
}

void CSignalWindow::Say(const char* text)
{
    if (messages_)
        messages_->MessageBox(text, kMessageCaption);
    else
        QMessageBox::information(this, QString::fromUtf8(kMessageCaption), QString::fromUtf8(text));
}

// The picture is the plot width by the client height, at least 1 by 1. The const_cast is there
// because the lock is taken and DrawTrace, which writes polyline_, is not const. If the lock times
// out, the picture still has the background but no trace.
QImage CSignalWindow::Picture(Rgb background, Rgb text, qreal dpr) const
{
    const QSize size(std::max(model_.PlotWidth(), 1), std::max(model_.ClientHeight(), 1));
    QImage img(size * dpr, QImage::Format_RGB32);
    img.setDevicePixelRatio(dpr);
    QPainter p(&img);
    auto* self = const_cast<CSignalWindow*>(this);
    std::unique_lock lock(self->paintLock_, std::chrono::milliseconds(kPaintLockMs));
    DrawBackground(p, background, text, QRect(QPoint(0, 0), size), 1.0);
    if (lock) self->DrawTrace(p, 1.0);
    return img;
}

// This is the same picture as Picture, written as SVG into bytes. p.end() must run before the
// return so that the generator finishes writing into the buffer.
QByteArray CSignalWindow::PictureSvg(Rgb background, Rgb text) const
{
    const QSize size(std::max(model_.PlotWidth(), 1), std::max(model_.ClientHeight(), 1));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setTitle(windowTitle());
    svg.setDescription(QStringLiteral("Tessaro signal window"));
    QPainter p(&svg);
    auto* self = const_cast<CSignalWindow*>(this);
    std::unique_lock lock(self->paintLock_, std::chrono::milliseconds(kPaintLockMs));
    DrawBackground(p, background, text, QRect(QPoint(0, 0), size), 1.0);
    if (lock) self->DrawTrace(p, 1.0);
    p.end();
    return bytes;
}

bool CSignalWindow::CopyToClipboard(Rgb background, Rgb text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
    {
        Say(CSignalWindowModel::kClipboardOpenText);
        return false;
    }
    // Vector-aware programs take the SVG, the others the PNG of the same picture.
    auto* mime = new QMimeData;
    // setMimeData below hands ownership of mime to the clipboard, so it is not deleted here.
    mime->setData(kSvgMime, PictureSvg(background, text));
    const QImage png = Picture(background, text, devicePixelRatioF());
    QByteArray pngBytes;
    QBuffer pngBuffer(&pngBytes);
    pngBuffer.open(QIODevice::WriteOnly);
    png.save(&pngBuffer, "PNG");
    mime->setData(kPngMime, pngBytes);
    mime->setImageData(png);
    clipboard->setMimeData(mime);
    // The clipboard is read back to check that the SVG format was actually placed.
    const QMimeData* placed = clipboard->mimeData();
    if (!placed || !placed->hasFormat(kSvgMime))
    {
        Say(CSignalWindowModel::kClipboardPlaceText);
        return false;
    }
    return true;
}

void CSignalWindow::Print()
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    // Selection and page-range choices are turned off, so the dialog always prints the whole
    // document.
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    if (dialog.exec() == QDialog::Accepted) PrintTo(printer);
    update();
}

bool CSignalWindow::PrintTo(QPrinter& printer)
{
    std::unique_lock lock(paintLock_, std::chrono::milliseconds(kPaintLockMs));
    if (!lock) return false;
    // The printable area is taken in printer pixels, and PrintSide picks the side of the square
    // picture.
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    const int side = CSignalWindowModel::PrintSide(page.width(), page.height());
    printer.setDocName(QString::fromUtf8(CSignalWindowModel::kPrintDocumentName));
    model_.Resize(side, side);
    bool printed = false;
    QPainter p;
    if (side > 0 && p.begin(&printer))
    {
        // Lines and letters grow with the page. A side of 4200 gives a scale of 10, so labels are
        // 110 pixels. Sides under 420 keep a scale of 1.
        const qreal scale = std::max(1.0, side / kPrintReferenceSide);
        DrawBackground(p, CSignalWindowModel::kPrintBackground, CSignalWindowModel::kPrintText,
                       QRect(0, 0, model_.PlotWidth(), model_.ClientHeight()), scale);
        // The buffers are resized to the print plot width because DrawTrace writes one point per
        // column into them.
        points_.resize(static_cast<size_t>(std::max(model_.PlotWidth(), 0)));
        polyline_.resize(points_.size());
        DrawTrace(p, scale);
        printed = p.end();
    }
    else
    {
        // The lock is released while the message box is open so plots and paints can go on. It is
        // taken again because the restore below needs it.
        lock.unlock();
        Say(CSignalWindowModel::kStartDocText);
        lock.lock();
    }
    // The screen geometry and background are restored on every path, whether or not the print
    // succeeded.
    model_.Resize(width(), height());
    RebuildBackground(size());
    lock.unlock();
    update();
    return printed;
}
