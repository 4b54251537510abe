#pragma once
#include "display/ui/SkinFace.h"

#include <QDialog>

// A fixed-size modal dialog in the program's dark look (see CSkinFace): controls placed at
// dialog-unit rectangles and found by their numeric ids. Return and Enter press the default
// button (by default they accept the dialog); Escape cancels.
class CSkinDialog : public QDialog, public CSkinFace
{
    Q_OBJECT
public:
    static constexpr int kOkId = 1;
    static constexpr int kCancelId = 2;

    CSkinDialog(QWidget* parent, const QString& caption, int widthUnits, int heightUnits);

public slots:
    // Cancel, Escape and the close box. A running job is asked to stop, and the dialog ends
    // with Cancel once it has, unless the job's end ended it otherwise.
    void reject() override;

protected:
    // OK and Cancel at the given places; OK runs the virtual accept(), Cancel reject().
    void AddOkCancel(const QString& okText, int okX, int cancelX, int y, int w, int h);
    // What Return and Enter do: click the button of id (when enabled), or nothing for 0.
    void SetDefaultButton(int id) { defaultId_ = id; }

    // Work that must end before the dialog may: by default the face's job.
    virtual bool Busy() const { return JobRunning(); }

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The close box acts as Cancel; while busy the dialog stays until the work has stopped.
    void closeEvent(QCloseEvent* event) override;
    void JobEnded() override;

private:
    int defaultId_ = -1; // -1: accept()
    bool closeWhenStopped_ = false;
    bool ended_ = false; // the dialog ended since the stop was asked for
};
