#pragma once
#include "core/MessageSink.h"
#include "display/ui/SkinDialog.h"

#include <functional>

class QTabWidget;
class CEffectPage;
class CEqualizerUnit;
class CPitchDialog;
class CPostEqDialog;
class CReverseDialog;
class CTempoDialog;

// "Effects": the four file tools on the pages of one tab control, all given the working file.
// A page that completes its work closes the dialog with OK; Cancel closes it, and while a
// tool runs it stops the tool first (its partial output is removed).
class CEffectsDialog : public CSkinDialog
{
    Q_OBJECT
public:
    static constexpr int kTabId = 1001;
    static constexpr int kCancelId = 1;
    enum Page
    {
        kPitchPage = 0,
        kTempoPage = 1,
        kPostEqPage = 2,
        kReversePage = 3
    };

    // sink: where the tools' messages go (GUI thread); unit: the equalizer unit for
    // post-equalization (null: that page refuses with its message).
    CEffectsDialog(QWidget* parent, IMessageSink* sink, CEqualizerUnit* unit,
                   const QString& inputName);

    QTabWidget* Tabs() const { return tabs_; }
    CPitchDialog* PitchPage() const { return pitch_; }
    CTempoDialog* TempoPage() const { return tempo_; }
    CPostEqDialog* PostEqPage() const { return postEq_; }
    CReverseDialog* ReversePage() const { return reverse_; }
    CEffectPage* Page(int index) const;
    bool Running() const { return running_; }

    // The opener's way to show the equalizer unit window (post-equalization page).
    void SetShowEqualizer(std::function<void()> show);

public slots:
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool Busy() const override { return running_; }

private:
    void PageDone(bool accepted);

    QTabWidget* tabs_;
    CPitchDialog* pitch_;
    CTempoDialog* tempo_;
    CPostEqDialog* postEq_;
    CReverseDialog* reverse_;
    bool running_ = false;
    bool closeWhenStopped_ = false;
};
