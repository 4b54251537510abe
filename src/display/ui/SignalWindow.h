#pragma once
#include "display/SignalPlot.h"
#include "display/SignalVector.h"
#include "display/SignalWindowModel.h"

#include <QImage>
#include <QPoint>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

class CGuiWakeup;
class CPlotFeed;
class ICommandSink;
class IMessageSink;
class QPrinter;
class QTimer;

// A free-floating tool window that shows one trace of a signal vector over a grid with a
// labelled x axis (the scope and the spectrum). The arithmetic is CSignalWindowModel's; this
// class paints what it computes. The program's windows follow a plot feed that the live
// signal path publishes into and pull from it on their own timer, so no worker ever reaches the
// window. Plot may still be called directly: it copies the vector into the window's snapshot
// under the paint lock and wakes the GUI thread, which repaints from the snapshot. Everything
// else runs on the GUI thread.
class CSignalWindow : public QWidget, public ISignalPlot
{
    Q_OBJECT
public:
    static constexpr int kPaintLockMs = 100; // paint and resize skip their work after this
    static constexpr int kPlotLockMs = 20;   // the plotting thread never waits longer
    static constexpr int kPullMs = 40;       // a followed feed is looked at this often

    // owner: the window this one floats over (may be null). commands: where owner entries and
    // the close command are posted (null: "Can not locate window owner."). messages: message
    // boxes (null: Qt's). screenRect: the window's first place and size.
    CSignalWindow(const QString& title, const QRect& screenRect, QWidget* owner,
                  ICommandSink* commands, IMessageSink* messages);
    ~CSignalWindow() override;

    // Configuration (GUI thread); grid and axis take effect at the next resize or Refresh.
    void SetGrid(int columns, int rows, Rgb colour);
    void SetXAxis(double minimum, double maximum, std::string_view caption,
                  std::string_view numberFormat, Rgb textColour);
    void SetCaption(std::string_view text) { model_.SetCaption(text); }
    void SetUnits(std::string_view text) { model_.SetUnits(text); }
    // Stores |decibels| (0 = linear) and repaints at once.
    void SetLogRange(double decibels);
    // False for an eleventh and later entry; empty text makes a separator.
    bool AddMenuEntry(int command, std::string_view text);
    void SetCloseCommand(int command) { model_.SetCloseCommand(command); }
    // Rebuilds the background picture for the present size and repaints.
    void Refresh();

    // A saved placement at start-up: the axis reset to 0 ... 20 "--", the window put at the
    // saved rectangle and hidden. The owner then shows it through its toggle when visible.
    void RestorePlacement(const QRect& normal);

    // Any thread; never blocks longer than kPlotLockMs and draws nothing while hidden.
    void Plot(CSignalVector& v, double offset, Rgb colour, double scale) override;
    // GUI thread: from now on the trace is pulled from feed every kPullMs while the window is
    // shown; nullptr stops. The feed must outlive the window or be unfollowed first.
    void Follow(const CPlotFeed* feed);
    // GUI thread: takes a plot of the followed feed that the window has not shown yet; true
    // when there was one (the pull timer's work, for runs that pump by hand).
    bool PullFromFeed();

    // The right-click menu's commands (5000 copy, 5001 print, 5002 about, 5003 copy on white,
    // 6000 + i owner entry i).
    void RunCommand(int id);
    // The double-click readout at a client point.
    void ShowReadout(QPoint at);
    // Copies the picture (SVG and PNG in one item) with these colours. False with a message
    // when the clipboard refuses.
    bool CopyToClipboard(Rgb background, Rgb text);
    // The print dialog, then PrintTo.
    void Print();
    // Prints one page: the picture in a square of 3/4 of the page's smaller side.
    bool PrintTo(QPrinter& printer);

    // The picture Copy puts on the clipboard: plot width x client height.
    QImage Picture(Rgb background, Rgb text, qreal dpr) const;
    QByteArray PictureSvg(Rgb background, Rgb text) const;

    const CSignalWindowModel& Model() const { return model_; }
    bool HasSnapshot() const;
    const QImage& BackgroundPicture() const { return background_; }
    // How many times a plot handed data over (for benchmarks and tests).
    int PlotCount() const { return plots_.load(std::memory_order_relaxed); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The paint lock: a mutex whose timed wait polls in short sleeps. The timed waits of
    // std::timed_mutex are invisible to the thread sanitizer of this toolchain, which then
    // reports every unlock as wrong; waits here are rare and short.
    class CPaintLock
    {
    public:
        void lock() { mutex_.lock(); }
        void unlock() { mutex_.unlock(); }
        bool try_lock() { return mutex_.try_lock(); }
        template <class Rep, class Period>
        bool try_lock_for(const std::chrono::duration<Rep, Period>& limit)
        {
            const auto deadline = std::chrono::steady_clock::now() + limit;
            while (!mutex_.try_lock())
            {
                if (std::chrono::steady_clock::now() >= deadline) return false;
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
            return true;
        }

    private:
        std::mutex mutex_;
    };

    void RebuildBackground(QSize size);
    void DrawBackground(QPainter& p, Rgb background, Rgb text, QRect rect, qreal lineScale) const;
    void DrawTrace(QPainter& p, qreal lineScale);
    void Post(int command);
    void Say(const char* text);
    QFont LabelFont(qreal scale) const;

    CSignalWindowModel model_;
    ICommandSink* commands_;
    IMessageSink* messages_;
    mutable CPaintLock paintLock_;
    std::unique_ptr<CSignalVector> snapshot_; // guarded by paintLock_
    QImage background_;
    std::vector<CSignalWindowModel::Point> points_; // one per plot column, sized on resize
    std::vector<QPoint> polyline_;
    std::unique_ptr<CGuiWakeup> wakeup_;
    std::atomic<bool> visible_{false};
    std::atomic<bool> destroyed_{false};
    std::atomic<int> plots_{0};
    const CPlotFeed* feed_ = nullptr;
    uint64_t feedSeen_ = 0;
    QTimer* pullTimer_ = nullptr;
};
