/*
 * Builds the association dialog's six option boxes, the previous-applications list and three
 * buttons, then hands the work to CAssociations. Associate writes with the boxes' states read
 * through Options(); Restore asks first and then restores. Both end the dialog as accepted.
 */
#include "desktop/ui/AssociateDialog.h"

#include "desktop/Associations.h"
#include "display/ui/SkinButton.h"
#include "display/ui/SkinCheckBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPlainTextEdit>

namespace
{
// These are dialog units, like every position below; kWidth - 10 leaves a 5-unit margin on each
// side.
constexpr int kWidth = 270, kHeight = 176;
} // namespace

CAssociateDialog::CAssociateDialog(CAssociations& associations, QWidget* parent)
    : CSkinDialog(parent, QStringLiteral("Associate Tessaro..."), kWidth, kHeight),
      associations_(associations)
{
    setObjectName(QStringLiteral("d143"));

    AddPanel(5, 6, kWidth - 10, 88, QStringLiteral("Opening Files"));
    // Every box runs from x 11 to 11 units short of the right edge, and the rows are 12 units
    // apart.
    auto check = [this](int id, const char* text, int y, bool on)
    { AddCheck(id, QString::fromUtf8(text), 11, y, kWidth - 22, 11)->setChecked(on); };
    check(kPlay, "Begin playing file when it is double-clicked in the file manager", 19, true);
    check(kClose, "Close after Playing", 31, false);
    check(kSpectra, "Show Spectral Display", 43, false);
    check(kScope, "Show Scope Display", 55, false);
    check(kOpenWith, "Add option \"Open With...\"", 67, true);
    check(kConvert, "Add option \"Convert...\" for audio files", 79, true);

    AddPanel(5, 99, kWidth - 10, 52, QStringLiteral("Previous Applications"));
    previous_ = AddTextBox(kPrevious, 11, 111, kWidth - 22, 37);
    previous_->setLineWrapMode(QPlainTextEdit::NoWrap); // one application per line
    previous_->setAccessibleName(QStringLiteral("Previous Applications"));

    AddOkCancel(QStringLiteral("Associate"), 97, 211, 157, 52, 13);
    auto* restore = AddButton(kRestore, QStringLiteral("Restore"), 154, 157, 52, 13, 1);
    connect(restore, &QAbstractButton::clicked, this, &CAssociateDialog::OnRestore);
    // The keyboard visits the buttons in the order they stand.
    setTabOrder(Control(kAssociate), restore);
    setTabOrder(restore, Control(kCancel));

    // This is the default question; a caller may replace it before Restore is clicked.
    askOkCancel = [this](const QString& text)
    {
        return QMessageBox::question(this, windowTitle(), text,
                                     QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
    };

    // Remembering comes before the text is read, so the box lists the defaults as they stand when
    // the dialog opens.
    associations_.RememberPreviousApplications();
    previous_->setPlainText(QString::fromStdString(associations_.PreviousApplicationsText()));
}

AssociationOptions CAssociateDialog::Options() const
{
    // The cast holds because each of the six ids was registered by AddCheck in the constructor.
    auto on = [this](int id) { return static_cast<CSkinCheckBox*>(Control(id))->isChecked(); };
    AssociationOptions o;
    o.showSpectra = on(kSpectra);
    o.showScope = on(kScope);
    o.playOnOpen = on(kPlay);
    o.openWith = on(kOpenWith);
    o.closeAfterPlay = on(kClose);
    o.convert = on(kConvert);
    return o;
}

void CAssociateDialog::accept()
{
    // The wait cursor covers the blocking write and is restored before the dialog closes.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    associations_.Associate(Options());
    QApplication::restoreOverrideCursor();
    CSkinDialog::accept();
}

void CAssociateDialog::OnRestore()
{
    if (!askOkCancel(QString::fromUtf8(CAssociations::kRestoreQuestion))) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    associations_.Restore();
    QApplication::restoreOverrideCursor();
    // The base accept skips this class's accept, so nothing is associated, yet the result is
    // Accepted, the same as after associating.
    CSkinDialog::accept(); // closes without associating
}
