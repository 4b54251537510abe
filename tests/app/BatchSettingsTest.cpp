/*
 * Checks that the batch conversion's output format and folder default to a fixed format and to a
 * Tessaro folder under XDG_MUSIC_DIR, and that values saved through one store come back through a
 * fresh store on the same folder.
 */
#include "ControllerRig.h"

#include "app/AppSettings.h"
#include "core/SettingsStore.h"

#include <gtest/gtest.h>

#include <fstream>

TEST(BatchSettingsTest, BatchFormatAndFolderHaveDefaultsAndSurviveARestart)
{
    CTempDir dir;
    ::setenv("XDG_MUSIC_DIR", dir.File("music").c_str(), 1);
    const AppSettings fresh = AppSettings::Defaults();
    EXPECT_EQ(fresh.lastBatchOutFormat, "0 2 16 4 44100 5 192");
    EXPECT_EQ(fresh.lastBatchOutPath, dir.File("music") + "/Tessaro/");

    {
        CSettingsStore store(dir.File("cfg"));
        AppSettings s = AppSettings::Defaults();
        s.lastBatchOutFormat = "1 18 16 36 44100 5 192";
        s.lastBatchOutPath = "/srv/converted/";
        s.Save(store, true, true, true);
        // store.Save writes the file, and the store is destroyed at the end of the block before a
        // second store reopens the same folder.
        ASSERT_TRUE(store.Save());
    }
    CSettingsStore again(dir.File("cfg"));
    AppSettings loaded;
    loaded.Load(again);
    EXPECT_EQ(loaded.lastBatchOutFormat, "1 18 16 36 44100 5 192");
    EXPECT_EQ(loaded.lastBatchOutPath, "/srv/converted/");
}
