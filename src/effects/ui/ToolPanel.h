#pragma once
#include "core/MessageSink.h"
#include "effects/EffectCommon.h"

#include <QImage>
#include <QRect>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>

class QLabel;
class QLineEdit;
class QProgressBar;
class QSlider;
class CSkinButton;
class CSkinCheckBox;
class CJobRunner;

// The face of the file tools: the program's dark brushed background with its own buttons and
// check boxes, controls placed in dialog units and found by their ids, and one job at a time
// run away from the GUI thread with progress, log and messages brought back to it.
class CToolPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr double kPixelsPerUnit = 1.5;

    // sink: where the tools' messages are shown (GUI thread); null drops them.
    explicit CToolPanel(QWidget* parent, IMessageSink* sink);
    ~CToolPanel() override;

    static QRect Scaled(int x, int y, int w, int h);
    QWidget* Control(int id) const;
    IMessageSink* Sink() const { return sink_; }
    void SetSink(IMessageSink* sink);

    // The work of one run, on a worker thread; its callbacks reach this panel's handlers.
    using Work = std::function<int(const EffectCallbacks& cb)>;
    // Starts work unless one is running (false then). Its progress (percent), log lines,
    // status texts and messages reach the GUI thread while it runs; done(rc) comes last.
    bool StartJob(Work work, std::function<void(int rc)> done);
    // Asks the running work to stop at its next block; done still follows.
    void CancelJob();
    bool JobRunning() const { return running_; }
    // Blocks until the running work has ended (its messages shown, done called); tests.
    void WaitForJob();
    CJobRunner& Runner() const { return *runner_; }

    // Controls placed in dialog units, found again by Control(id).
    CSkinButton* AddButton(int id, const char* text, int x, int y, int w, int h, int style = 1);
    CSkinCheckBox* AddCheck(int id, const char* text, int x, int y, int w, int h, int style = 1);
    QLineEdit* AddEdit(int id, int x, int y, int w, int h, bool readOnly = false);
    QLabel* AddLabel(const char* text, int x, int y, int w, int h, bool wrap = false);
    QProgressBar* AddProgress(int id, int x, int y, int w, int h, int maximum);
    QSlider* AddSlider(int id, int x, int y, int w, int h, int low, int high, int value);
    void Register(int id, QWidget* w);

signals:
    void JobProgress(int permille);
    void JobLog(const QString& line);
    void JobStatus(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void RebuildBackground();

    IMessageSink* sink_;
    QImage background_;
    std::map<int, QWidget*> controls_;
    bool running_ = false;
    CJobRunner* runner_;
    std::function<void(int rc)> done_;
};

// Text from the tools uses "\r\n"; the widgets want "\n".
QString PlainText(const std::string& text);
