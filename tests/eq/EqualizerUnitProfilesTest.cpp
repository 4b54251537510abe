/*
 * Exercises profile storage in CEqualizerUnit. Each profile is a .teq file named after it in a
 * profiles folder under a temporary directory, and the file holds the ProfileToBytes record. Tests
 * create files directly with WriteProfile and WriteBytes, or through NewProfile. They then build a
 * unit on the folder and call InitProfiles, LoadProfile or SelectProfileByName. Checks cover the
 * listed and selected names, both channel records (GetProfile and GetRightProfile), the status
 * texts recorded by CRecordingEqView and the error texts collected by CRecordingMessageSink. Load
 * tests cover corrections made on load, short files overlaying the current record, and failures
 * that must leave the record unchanged.
 */
#include "eq/EqProfileFiles.h"
#include "eq/EqualizerUnit.h"

#include "EqTestViews.h"
#include "TempDir.h"
#include "WaveFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace
{
// Writes exactly size bytes, so passing fewer than a record's length produces a truncated profile
// file.
void WriteBytes(const std::string& path, const void* data, size_t size)
{
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void WriteProfile(const std::string& path, const EqProfile& p)
{
    const auto bytes = ProfileToBytes(p);
    WriteBytes(path, bytes.data(), bytes.size());
}

class EqualizerUnitProfilesTest : public ::testing::Test
{
protected:
    // The profiles folder is not created here. Tests that write files first create it, while the
    // first-start test expects the unit to write into it on its own.
    std::string Folder() const { return dir_.Path() + "/profiles/"; }

    CTempDir dir_;
    CRecordingMessageSink sink_;
    CRecordingEqView view_;
};
} // namespace

// With no profiles present, InitProfiles writes Flat.teq holding the default record named Flat,
// lists and selects it, and reports the save through the view without any sink message.
TEST_F(EqualizerUnitProfilesTest, FirstStartCreatesTheFlatProfileFromTheDefaults)
{
    CEqualizerUnit unit(Folder(), &sink_);
    unit.SetView(&view_);
    unit.InitProfiles();
    ASSERT_EQ(unit.GetProfileNames(), std::vector<std::string>{"Flat"});
    EXPECT_EQ(unit.GetSelectedProfileName(), "Flat");
    const auto bytes = ReadFileBytes(Folder() + "Flat.teq");
    ASSERT_EQ(bytes.size(), kEqProfileBytes);
    EqProfile expected;
    SetProfileName(expected, "Flat");
    const auto want = ProfileToBytes(expected);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), want.begin()));
    EXPECT_EQ(view_.statuses.back(), "Saved equalizer profile \"Flat\"");
    EXPECT_TRUE(sink_.Entries().empty());
}

TEST_F(EqualizerUnitProfilesTest, SavedProfileLoadsBackByteForByte)
{
    CEqualizerUnit unit(Folder(), &sink_);
    unit.InitProfiles();
    // Control changes made before NewProfile are what gets saved. A second unit on the same folder
    // then lists both names and loads Loud onto both channel records.
    unit.SetBandPosition(2, 10);
    unit.SetCompressorEnabled(true);
    unit.SetReleasePosition(40);
    ASSERT_TRUE(unit.NewProfile("Loud"));
    const auto saved = ReadFileBytes(Folder() + "Loud.teq");

    CEqualizerUnit other(Folder(), &sink_);
    other.SetView(&view_);
    other.InitProfiles();
    EXPECT_EQ(other.GetProfileNames(), (std::vector<std::string>{"Flat", "Loud"}));
    other.SelectProfileByName("Loud");
    EXPECT_EQ(other.GetSelectedProfileName(), "Loud");
    const auto loaded = ProfileToBytes(other.GetProfile());
    EXPECT_TRUE(std::equal(saved.begin(), saved.end(), loaded.begin()));
    EXPECT_EQ(other.GetControlPositions().band[2], 10);
    EXPECT_TRUE(other.GetControlPositions().compressor);
    // Both channels take the file; the right record carries the same settings.
    EXPECT_EQ(other.GetRightProfile().bandPosition[2], 10);
    // Lookup is case-sensitive: "loud" matches nothing and the selection stays on "Loud".
    other.SelectProfileByName("loud"); // names match exactly
    EXPECT_EQ(other.GetSelectedProfileName(), "Loud");
}

