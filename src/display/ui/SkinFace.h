#pragma once
#include "display/ui/JobRunner.h"

#include <QImage>
#include <QList>
#include <QMap>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>

class CAudioFormat;
class CSkinButton;
class CSkinCheckBox;
class IMessageSink;
class QComboBox;
class QFont;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QSlider;
class QWidget;

// What the tool windows ask of the desktop. Empty members use the real dialogs; tests and
// pictures put answers in their place.
struct ToolDialogHooks
{
    // The format dialog on format (changed in place); false when cancelled. Without one the
    // "Choose..." buttons are disabled.
    std::function<bool(QWidget* parent, CAudioFormat& format)> chooseFormat;
    // The folder chooser from start; nothing when cancelled.
    std::function<std::optional<std::string>(QWidget* parent, const std::string& start)>
        chooseFolder;
    // The sound-file dialog (open or save) from start; nothing when cancelled.
    std::function<std::optional<std::string>(QWidget* parent, const std::string& start, bool save)>
        chooseFile;
};

// The program's dark look for a window's face, shared by the dialogs and by the pages inside
// them: the brushed background with engraved panels, the skinned buttons and check boxes,
// fields and labels placed in dialog units (1.5 pixels each) and found again by their numeric
// ids, and one long job at a time run on a worker with its progress, log and messages brought
// back to the GUI thread. Mixed into a widget class (the host), which paints it. GUI thread.
class CSkinFace
{
public:
    static constexpr double kPixelsPerUnit = 1.5;

    CSkinFace(const CSkinFace&) = delete;
    CSkinFace& operator=(const CSkinFace&) = delete;

    // A dialog-unit rectangle in pixels.
    static QRect Scaled(int x, int y, int w, int h);
    // The dialogs' "Arial" at a pixel size.
    static QFont Font(int pixels = 11);
    // Text from the engines uses "\r\n"; the widgets want "\n".
    static QString Plain(const std::string& text);
    // The folder with a trailing separator (an empty folder stays empty).
    static std::string WithSeparator(std::string folder);

    // The control of an id (nullptr when there is none), and the same by kind.
    QWidget* Control(int id) const { return controls_.value(id, nullptr); }
    QLineEdit* Edit(int id) const;
    QPlainTextEdit* TextBox(int id) const;
    CSkinButton* Button(int id) const;
    CSkinCheckBox* Check(int id) const;
    QProgressBar* Progress(int id) const;
    QSlider* Slider(int id) const;

    // The job: a worker's run with messages shown on the message target (null drops them).
    void SetMessageTarget(IMessageSink* target) { runner_->SetMessageTarget(target); }
    // The work of one job, on the worker; the record's reports reach the GUI thread.
    using Work = std::function<int(const JobCallbacks& job)>;
    // Starts work unless a job runs (false then). Its progress moves bar (when given) over
    // the bar's range; done(rc) comes last, on the GUI thread.
    bool StartJob(Work work, std::function<void(int rc)> done, QProgressBar* bar = nullptr);
    // Asks the running work to stop at its next check; done still follows.
    void CancelJob();
    bool JobRunning() const { return running_; }
    // Blocks until the running work has ended (its messages shown, done called).
    void WaitForJob();
    CJobRunner& Job() const { return *runner_; }

protected:
    explicit CSkinFace(QWidget* host);
    virtual ~CSkinFace();

    // An engraved panel, with its caption on its upper edge when given.
    void AddPanel(int x, int y, int w, int h, const QString& caption = {});
    // One line of text, widened to fit it.
    QLabel* AddLabel(const QString& text, int x, int y, int w, int h, int id = 0);
    QLabel* AddLabel(const QString&, int, int, int, int, bool) = delete; // see AddNote
    // A paragraph wrapped inside its rectangle.
    QLabel* AddNote(const QString& text, int x, int y, int w, int h);
    QComboBox* AddCombo(int id, int x, int y, int w, int h, const QStringList& items);
    QLineEdit* AddEdit(int id, int x, int y, int w, int h, int maxLength);
    QLineEdit* AddEdit(int id, int x, int y, int w, int h);
    QLineEdit* AddEdit(int, int, int, int, int, bool) = delete; // see AddField
    // A read-only field that shows a value.
    QLineEdit* AddField(int id, int x, int y, int w, int h);
    // A read-only box of several lines.
    QPlainTextEdit* AddTextBox(int id, int x, int y, int w, int h);
    CSkinButton* AddButton(int id, const QString& text, int x, int y, int w, int h, int style = 1);
    CSkinCheckBox* AddCheck(int id, const QString& text, int x, int y, int w, int h, int style = 1);
    QProgressBar* AddProgress(int id, int x, int y, int w, int h,
                              int maximum = CJobRunner::kProgressRange);
    QSlider* AddSlider(int id, int x, int y, int w, int h, int low, int high, int value);
    // Makes w findable by its id (and names it for screen readers after the caption before it).
    void Register(int id, QWidget* w);

    // The desktop's choosers, or the hooks' answers in their place.
    bool CanChooseFormat() const { return static_cast<bool>(hooks_.chooseFormat); }
    bool ChooseFormat(CAudioFormat& format);
    std::optional<std::string> ChooseFolder(const std::string& start);
    std::optional<std::string> ChooseFile(const std::string& start, bool save,
                                          const QString& filter = {});

    // The host's paintEvent and resizeEvent call these.
    void PaintFace();
    void FaceResized() { background_ = QImage(); }
    // Cancels a running job and waits for it without showing anything more; for destructors
    // of hosts whose members the job uses. No job runs afterwards.
    void EndJob();
    // After a job's done(rc), on the GUI thread.
    virtual void JobEnded() {}

    ToolDialogHooks hooks_;

private:
    QWidget* host_;
    QImage background_;
    QList<QRectF> panels_;
    // The last label or panel caption added since the last control: that control's name.
    QString pendingCaption_;
    void NoteCaption(const QString& text);
    QMap<int, QWidget*> controls_;
    CJobRunner* runner_;
    bool running_ = false;
    std::function<void(int rc)> done_;
};
