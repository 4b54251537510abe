#include "effects/ui/EffectsDialog.h"

#include "display/ui/SkinButton.h"
#include "effects/ui/PitchDialog.h"
#include "effects/ui/PostEqDialog.h"
#include "effects/ui/ReverseDialog.h"
#include "effects/ui/TempoDialog.h"

#include <QKeyEvent>
#include <QTabBar>
#include <QTabWidget>

namespace
{
const char* const kTabStyle =
    "QTabWidget::pane { border: 1px solid #0c0c0c; border-top-color: #4a4a4a; top: -1px; }"
    "QTabBar::tab { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #5a5f66, stop:1 "
    "#34373c); color: #d8dce2; border: 1px solid #0c0c0c; border-bottom: none; padding: 3px 9px; "
    "margin-right: 1px; }"
    "QTabBar::tab:selected { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #8a9099, "
    "stop:1 #4a4e55); color: #ffffff; }"
    "QTabBar::tab:disabled { color: #707070; }"
    "QTabBar::tab:selected:disabled { color: #e0e0e0; background: #4a4e55; }";
} // namespace

CEffectsDialog::CEffectsDialog(QWidget* parent, IMessageSink* sink, CEqualizerUnit* unit,
                               const QString& inputName)
    : CSkinDialog(parent, QStringLiteral("Effects"), 314, 204)
{
    // Return and Enter end nothing here; the pages' own buttons start their tools.
    SetDefaultButton(0);
    tabs_ = new QTabWidget(this);
    tabs_->setAccessibleName(QStringLiteral("Effects"));
    Register(kTabId, tabs_);
    tabs_->setGeometry(Scaled(6, 6, 302, 178));
    tabs_->setStyleSheet(QString::fromUtf8(kTabStyle));
    tabs_->setFont(font());
    pitch_ = new CPitchDialog(nullptr, sink);
    tempo_ = new CTempoDialog(nullptr, sink);
    postEq_ = new CPostEqDialog(nullptr, sink, unit);
    reverse_ = new CReverseDialog(nullptr, sink);
    // In tab order, as the pages' resources 105, 107, 155 and 156.
    tabs_->addTab(pitch_, QStringLiteral("Pitch Adjustment"));
    tabs_->addTab(tempo_, QStringLiteral("Tempo Adjustment"));
    tabs_->addTab(postEq_, QStringLiteral("Post Equalize and Compress"));
    tabs_->addTab(reverse_, QStringLiteral("Reversal"));
    for (int i = 0; i < tabs_->count(); ++i)
    {
        CEffectPage* page = Page(i);
        page->SetInputName(inputName);
        connect(page, &CEffectPage::Completed, this, &CEffectsDialog::PageDone);
        connect(page, &CEffectPage::RunningChanged, this,
                [this](bool running)
                {
                    running_ = running;
                    // One tool at a time: the other pages wait until this one is done.
                    tabs_->tabBar()->setEnabled(!running);
                });
    }

    connect(AddButton(kCancelId, QStringLiteral("Cancel"), 252, 188, 56, 12),
            &QAbstractButton::clicked, this, &CEffectsDialog::reject);
}

CEffectPage* CEffectsDialog::Page(int index) const
{
    return qobject_cast<CEffectPage*>(tabs_->widget(index));
}

void CEffectsDialog::SetShowEqualizer(std::function<void()> show)
{
    postEq_->showEqualizer = std::move(show);
}

void CEffectsDialog::PageDone(bool accepted)
{
    if (accepted)
        accept();
    else
        QDialog::reject();
}

void CEffectsDialog::reject()
{
    // A running tool is stopped first; its page then ends the dialog.
    for (int i = 0; i < tabs_->count(); ++i)
        if (Page(i)->Cancel()) return;
    QDialog::reject();
}

void CEffectsDialog::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const bool endKey = key == Qt::Key_Return || key == Qt::Key_Enter;
    // The pitch and tempo pages keep Enter, typed into their number boxes, from ending the
    // dialog; Escape closes it from every page, as in every other dialog.
    if (endKey && (tabs_->currentIndex() == kPitchPage || tabs_->currentIndex() == kTempoPage))
    {
        event->accept();
        return;
    }
    CSkinDialog::keyPressEvent(event);
}
