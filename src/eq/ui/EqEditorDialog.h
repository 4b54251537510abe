#pragma once
#include "eq/EqProfile.h"

#include <QDialog>

#include <vector>

class QLineEdit;

// "Equalizer Editor": the dB range and one frequency box per band, on a copy of a record.
// OK checks the values (EqEditor's rules) and keeps the dialog open with the rule's message
// until they are valid. A record with no bands or too many to edit cannot be opened:
// OpenError() is then non-empty and exec() shows it and returns Rejected.
class CEqEditorDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kRangeId = 1120;
    static constexpr int kFirstBandId = 1500;
    static constexpr int kBoxesPerRow = 7;

    CEqEditorDialog(const EqProfile& record, QWidget* parent = nullptr);

    const EqProfile& Record() const { return record_; }
    const QString& OpenError() const { return openError_; }
    QLineEdit* RangeEdit() const { return range_; }
    QLineEdit* FrequencyEdit(int band) const { return boxes_.at(static_cast<size_t>(band)); }
    // The message of the last refused OK (empty when none).
    const QString& LastRefusal() const { return lastRefusal_; }
    // Box i's rectangle.
    static QRect BoxRect(int band);

    int exec() override;
    void accept() override;

signals:
    // Shown in a message box unless something is connected (tests).
    void Refused(const QString& message);

private:
    EqProfile record_;
    QString openError_;
    QString lastRefusal_;
    QLineEdit* range_ = nullptr;
    std::vector<QLineEdit*> boxes_;
};
