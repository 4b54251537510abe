#pragma once
#include "core/MessageSink.h"

#include <QDialog>

class QProgressBar;
class QSlider;
class CSkinCheckBox;
class CToolPanel;

// "Taper Ends of Working File": fades the start and the end of a WAVE file in place and can
// add silence. Begin runs it on a worker and ends the dialog with OK once done; a refusal or
// a failure ends it with Cancel. The title names the step in progress.
class CTaperDialog : public QDialog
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

    CToolPanel* Face() const { return face_; }
    QWidget* Control(int id) const;
    bool Running() const;
    void OnBegin();

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QSlider* AddRow(int checkId, const char* caption, int sliderId, int y, int low, int high,
                    int value, const char* lowText, const char* highText);

    CToolPanel* face_;
    QString file_;
};