TEST_F(EqualizerUnitProfilesTest, NewNamesAreCleanedAndAFailedSaveIsReported)
{
    struct Row
    {
        const char* name;
        std::string typed;
        std::string listed; // empty: nothing added
        bool saved;
    };
    // The 29-character name is cut to 20 characters, with its spaces turned into underscores. "/"
    // becomes "_" while "?" is kept. A one-character name is refused and adds nothing. "Blocked"
    // is listed and selected, but the save fails because a directory already sits at Blocked.teq.
    const Row rows[] = {
        {"plain", "Jazz", "Jazz", true},
        {"cut to 20", "A name that is thirty chars..", "A_name_that_is_thirt", true},
        {"slash kept out of the path", "a/b?", "a_b?", true},
        {"too short", "x", "", false},
        {"a folder in the way", "Blocked", "Blocked", false},
    };
    // Created once before the loop, so every row's fresh unit meets the same directory in the way.
    fs::create_directories(Folder() + "Blocked.teq");
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        CRecordingMessageSink sink;
        CEqualizerUnit unit(Folder(), &sink);
        EXPECT_EQ(unit.NewProfile(row.typed), row.saved);
        if (row.listed.empty())
        {
            EXPECT_TRUE(unit.GetProfileNames().empty());
            continue;
        }
        EXPECT_EQ(unit.GetSelectedProfileName(), row.listed);
        EXPECT_EQ(fs::is_regular_file(Folder() + row.listed + ".teq"), row.saved);
        if (row.saved)
            EXPECT_TRUE(sink.Texts().empty());
        else
            EXPECT_EQ(sink.Texts(),
                      std::vector<std::string>{"Unable to save equalizer profile information."});
    }
    // No temporary file is left behind by the failed save.
    for (const auto& e : fs::directory_iterator(Folder()))
        EXPECT_EQ(e.path().extension(), ".teq") << e.path();
}

TEST_F(EqualizerUnitProfilesTest, QuietProfileWithBothStagesOffLoadsAtFullGain)
{
    fs::create_directories(Folder());
    struct Row
    {
        const char* name;
        int eq, comp;
        double stored, loaded;
    };
    // A stored gain of 0.3 with both stages off loads as 1.0, whereas 0.5 stays 0.5. With either
    // stage on, 0.3 is kept. The correction applies to both channel records.
    const Row rows[] = {
        {"both off, 0.3", 0, 0, 0.3, 1.0},
        {"both off, 0.5", 0, 0, 0.5, 0.5},
        {"eq on, 0.3", 1, 0, 0.3, 0.3},
        {"compressor on, 0.3", 0, 1, 0.3, 0.3},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        EqProfile p;
        p.eqEnabled = row.eq;
        p.compEnabled = row.comp;
        p.masterGain = row.stored;
        // Each row overwrites the same Q.teq and builds a fresh unit, so no state carries over
        // between rows; LoadProfile returns 0 on success.
        WriteProfile(Folder() + "Q.teq", p);
        CEqualizerUnit unit(Folder(), &sink_);
        ASSERT_EQ(unit.LoadProfile("Q"), 0);
        EXPECT_EQ(unit.GetProfile().masterGain, row.loaded);
        EXPECT_EQ(unit.GetRightProfile().masterGain, row.loaded);
    }
}

