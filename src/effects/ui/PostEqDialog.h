#pragma once
#include "effects/ui/EffectPage.h"

class CEqualizerUnit;
class CSkinCheckBox;

// The "Post Equalize and Compress" page: runs a file through whatever the equalizer unit has
// switched on and writes a new WAVE file or rewrites the input.
class CPostEqDialog : public CEffectPage
{
    Q_OBJECT
public:
    static constexpr int kOverwriteId = 1121;
    static constexpr int kStartId = 1010;
    static constexpr int kProgressId = 1122;

    CPostEqDialog(QWidget* parent, IMessageSink* sink, CEqualizerUnit* unit);

    void OnStart();
    // Shows the equalizer unit window when the page comes up (the opener's window).
    std::function<void()> showEqualizer;

protected:
    QString DerivedOutput(const QString& input) const override;
    void RefreshEnables() override;
    void showEvent(QShowEvent* event) override;

private:
    CEqualizerUnit* unit_;
    CSkinCheckBox* overwrite_ = nullptr;
};
