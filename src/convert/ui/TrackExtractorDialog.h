#pragma once
#include "display/ui/SkinDialog.h"
#include "files/AudioFormat.h"

#include <memory>
#include <string>

class CTrackExtractor;
class IMessageSink;
class QSlider;
class QSpinBox;

// "Track Extractor": cuts a 44.1 kHz stereo album recording into one file per track. Start
// runs the extractor on a worker thread; the captions, the file being written and the
// progress follow it, and Cancel stops it within a second (finished tracks and the one being
// written stay, closed). The dialog closes when the extraction ends. GUI thread.
class CTrackExtractorDialog : public CSkinDialog
{
    Q_OBJECT
public:
    enum Ids
    {
        kInput = 1022,
        kNowExtracting = 1023,
        kCancel = 1024,
        kFolder = 1025,
        kStartTrack = 1029,
        kProgress = 1032,
        kDeadTime = 1033,
        kInterval = 1034,
        kSpin = 1035,
        kPops = 1036,
        kHiss = 1037,
        kStart = 1072,
        kChange = 1096,
    };
    static constexpr const char* kCaption = "Track Extractor: Press START to begin.";

    CTrackExtractorDialog(QWidget* parent, IMessageSink* messages, const std::string& input,
                          const std::string& folder, int interval, int startTrack,
                          const ToolDialogHooks& hooks = {});
    ~CTrackExtractorDialog() override;

    const std::string& Folder() const { return folder_; }
    QSlider* DeadTimeSlider() const { return deadTime_; }
    QSlider* IntervalSlider() const { return interval_; }
    QSpinBox* StartTrackBox() const { return startTrack_; }
    bool IsRunning() const { return running_; }
    // The extractor's result; -1 before a run ended.
    int ExtractResult() const { return result_; }

    // The buttons' actions, also for tests.
    void OnStart();
    void OnChange();

public slots:
    // Cancel: closes while idle, asks a running extraction to stop otherwise.
    void reject() override;

private:
    void OnFinished(int result);

    IMessageSink* messages_;
    std::string input_;
    std::string folder_;
    QSlider* deadTime_ = nullptr;
    QSlider* interval_ = nullptr;
    QSpinBox* startTrack_ = nullptr;
    bool running_ = false;
    int result_ = -1;
    std::unique_ptr<CTrackExtractor> engine_;
};
