/*
 * Ties the dialog to its face: painting and resizing go to CSkinFace, Return and Enter go to the
 * default button, and Cancel, Escape and the close box go through reject(). While a job runs,
 * reject() only asks the job to stop; JobEnded(), which runs after the job's done callback, then
 * finishes the cancel.
 */
#include "display/ui/SkinDialog.h"

#include "display/ui/SkinButton.h"

#include <QCloseEvent>
#include <QKeyEvent>

CSkinDialog::CSkinDialog(QWidget* parent, const QString& caption, int widthUnits, int heightUnits)
    : QDialog(parent), CSkinFace(this)
{
    setWindowTitle(caption);
    setModal(true);
    // For example, 200 by 100 units become a fixed 300 by 150 pixels.
    setFixedSize(Scaled(0, 0, widthUnits, heightUnits).size());
    // Records every end, by accept or by reject, so JobEnded() can tell whether the job's done
    // callback already closed the dialog.
    connect(this, &QDialog::finished, this, [this] { ended_ = true; });
}

void CSkinDialog::reject()
{
    if (JobRunning())
    {
        // Only the first request clears ended_; a repeated Cancel while the job is stopping keeps
        // any end already seen.
        if (!closeWhenStopped_) ended_ = false;
        closeWhenStopped_ = true;
        CancelJob();
        return;
    }
    QDialog::reject();
}

void CSkinDialog::JobEnded()
{
    if (!closeWhenStopped_) return;
    closeWhenStopped_ = false;
    // Calls the base reject directly, because the job has stopped and the override's stop path is
    // no longer wanted.
    if (!ended_) QDialog::reject();
}

void CSkinDialog::AddOkCancel(const QString& okText, int okX, int cancelX, int y, int w, int h)
{
    QObject::connect(AddButton(kOkId, okText, okX, y, w, h, 2), &QAbstractButton::clicked, this,
                     &QDialog::accept);
    QObject::connect(AddButton(kCancelId, QStringLiteral("Cancel"), cancelX, y, w, h, 1),
                     &QAbstractButton::clicked, this, &QDialog::reject);
}

void CSkinDialog::paintEvent(QPaintEvent*)
{
    PaintFace();
}

void CSkinDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    FaceResized();
}

void CSkinDialog::keyPressEvent(QKeyEvent* event)
{
    // The skinned buttons are not push buttons, so QDialog has no default button to press.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
    {
        if (defaultId_ < 0)
            accept();
        else if (auto* b = qobject_cast<QAbstractButton*>(Control(defaultId_)); b && b->isEnabled())
            b->click();
        // Return and Enter are consumed whatever the outcome, so QDialog never handles them
        // itself.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CSkinDialog::closeEvent(QCloseEvent* event)
{
    if (Busy())
    {
        event->ignore();
        // The event is ignored so the window stays open; reject() then either asks the job to stop
        // or ends the dialog.
        reject();
        return;
    }
    QDialog::closeEvent(event);
}
