/*
 * Builds a modal one-line prompt: the caption becomes the window title, the prompt a label above a
 * line edit, and OK and Cancel are wired to accept and reject, so a caller can run it and read
 * Text() afterwards.
 */
#include "eq/ui/InputDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CInputDialog::CInputDialog(QWidget* parent, const QString& caption, const QString& prompt)
    : QDialog(parent), edit_(new QLineEdit(this))
{
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    // Prompts come with Windows line ends; a label wants plain ones.
    QString text = prompt;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    layout->addWidget(new QLabel(text, this));
    layout->addWidget(edit_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Focus goes to the edit box so typing starts there without a click.
    edit_->setFocus();
}

QString CInputDialog::Text() const
{
    return edit_->text();
}
