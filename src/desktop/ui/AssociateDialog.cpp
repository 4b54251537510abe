#include "desktop/ui/AssociateDialog.h"

#include "desktop/Associations.h"
#include "desktop/ui/DialogUnits.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>

namespace
{
constexpr int kWidth = 270, kHeight = 176;
} // namespace

CAssociateDialog::CAssociateDialog(CAssociations& associations, QWidget* parent)
    : QDialog(parent), associations_(associations)
{
    setWindowTitle(QStringLiteral("Associate Tessaro..."));
    setObjectName(QStringLiteral("d143"));
    setFont(DialogUnitFont());
    setFixedSize(DialogUnits(0, 0, kWidth, kHeight).size());

    auto check = [this](int id, const char* text, int y, bool on)
    {
        auto* box = new QCheckBox(QString::fromUtf8(text), this);
        box->setObjectName(QStringLiteral("c%1").arg(id));
        box->setGeometry(DialogUnits(12, y, kWidth - 24, 11));
        box->setChecked(on);
        controls_[id] = box;
    };
    check(kPlay, "Begin playing file when it is double-clicked in explorer shell", 10, true);
    check(kClose, "Close after Playing", 23, false);
    check(kSpectra, "Show Spectral Display", 36, false);
    check(kScope, "Show Scope Display", 49, false);
    check(kOpenWith, "Add option \"Open With...\"", 62, true);
    check(kConvert, "Add option \"Convert...\" for audio files", 75, true);

    auto* label = new QLabel(QStringLiteral("Previous applications:"), this);
    label->setGeometry(DialogUnits(12, 93, kWidth - 24, 10));
    previous_ = new QPlainTextEdit(this);
    previous_->setObjectName(QStringLiteral("c%1").arg(kPrevious));
    previous_->setReadOnly(true);
    previous_->setGeometry(DialogUnits(12, 104, kWidth - 24, 36));
    previous_->setLineWrapMode(QPlainTextEdit::NoWrap);
    controls_[kPrevious] = previous_;

    auto button = [this](int id, const char* text, int x)
    {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QStringLiteral("c%1").arg(id));
        b->setGeometry(DialogUnits(x, 150, 70, 15));
        b->setAutoDefault(false);
        controls_[id] = b;
        return b;
    };
    QPushButton* associate = button(kAssociate, "Associate", 12);
    associate->setDefault(true);
    QPushButton* restore = button(kRestore, "Restore", 100);
    QPushButton* cancel = button(kCancel, "Cancel", 188);
    connect(associate, &QPushButton::clicked, this, &CAssociateDialog::OnAssociate);
    connect(restore, &QPushButton::clicked, this, &CAssociateDialog::OnRestore);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    askOkCancel = [this](const QString& text)
    {
        return QMessageBox::question(this, windowTitle(), text,
                                     QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
    };

    associations_.RememberPreviousApplications();
    previous_->setPlainText(QString::fromStdString(associations_.PreviousApplicationsText()));
}

AssociationOptions CAssociateDialog::Options() const
{
    auto on = [this](int id) { return static_cast<QCheckBox*>(Control(id))->isChecked(); };
    AssociationOptions o;
    o.showSpectra = on(kSpectra);
    o.showScope = on(kScope);
    o.playOnOpen = on(kPlay);
    o.openWith = on(kOpenWith);
    o.closeAfterPlay = on(kClose);
    o.convert = on(kConvert);
    return o;
}

void CAssociateDialog::OnAssociate()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    associations_.Associate(Options());
    QApplication::restoreOverrideCursor();
    accept();
}

void CAssociateDialog::OnRestore()
{
    if (!askOkCancel(QString::fromUtf8(CAssociations::kRestoreQuestion))) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    associations_.Restore();
    QApplication::restoreOverrideCursor();
    accept();
}
