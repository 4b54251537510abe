#include "effects/ui/EffectTools.h"
#include "ControllerRig.h"
#include "EffectsUiSupport.h"
#include "core/TimeText.h"
#include "display/ui/SkinCheckBox.h"
#include "effects/ui/EffectsDialog.h"
#include "effects/ui/ExcerptDialog.h"
#include "effects/ui/PitchDialog.h"
#include "effects/ui/PostEqDialog.h"
#include "effects/ui/TaperDialog.h"

#include <QTabWidget>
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

// A tool that wrote over the working file leaves the window showing the file as it is now;
// one that did not leaves everything as it was, the recording format the user chose included.
TEST(EffectToolsTest, ClosingAToolThatWroteOverTheFileReloadsItsInformation)
{
    struct Row
    {
        const char* name;
        double seconds;
        int lengthAfter;
        bool rewritten;
        std::function<void(ControllerRig& rig, const std::string& file)> run;
    };
    const Row rows[] = {
        // Post-equalization in place keeps every frame: the length stays, the file is new.
        {"post-equalization in place", 6.0 - 100.0 / ControllerRig::kRate, 5, true,
         [](ControllerRig& rig, const std::string&)
         {
             bool seen = false;
             WhileOpen<CEffectsDialog>(
                 [](CEffectsDialog& d)
                 {
                     d.Tabs()->setCurrentIndex(CEffectsDialog::kPostEqPage);
                     CEffectPage* page = d.PostEqPage();
                     static_cast<CSkinCheckBox*>(page->Control(CPostEqDialog::kOverwriteId))
                         ->SetCheck(1);
                     Click(page->Control(CPostEqDialog::kStartId));
                     page->WaitForJob();
                 },
                 &seen);
             OpenEffectsDialog(nullptr, &rig.messages, *rig.c, {});
             EXPECT_TRUE(seen);
         }},
        // The excerpt file is the working file, and the excerpt dialog's taper rewrites it
        // with silence added at both ends.
        {"excerpt file tapered in place", 6.0, 8, true,
         [](ControllerRig& rig, const std::string& file)
         {
             bool seen = false, tapered = false;
             WhileOpen<CExcerptDialog>(
                 [&file, &tapered](CExcerptDialog& d)
                 {
                     Type(d.Control(CExcerptDialog::kFileId), Q(file));
                     WhileOpen<CTaperDialog>(
                         [](CTaperDialog& t)
                         {
                             Click(t.Control(CTaperDialog::kBeginId));
                             t.WaitForJob();
                         },
                         &tapered);
                     Click(d.Control(CExcerptDialog::kTaperId));
                 },
                 &seen);
             OpenExcerptDialog(nullptr, &rig.messages, *rig.c);
             EXPECT_TRUE(seen);
             EXPECT_TRUE(tapered);
         }},
        {"effects dialog closed without a run", 6.0, 6, false,
         [](ControllerRig& rig, const std::string&)
         {
             bool seen = false;
             WhileOpen<CEffectsDialog>([](CEffectsDialog&) {}, &seen);
             OpenEffectsDialog(nullptr, &rig.messages, *rig.c, {});
             EXPECT_TRUE(seen);
         }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        ControllerRig rig;
        const std::string file = rig.Wave("work.wav", row.seconds);
        rig.c->Open();
        rig.c->ChangeFile(file);
        ASSERT_EQ(rig.c->GetLength(), static_cast<int>(row.seconds));
        // The user picks the MP3 recording format after loading the file.
        rig.c->SelectFormat(1);
        ASSERT_EQ(rig.c->GetCurrentFormat().encodeType, 1);

        row.run(rig, file);

        EXPECT_EQ(rig.c->GetLength(), row.lengthAfter);
        const bool rewritten = row.rewritten;
        // Reloaded: the file's own format (WAVE) again; untouched: still the user's choice.
        EXPECT_EQ(rig.c->GetCurrentFormat().encodeType, rewritten ? 0 : 1);
        EXPECT_EQ(rig.c->Display().totalLength, FormatTime(row.lengthAfter));
        EXPECT_TRUE(rig.Errors().empty());
    }
}
