#include "effects/ui/EffectTools.h"
#include "ControllerRig.h"
#include "EffectsUiSupport.h"
#include "effects/ui/EffectsDialog.h"
#include "effects/ui/ExcerptDialog.h"
#include "effects/ui/PitchDialog.h"
#include "effects/ui/TaperDialog.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace
{
// Runs check on the dialog of type D once it is open (inside its exec), then closes it
// unless check did.
template <typename D> void WhileOpen(const std::function<void(D&)>& check, bool* seen)
{
    QTimer::singleShot(0,
                       [check, seen]
                       {
                           for (QWidget* w : QApplication::topLevelWidgets())
                               if (auto* d = qobject_cast<D*>(w); d && d->isVisible())
                               {
                                   *seen = true;
                                   check(*d);
                                   if (d->isVisible()) d->reject();
                                   return;
                               }
                       });
}
} // namespace

TEST(EffectToolsTest, EachToolStopsTheTransportAndHoldsItWhileOpen)
{
    ControllerRig rig(5.0);
    const std::string file = rig.Wave("long.wav", 60);
    rig.c->Open();
    rig.c->ChangeFile(file);
    struct Row
    {
        const char* name;
        std::function<void(bool* seen)> open;
    };
    auto holds = [&rig]
    {
        EXPECT_EQ(rig.c->GetState(), CMainController::kStopped);
        // PLAY while a tool is open only stops.
        rig.c->OnPlay();
        EXPECT_EQ(rig.c->GetState(), CMainController::kStopped);
    };
    const Row rows[] = {
        {"effects",
         [&](bool* seen)
         {
             WhileOpen<CEffectsDialog>(
                 [&](CEffectsDialog& d)
                 {
                     holds();
                     EXPECT_EQ(TextOf(d.PitchPage()->Control(CEffectPage::kInputId)), Q(file));
                 },
                 seen);
             OpenEffectsDialog(nullptr, &rig.messages, *rig.c, {});
         }},
        {"taper",
         [&](bool* seen)
         {
             WhileOpen<CTaperDialog>([&](CTaperDialog&) { holds(); }, seen);
             EXPECT_FALSE(OpenTaperDialog(nullptr, &rig.messages, *rig.c));
         }},
        {"excerpt",
         [&](bool* seen)
         {
             WhileOpen<CExcerptDialog>(
                 [&](CExcerptDialog& d)
                 {
                     holds();
                     EXPECT_EQ(d.ExcerptFile(), Q(rig.c->Settings().excerptFile));
                     Type(d.Control(CExcerptDialog::kFileId), Q(rig.dir.File("mine.wav")));
                 },
                 seen);
             OpenExcerptDialog(nullptr, &rig.messages, *rig.c);
             // The name the dialog ended with is kept for the next time.
             EXPECT_EQ(rig.c->Settings().excerptFile, rig.dir.File("mine.wav"));
         }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        rig.c->OnPlay();
        ASSERT_EQ(rig.c->GetState(), CMainController::kPlaying);
        bool seen = false;
        row.open(&seen);
        EXPECT_TRUE(seen);
        // Closed: PLAY plays again.
        rig.c->OnPlay();
        EXPECT_EQ(rig.c->GetState(), CMainController::kPlaying);
        rig.c->OnStop();
    }
    EXPECT_TRUE(rig.Errors().empty());
}

TEST(EffectToolsTest, TaperIsForWaveFilesOnly)
{
    ControllerRig rig;
    rig.c->Open();
    CAudioFormat mp3 = rig.c->GetCurrentFormat();
    mp3.encodeType = 1;
    rig.c->SetRecordingFormat(mp3);
    bool seen = false;
    WhileOpen<CTaperDialog>([](CTaperDialog&) {}, &seen);
    EXPECT_FALSE(OpenTaperDialog(nullptr, &rig.messages, *rig.c));
    EXPECT_FALSE(seen);
    EXPECT_EQ(rig.Errors(), std::vector<std::string>{kTaperWaveOnlyText});
    QApplication::processEvents();
}

// A completed taper reloads the file's information: the added silence shows in the length.
TEST(EffectToolsTest, TaperReloadsTheLengthAfterwards)
{
    ControllerRig rig;
    const std::string file = rig.Wave("take.wav", 6);
    rig.c->Open();
    rig.c->ChangeFile(file);
    rig.c->LoadFileInfo();
    ASSERT_EQ(rig.c->GetLength(), 6);
    bool seen = false;
    WhileOpen<CTaperDialog>(
        [](CTaperDialog& d)
        {
            Click(d.Control(CTaperDialog::kBeginId));
            d.WaitForJob();
        },
        &seen);
    EXPECT_TRUE(OpenTaperDialog(nullptr, &rig.messages, *rig.c));
    EXPECT_EQ(rig.c->GetLength(), 8);
}
