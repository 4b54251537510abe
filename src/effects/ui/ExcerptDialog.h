#pragma once
#include "core/MessageSink.h"
#include "display/ui/SkinDialog.h"
#include "effects/ExcerptTool.h"

#include <memory>

class IAudioBackend;
class QScrollBar;
class CSoundPlayer;
class CTransportButton;

// "Excerpt Wave File Section": appends the stretch between the in and out points of the
// working file to an excerpt file, lets the user fine-tune the points, listen to the excerpt
// file, preview the join and taper the excerpt file. Copying and the preview run on a worker;
// Stop silences the sound, and Done (or closing) ends the dialog after stopping everything.
class CExcerptDialog : public CSkinDialog
{
    Q_OBJECT
public:
    static constexpr int kFileId = 1050, kBrowseId = 1051, kCreateId = 1052, kCrossFadeId = 1053;
    static constexpr int kTaperId = 1054, kPlayId = 1055, kStopId = 1024, kStatusId = 1056;
    static constexpr int kInId = 1057, kOutId = 1058, kInBarId = 1061, kOutBarId = 1062;
    static constexpr int kPreviewId = 1059, kStartId = 3, kDoneId = 2, kProgressId = 1125;
    static constexpr const char* kTitle = "Excerpt Wave File Section";
    static constexpr const char* kNoActionText = "No action completed.";
    static constexpr const char* kWaveFilter = "Wave Files (*.wav);;All Files (*)";

    // Points in whole seconds as the main window keeps them; backend null: the one
    // TESSARO_AUDIO names.
    CExcerptDialog(QWidget* parent, IMessageSink* sink, const QString& excerptFile,
                   const QString& workingFile, double inPoint, double outPoint,
                   std::shared_ptr<IAudioBackend> backend = nullptr);
    ~CExcerptDialog() override;

    // The excerpt file name as the dialog ends (the opener keeps it).
    QString ExcerptFile() const;
    const CExcerptTool& Tool() const { return tool_; }
    bool Running() const { return JobRunning(); }
    bool IsSoundPlaying() const;

    void OnStart();
    void OnPreview();
    void OnPlay();
    void OnStopSound();
    void OnTaper();
    // A line step of bar 1061 or 1062 with code 0 (up) or 1 (down).
    void FineTune(int bar, int code);

    // Picks a file for Browse; tests replace it. "" when the user cancelled. Empty: the
    // desktop's file dialog.
    std::function<QString(QWidget* parent)> chooseFile;
    // Runs the taper dialog on a file (tests replace it).
    std::function<void(QWidget* parent, const QString& file)> runTaper;

public slots:
    void reject() override;

private:
    void SyncFromTool();
    void SetRunning(bool running);
    QScrollBar* AddFineBar(int id, int x, int y);
    CTransportButton* AddTransportButton(int id, const QString& picture, int x, int y,
                                         const QString& tip);

    CExcerptTool tool_;
    std::unique_ptr<CSoundPlayer> player_;
};
