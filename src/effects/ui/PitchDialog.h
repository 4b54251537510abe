#pragma once
#include "effects/ui/EffectPage.h"

class CSkinCheckBox;
class CSpinArrows;

// The "Pitch Adjustment" page: shifts the pitch of a file by an interval in semitones or a
// ratio, keeping its length.
class CPitchDialog : public CEffectPage
{
    Q_OBJECT
public:
    static constexpr int kOverwriteId = 1007;
    static constexpr int kIntervalId = 1005, kIntervalSpinId = 1098;
    static constexpr int kRatioId = 1006;
    static constexpr int kStartId = 1010;
    static constexpr int kProgressId = 1009;

    CPitchDialog(QWidget* parent, IMessageSink* sink);

    float Ratio() const { return ratio_; }
    // Start: runs the shift on a worker; the dialog closes afterwards.
    void OnStart();

protected:
    QString DerivedOutput(const QString& input) const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnIntervalChanged(const QString& text);
    void OnRatioEdited(const QString& text);

    QLineEdit* interval_ = nullptr;
    QLineEdit* ratioBox_ = nullptr;
    CSkinCheckBox* overwrite_ = nullptr;
    float ratio_ = 1.0f;
};