TEST_F(EqualizerUnitProfilesTest, PeakLevelOutsideItsRangeLoadsAsOne)
{
    fs::create_directories(Folder());
    // Out-of-range or NaN peak levels are corrected to 1.0 rather than failing the load, so
    // LoadProfile still returns 0.
    for (double level : {0.05, 2.5, std::numeric_limits<double>::quiet_NaN()})
    {
        SCOPED_TRACE(level);
        EqProfile p;
        p.compPeakLevel = level;
        WriteProfile(Folder() + "P.teq", p);
        CEqualizerUnit unit(Folder(), &sink_);
        ASSERT_EQ(unit.LoadProfile("P"), 0);
        EXPECT_EQ(unit.GetProfile().compPeakLevel, 1.0);
    }
}

TEST_F(EqualizerUnitProfilesTest, ShortFileLeavesTheFieldsBeyondItsEnd)
{
    fs::create_directories(Folder());
    EqProfile p;
    p.bandPosition[0] = 10;
    p.bandPosition[14] = 90;
    const auto bytes = ProfileToBytes(p);
    // 200 bytes reach into the band positions: slot (200 - 132) / 4 = 17 is the first one missing.
    // Slots 0 and 14 (byte 188) are therefore read from the file. rangeDb and the master gain lie
    // beyond the cut, so they keep the values set before the load.
    WriteBytes(Folder() + "Short.teq", bytes.data(), 200); // ends inside the band positions
    CEqualizerUnit unit(Folder(), &sink_);
    EqProfile edited = unit.GetProfile();
    edited.rangeDb = 40;
    ASSERT_TRUE(unit.ApplyEdit(edited));
    // Position 20 gives a master gain of 1 - 20 / 100 = 0.8, which survives the short load.
    unit.SetMasterGainPosition(20);
    ASSERT_EQ(unit.LoadProfile("Short"), 0);
    const EqProfile got = unit.GetProfile();
    EXPECT_EQ(got.bandPosition[0], 10);
    EXPECT_EQ(got.bandPosition[14], 90);
    EXPECT_EQ(got.rangeDb, 40);
    EXPECT_DOUBLE_EQ(got.masterGain, 0.8);
}

