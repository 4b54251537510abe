#pragma once
#include "core/MessageSink.h"
#include "display/ui/SkinDialog.h"

class QSlider;

// "Taper Ends of Working File": fades the start and the end of a WAVE file in place and can
// add silence. Begin runs it on a worker and ends the dialog with OK once done; a refusal or
// a failure ends it with Cancel. The title names the step in progress.
class CTaperDialog : public CSkinDialog
{
    Q_OBJECT
public:
    static constexpr int kBeginId = 1, kCancelId = 2;
    static constexpr int kLeadInCheckId = 1042, kLeadInSliderId = 1041;
    static constexpr int kLeadOutCheckId = 1044, kLeadOutSliderId = 1043;
    static constexpr int kSilenceCheckId = 1046, kSilenceSliderId = 1045;
    static constexpr int kProgressId = 1124;
    static constexpr const char* kTitle = "Taper Ends of Working File";

    CTaperDialog(QWidget* parent, IMessageSink* sink, const QString& fileName);

    bool Running() const { return JobRunning(); }
    void OnBegin();

private:
    QSlider* AddRow(int checkId, const QString& caption, int sliderId, int y, int low, int high,
                    int value, const QString& lowText, const QString& highText);

    QString file_;
};
