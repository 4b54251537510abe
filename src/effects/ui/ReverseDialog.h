#pragma once
#include "effects/ui/EffectPage.h"

// The "Reversal" page: writes a copy of a file with its frames in reverse order.
class CReverseDialog : public CEffectPage
{
    Q_OBJECT
public:
    static constexpr int kStartId = 1010;
    static constexpr int kProgressId = 1123;

    CReverseDialog(QWidget* parent, IMessageSink* sink);

    void OnStart();

protected:
    QString DerivedOutput(const QString& input) const override;
};
