#pragma once
#include "display/ui/SkinDialog.h"
#include "files/AudioFormat.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct AppSettings;
class IMessageSink;

// "Format Conversion: Batch": converts every playlist file into one format on a worker
// thread, with a running log and a progress bar. The dialog stays open while it works; the
// stop button and "Exit Converter" end a running batch within a second (the file being
// converted is not left half-written). GUI thread.
class CBatchConvertDialog : public CSkinDialog
{
    Q_OBJECT
public:
    enum Ids
    {
        kBegin = 1,
        kExit = 2,
        kChoose = 3,
        kChange = 6,
        kProgress = 1032,
        kSameFolder = 1082,
        kFormatText = 1083,
        kFolder = 1084,
        kPlaylist = 1088,
        kFormatLabel = 1089,
        kLog = 1090,
        kStop = 1091,
    };

    // What the dialog works with: the settings that keep its format and folder, the
    // playlist's paths (read when a batch begins), and the main window's actions.
    struct Context
    {
        AppSettings* settings = nullptr;
        IMessageSink* messages = nullptr;
        std::function<std::vector<std::string>()> playlist;
        std::function<void()> stopTransport;
        std::function<void()> togglePlaylist;
    };

    CBatchConvertDialog(QWidget* parent, Context context, const ToolDialogHooks& hooks = {});
    ~CBatchConvertDialog() override;

    void AppendLog(const std::string& text);
    // 1: the log view (progress, log and stop button); 0: the format view.
    void ShowLog(bool on);
    bool LogShown() const { return logShown_; }
    QString LogText() const;
    const CAudioFormat& OutputFormat() const { return format_; }
    const std::string& Folder() const { return folder_; }
    const std::string& Extension() const { return extension_; }
    bool Running() const { return JobRunning(); }

    // The buttons' actions, also for tests.
    void OnBegin();
    void OnStop();
    void OnExit();
    void OnChoose();
    void OnChange();
    void OnSameFolder();

signals:
    // A batch ended (its CBatchConverter result).
    void BatchEnded(int result);

public slots:
    void reject() override; // the close box and Esc act as "Exit Converter"

private:
    void ShowFolder();
    void ShowFormat();
    // Waits for a running batch after asking it to stop; true when one was running.
    bool StopRunning();

    Context context_;
    CAudioFormat format_;
    std::string folder_;
    std::string extension_;
    bool logShown_ = false;
};
