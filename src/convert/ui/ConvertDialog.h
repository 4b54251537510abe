#pragma once
#include "display/ui/SkinDialog.h"
#include "files/AudioFormat.h"

#include <memory>
#include <string>

class CFileConverter;
class IMessageSink;

// "Converting File...": runs one conversion on a worker thread while it shows the engine's
// status text and progress. Cancel stops the conversion (its half-made output is removed by
// the engine); the dialog closes by itself when the conversion ends, whatever the result,
// whose messages the engine has already shown.
class CConvertDialog : public CSkinDialog
{
    Q_OBJECT
public:
    static constexpr int kStatusId = 1056;
    static constexpr int kProgressId = 1032;
    static constexpr int kCancelId = 2;
    static constexpr int kStartDelayMs = 50; // the first timer tick starts the work

    CConvertDialog(QWidget* parent, IMessageSink* messages, const std::string& input,
                   const std::string& output, const CAudioFormat& format);
    ~CConvertDialog() override;

    // The conversion's result code; -1 until it ended.
    int ResultCode() const { return result_; }
    // Starts the conversion now instead of at the first tick (pictures, tests).
    void Start();

public slots:
    // Cancel and the window's close box: ask the conversion to stop; it closes when it has.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnFinished(int result);

    std::unique_ptr<CFileConverter> engine_;
    int result_ = -1;
    bool started_ = false;
};
