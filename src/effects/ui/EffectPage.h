#pragma once
#include "core/MessageSink.h"
#include "display/ui/SkinPage.h"

#include <QString>

#include <functional>

class CSpinArrows;
class QLineEdit;
class QProgressBar;

// What the four pages of the effects dialog share: the input and output name boxes with
// Browse, a Start button and a progress bar, the quality row of the pitch and tempo pages, and
// the run of the page's tool on a worker.
class CEffectPage : public CSkinPage
{
    Q_OBJECT
public:
    static constexpr int kInputId = 1011;
    static constexpr int kBrowseId = 1012;
    static constexpr int kOutputId = 1008;
    static constexpr int kQualityId = 1003, kQualitySpinId = 1097;
    static constexpr const char* kAudioFilter = "Audio files (*.wav *.mp3);;All Files (*)";

    // sink: where the tools' messages are shown (GUI thread); null drops them.
    CEffectPage(QWidget* parent, IMessageSink* sink);

    // The effects dialog hands every page the working file on opening.
    void SetInputName(const QString& name);
    QString InputName() const { return inputName_; }
    QString OutputName() const { return outputName_; }
    // The quality the row shows (pitch and tempo pages).
    int Quality() const { return quality_; }
    // Asks a running tool to stop; false when none runs.
    bool Cancel();

    // Picks a file for Browse; tests replace it. Returns "" when the user cancelled. Empty:
    // the desktop's file dialog.
    std::function<QString(QWidget* parent, const QString& filter)> chooseFile;

signals:
    // The page's work is over and the dialog should close with accepted (true) or not.
    void Completed(bool accepted);
    void RunningChanged(bool running);

protected:
    // Places the name rows at the top of the page: labels, the boxes and Browse.
    void BuildNameRows();
    // The quality label, box and arrows at the page's left, showing its opening quality.
    void BuildQualityRow();
    // Up and down arrows at (x, y) that step the number in buddy within low..high.
    CSpinArrows* AddSpinArrows(int id, QLineEdit* buddy, int x, int y, int low, int high,
                               int position);
    // The output box follows the input: the page's suffix after the input's base name.
    virtual QString DerivedOutput(const QString& input) const = 0;
    // Called after the input name changed (by typing, Browse or the dialog).
    virtual void InputChanged() {}
    // Puts back the enables that depend on the page's state once a run is over.
    virtual void RefreshEnables() {}
    // Runs work; done gets its result on the GUI thread. The progress bar moves with it.
    void Run(Work work, std::function<void(int rc)> done, QProgressBar* bar);

    QLineEdit* inputEdit_ = nullptr;
    QLineEdit* outputEdit_ = nullptr;
    QString inputName_;
    QString outputName_;
    bool cancelRequested_ = false;

private:
    void OnBrowse();
    void SetInput(const QString& name, bool fromBox);

    int quality_ = 4;
};
