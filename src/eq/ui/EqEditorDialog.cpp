/*
 * Builds and runs the equalizer editor on a copy of a profile: the constructor lays out one
 * frequency box per band in rows of seven, a range box, and OK and Cancel buttons. exec() refuses
 * to open when EqEditorOpenError returned a message for the record's band count. accept() hands
 * the boxes' texts to ApplyEqEditorValues and closes only when that returns no message. Each
 * refusal goes to the Refused signal when something is connected to it, and otherwise to a message
 * box.
 */
#include "eq/ui/EqEditorDialog.h"

#include "eq/EqEditor.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaMethod>
#include <QPushButton>

namespace
{
// Turns a message into a QString, with each "\r\n" pair reduced to "\n" for the message box.
QString Plain(const std::string& text)
{
    QString s = QString::fromStdString(text);
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return s;
}
} // namespace

// Boxes sit 65 pixels apart across and 28 down, seven to a row; band 9 gives col 2 and row 1, so
// its box runs from (140, 108) to (196, 127), 57 by 20 pixels.
QRect CEqEditorDialog::BoxRect(int band)
{
    const int col = band % kBoxesPerRow;
    const int row = band / kBoxesPerRow;
    return QRect(QPoint(10 + 65 * col, 80 + 28 * row),
                 QPoint(67 + 65 * col - 1, 100 + 28 * row - 1));
}

CEqEditorDialog::CEqEditorDialog(const EqProfile& record, QWidget* parent)
    : QDialog(parent), record_(record)
{
    setWindowTitle(QStringLiteral("Equalizer Editor"));
    openError_ = QString::fromStdString(EqEditorOpenError(record.bandCount));
    // With an open error no boxes are built, and exec() never shows the dialog anyway.
    const int n = openError_.isEmpty() ? record.bandCount : 0;
    // Rounds up to whole rows: 8 bands take 2 rows, so boxesBottom is 136 and the range text
    // starts at 146.
    const int rows = (n + kBoxesPerRow - 1) / kBoxesPerRow;
    const int boxesBottom = 80 + 28 * rows;

    auto* freqText = new QLabel(
        QStringLiteral(
            "Equalizer Frequencies: These may be any set of values you need, with only two "
            "restrictions. (1) They MUST be in correct numeric order, and (2) They MUST be at "
            "least 1 Hz apart from each other. Don't forget to click SAVE to preserve the new "
            "equalizer."),
        this);
    freqText->setWordWrap(true);
    freqText->setGeometry(10, 8, 450, 66);
    for (int i = 0; i < n; ++i)
    {
        auto* box =
            new QLineEdit(QString::number(record.bandFrequency[static_cast<size_t>(i)]), this);
        // Each box is named after its band's id, so band 0 is "band1500".
        box->setObjectName(QStringLiteral("band%1").arg(kFirstBandId + i));
        box->setMaxLength(20);
        box->setGeometry(BoxRect(i));
        boxes_.push_back(box);
    }
    auto* rangeText = new QLabel(
        QStringLiteral(
            "+/- Decibel range of each slider. This setting controls the maximum level of boost "
            "or cut possible. Use a smaller value for more precise adjustment, or a larger value "
            "if really deep boost/cut action is required."),
        this);
    rangeText->setWordWrap(true);
    rangeText->setGeometry(80, boxesBottom + 10, 380, 66);
    range_ = new QLineEdit(QString::number(record.rangeDb), this);
    range_->setMaxLength(20);
    range_->setGeometry(10, boxesBottom + 20, 57, 20);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    ok->setDefault(true);
    ok->setGeometry(300, boxesBottom + 86, 75, 24);
    cancel->setGeometry(385, boxesBottom + 86, 75, 24);
    connect(ok, &QPushButton::clicked, this, &CEqEditorDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    setFixedSize(470, boxesBottom + 120);
}

int CEqEditorDialog::exec()
{
    if (!openError_.isEmpty())
    {
        // A connected receiver gets the message instead of a modal box, which would block a test.
        if (isSignalConnected(QMetaMethod::fromSignal(&CEqEditorDialog::Refused)))
            emit Refused(openError_);
        else
            QMessageBox::critical(parentWidget(), QStringLiteral("Tessaro"), openError_);
        // Sets the result as well, so result() agrees with the return value though the dialog
        // never appears.
        setResult(QDialog::Rejected);
        return QDialog::Rejected;
    }
    return QDialog::exec();
}

void CEqEditorDialog::accept()
{
    std::vector<std::string> texts;
    for (auto* box : boxes_)
        texts.push_back(box->text().left(20).toStdString());
    const std::string problem =
        ApplyEqEditorValues(record_, texts, range_->text().left(20).toStdString());
    if (!problem.empty())
    {
        lastRefusal_ = QString::fromStdString(problem);
        if (isSignalConnected(QMetaMethod::fromSignal(&CEqEditorDialog::Refused)))
            emit Refused(lastRefusal_);
        else
            QMessageBox::critical(this, QStringLiteral("Tessaro"), Plain(problem));
        return; // stays open
    }
    // A successful OK clears the previous refusal, so LastRefusal() is empty after it.
    lastRefusal_.clear();
    QDialog::accept();
}