TEST_F(EqualizerUnitProfilesTest, LoadFailuresAreReportedWithTheirReason)
{
    fs::create_directories(Folder());
    EqProfile hostile;
    hostile.bandCount = 1000000;
    // A band count of 1000000 and a NaN attack both fail the load check, while Fine holds
    // defaults. Fine sorts first and is the one loaded at start.
    WriteProfile(Folder() + "Hostile.teq", hostile);
    EqProfile nan;
    nan.attackSeconds = std::numeric_limits<double>::quiet_NaN();
    WriteProfile(Folder() + "NotANumber.teq", nan);
    WriteProfile(Folder() + "Fine.teq", EqProfile{});

    CEqualizerUnit unit(Folder(), &sink_);
    unit.SetView(&view_);
    unit.InitProfiles();
    ASSERT_EQ(unit.GetSelectedProfileName(), "Fine");
    // Moves band 1 so the current record differs from any file. Removing Fine.teq then makes
    // reloading it fail to open.
    unit.SetBandPosition(1, 0);
    const auto before = ProfileToBytes(unit.GetProfile());
    fs::remove(Folder() + "Fine.teq");

    struct Row
    {
        const char* name;
        const char* profile;
        const char* messageStart;
    };
    // Reason 1 is a file that cannot be opened. Reason 3 is a rejected record, followed by CRLF
    // and the checker's text.
    const Row rows[] = {
        {"file gone", "Fine", "Load failed. Reason: 1"},
        {"absurd band count", "Hostile", "Load failed. Reason: 3\r\nThe band count"},
        {"attack not a number", "NotANumber", "Load failed. Reason: 3\r\nThe attack time"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const size_t count = sink_.Texts().size();
        unit.SelectProfileByName(row.profile);
        // Each failed selection posts exactly one sink message.
        ASSERT_EQ(sink_.Texts().size(), count + 1);
        // rfind with position 0 returns 0 only when the text starts with the prefix.
        EXPECT_EQ(sink_.Texts().back().rfind(row.messageStart, 0), 0u) << sink_.Texts().back();
        EXPECT_EQ(ProfileToBytes(unit.GetProfile()), before) << "a failed load changes nothing";
    }
}

TEST_F(EqualizerUnitProfilesTest, FirstProfileOfTheSortedListIsLoadedAtStart)
{
    fs::create_directories(Folder());
    EqProfile a, b;
    a.rangeDb = 30;
    b.rangeDb = 10;
    WriteProfile(Folder() + "beta.teq", b);
    // Alpha is written after beta, yet it is listed first and loaded (rangeDb 30), so start-up
    // order follows the name rather than creation order. notes.txt is not listed because only .teq
    // files count.
    WriteProfile(Folder() + "Alpha.teq", a);
    WriteBytes(Folder() + "notes.txt", "x", 1);
    CEqualizerUnit unit(Folder(), &sink_);
    unit.InitProfiles();
    EXPECT_EQ(unit.GetProfileNames(), (std::vector<std::string>{"Alpha", "beta"}));
    EXPECT_EQ(unit.GetSelectedProfileName(), "Alpha");
    EXPECT_EQ(unit.GetProfile().rangeDb, 30);
}

TEST_F(EqualizerUnitProfilesTest, ResetCentresEveryBand)
{
    CEqualizerUnit unit(Folder(), &sink_);
    unit.SetView(&view_);
    unit.SetEqEnabled(true);
    for (int band = 0; band < 15; ++band)
        unit.SetBandPosition(band, band * 7);
    ASSERT_TRUE(unit.ResetBands());
    for (int band = 0; band < 15; ++band)
    {
        EXPECT_EQ(unit.GetProfile().bandPosition[band], 50);
        EXPECT_EQ(unit.GetRightProfile().bandPosition[band], 50);
    }
    // After the reset, every point of the left bank's response is exactly 1.0, a flat curve.
    for (double v : unit.LeftBank().Response())
        ASSERT_EQ(v, 1.0);
    EXPECT_EQ(view_.statuses.back(), "EQ SLIDERS RESET TO 0 dB POSITIONS");
}

TEST_F(EqualizerUnitProfilesTest, EditChangesFrequenciesAndRangeOfBothBanks)
{
    CEqualizerUnit unit(Folder(), &sink_);
    // At 22050 Hz, band 13 at its default 12500 Hz is disabled. Moving it to 10500 Hz enables it
    // again.
    unit.SetSampleRate(22050);
    EXPECT_FALSE(unit.IsBandEnabled(13));
    EqProfile edited = unit.GetProfile();
    edited.bandFrequency[13] = 10500;
    edited.bandFrequency[14] = 10600;
    edited.rangeDb = 6;
    ASSERT_TRUE(unit.ApplyEdit(edited));
    EXPECT_TRUE(unit.IsBandEnabled(13));
    EXPECT_EQ(unit.GetRightProfile().bandFrequency[14], 10600);
    EXPECT_EQ(unit.GetRightProfile().rangeDb, 6);
    // Position 0 gives the full boost of rangeDb, here 6 dB, so the checked response value is
    // 10^(6/20), about 1.995.
    unit.SetBandPosition(14, 0);
    EXPECT_NEAR(unit.LeftBank().Response()[4096], std::pow(10.0, 6.0 / 20.0), 1e-12);
}

TEST_F(EqualizerUnitProfilesTest, OnlyRegularFilesLoad)
{
    fs::create_directories(Folder() + "Dir.teq");
    ASSERT_EQ(::mkfifo((Folder() + "Pipe.teq").c_str(), 0600), 0);
    CEqualizerUnit unit(Folder(), &sink_);
    // A fifo with no writer would block a plain open for ever, with the unit lock held.
    EXPECT_EQ(unit.LoadProfile("Pipe"), CEqualizerUnit::kLoadCannotOpen);
    EXPECT_EQ(unit.LoadProfile("Dir"), CEqualizerUnit::kLoadCannotOpen);
    EXPECT_EQ(unit.LoadProfile("Missing"), CEqualizerUnit::kLoadCannotOpen);
}
