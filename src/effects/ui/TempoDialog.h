#pragma once
#include "effects/ui/EffectPage.h"

class QPlainTextEdit;
class CSkinCheckBox;
class CSpinArrows;

// The "Tempo Adjustment" page: changes the tempo in steps of 25 % by resampling, then puts
// the pitch back unless told not to. Its log box tells how the run went.
class CTempoDialog : public CEffectPage
{
    Q_OBJECT
public:
    static constexpr int kNoPitchId = 1016;
    static constexpr int kIndexId = 1006, kIndexSpinId = 1098;
    static constexpr int kTempoId = 1005;
    static constexpr int kOldTimeId = 1015, kNewTimeId = 1017;
    static constexpr int kLogId = 1018;
    static constexpr int kStartId = 1014;
    static constexpr int kProgressId = 1009;

    CTempoDialog(QWidget* parent, IMessageSink* sink);

    int TempoIndex() const { return index_; }
    void OnStart();
    // The log box's text, lines joined by "\n".
    QString LogText() const;

protected:
    QString DerivedOutput(const QString& input) const override;
    void InputChanged() override;

private:
    void AppendLog(const QString& line);
    void RefreshPlayTimes();
    void SetIndex(int index);

    QLineEdit* indexBox_ = nullptr;
    CSpinArrows* indexSpin_ = nullptr;
    CSkinCheckBox* noPitch_ = nullptr;
    QPlainTextEdit* log_ = nullptr;
    int index_ = 4;
};
