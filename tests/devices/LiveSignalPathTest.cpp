/*
 * Exercises CLiveSignalPath, which sits between the wave player or recorder and the live displays.
 * The record and play-display hooks fill the scope vector, the spectrum input and the level
 * meters. The play-processing hook applies the equalizer, the difference and mono options, and
 * reports the position or posts end of play. A display thread or PlotPending hands finished
 * vectors to the plot targets. Fakes stand in for the host, meters and plots and record what
 * reaches them. Later tests run the path under CWavePlayer and CWaveRecorder on the file backend,
 * and through the command-line program, comparing the written WAV data with values computed here.
 */
#include "devices/LiveSignalPath.h"
#include "DeviceTestUtil.h"
#include "ProcessUtil.h"
#include "core/CommandSink.h"
#include "devices/FileBackend.h"
#include "devices/WavePlayer.h"
#include "devices/WaveRecorder.h"
#include "eq/EqualizerUnit.h"
#include "files/AudioFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

namespace
{
// The flags are read under a mutex because worker and display threads read them while tests change
// them. The playing state and position come from the real player once one is set; otherwise they
// are the playing flag and a fixed position of 7.
class CFakeHost : public ILiveSignalHost
{
public:
    LiveFlags GetLiveFlags() const override
    {
        std::lock_guard lock(mutex_);
        return flags;
    }
    bool IsPlayerPlaying() const override
    {
        const CWavePlayer* p = player.load();
        return p ? p->IsPlaying() : playing.load();
    }
    int GetPlayerPosition() const override
    {
        const CWavePlayer* p = player.load();
        return p ? p->GetPosition() : 7;
    }
    // Records each position the path reports, so tests can count them.
    void SetPosition(int seconds) override { positions.push_back(seconds); }
    void SetFlags(const LiveFlags& f)
    {
        std::lock_guard lock(mutex_);
        flags = f;
    }

    mutable std::mutex mutex_;
    LiveFlags flags;
    std::atomic<bool> playing{true};
    std::atomic<const CWavePlayer*> player{nullptr};
    std::vector<int> positions; // only written by one worker in these tests
};

class CRecordingMeter : public ILevelMeterInput
{
public:
    void FeedSample(int16_t s) override { fed.push_back(s); }
    // 8-bit samples are stored as 1000 plus the byte, so expectations can tell them from 16-bit
    // values.
    void FeedSample8(uint8_t x) override { fed.push_back(1000 + x); } // 8-bit marked apart
    void NoteClip() override { ++clips; }
    std::vector<int> fed;
    int clips = 0;
};

class CRecordingPlot : public ISignalPlot
{
public:
    struct Call
    {
        double offset;
        Rgb colour;
        double scale;
        int count;
    };
    // Only the vector's count is kept, under the lock, because the display thread may plot while
    // the test reads.
    void Plot(CSignalVector& v, double offset, Rgb colour, double scale) override
    {
        std::lock_guard lock(mutex);
        calls.push_back({offset, colour, scale, v.Count()});
    }
    size_t Count() const
    {
        std::lock_guard lock(mutex);
        return calls.size();
    }
    mutable std::mutex mutex;
    std::vector<Call> calls;
};

// A buffer of `frames` frames of the kind, all silent, with the given samples at its start
// (interleaved left, right for stereo).
std::vector<uint8_t> Buffer(SampleLayout kind, uint32_t frames, const std::vector<int>& start)
{
    // 8-bit silence is the unsigned mid value 128, 16-bit silence is 0. Stereo16 with 2048 frames,
    // for example, gives 2048 * 2 * 2 = 8192 bytes; the start values are written as samples in
    // order, not frames.
    const bool eight = kind == SampleLayout::Mono8 || kind == SampleLayout::Stereo8;
    const int channels = kind == SampleLayout::Stereo8 || kind == SampleLayout::Stereo16 ? 2 : 1;
    std::vector<uint8_t> b(static_cast<size_t>(frames) * channels * (eight ? 1 : 2),
                           eight ? 128 : 0);
    for (size_t i = 0; i < start.size(); ++i)
    {
        if (eight)
            b[i] = static_cast<uint8_t>(start[i]);
        else
        {
            const auto v = static_cast<int16_t>(start[i]);
            std::memcpy(&b[2 * i], &v, 2);
        }
    }
    return b;
}

// The index counts 16-bit samples, so for stereo, frame i has left at 2i and right at 2i + 1.
int16_t Sample16(const std::vector<uint8_t>& b, size_t index)
{
    int16_t v;
    std::memcpy(&v, &b[2 * index], 2);
    return v;
}

// A path with a host, recording meters and plots, windows as the flags say.
struct Rig
{
    // The flags decide which windows count as visible; both meters and both plot targets are
    // connected in every case.
    explicit Rig(bool scope = true, bool spectrum = true)
    {
        LiveFlags f;
        f.scopeVisible = scope;
        f.spectrumVisible = spectrum;
        host.SetFlags(f);
        path.SetMeters(&left, &right);
        path.SetPlotTargets(&scopePlot, &spectrumPlot);
    }
    CFakeHost host;
    CRecordingCommandSink commands;
    // Members are built in declaration order, so host and commands exist before the path takes
    // their addresses.
    CLiveSignalPath path{&host, &commands};
    CRecordingMeter left, right;
    CRecordingPlot scopePlot, spectrumPlot;
};

// Sets a band shape strong enough that equalized output differs from its input, which later tests
// check.
void MakeEqualizing(CEqualizerUnit& unit, int rate)
{
    unit.SetSampleRate(rate);
    unit.SetEqEnabled(true);
    unit.SetBandPosition(0, 0);
    unit.SetBandPosition(1, 0);
    unit.SetBandPosition(2, 10);
    unit.SetBandPosition(6, 100);
    unit.SetBandPosition(7, 100);
}

// Processes a whole buffer block by block the way the unit is meant to be called.
void ProcessDirect(CEqualizerUnit& unit, std::vector<uint8_t>& b, SampleLayout kind)
{
    // Bytes per frame: Mono8 1, Stereo16 4, and 2 for both Stereo8 and Mono16.
    const size_t frameBytes = kind == SampleLayout::Mono8      ? 1
                              : kind == SampleLayout::Stereo16 ? 4
                                                               : 2;
    // Only whole blocks of GetBlockLength frames are processed and trailing bytes are left
    // untouched, so callers pad to whole blocks first.
    const size_t block = static_cast<size_t>(unit.GetBlockLength()) * frameBytes;
    for (size_t k = 0; k + block <= b.size(); k += block)
    {
        switch (kind)
        {
        case SampleLayout::Mono8:
            unit.ProcessMono8(&b[k]);
            break;
        case SampleLayout::Stereo8:
            unit.ProcessStereo8(&b[k]);
            break;
        case SampleLayout::Mono16:
            unit.ProcessMono16(reinterpret_cast<int16_t*>(&b[k]));
            break;
        case SampleLayout::Stereo16:
            unit.ProcessStereo16(reinterpret_cast<int16_t*>(&b[k]));
            break;
        default:
            break;
        }
    }
}

std::vector<uint8_t> Noise(SampleLayout kind, uint32_t frames, uint32_t seed)
{
    // The fixed seed keeps the noise the same on every run. 8-bit bytes fall in 78..177 around
    // 128, and 16-bit samples in -6000..5999.
    std::mt19937 random(seed);
    auto b = Buffer(kind, frames, {});
    if (kind == SampleLayout::Mono8 || kind == SampleLayout::Stereo8)
        for (auto& x : b)
            x = static_cast<uint8_t>(128 + static_cast<int>(random() % 100) - 50);
    else
        for (size_t i = 0; i < b.size() / 2; ++i)
        {
            const auto v = static_cast<int16_t>(static_cast<int>(random() % 12000) - 6000);
            std::memcpy(&b[2 * i], &v, 2);
        }
    return b;
}
} // namespace

TEST(LiveSignalPathTest, ScopeValuesPerKindForBothHooks)
{
    // 8-bit scope values are the byte minus 128 for mono, or the sum of both bytes minus 256 for
    // stereo: (128, 3) gives -125. Record Stereo16 takes L - R/2: 1001 - 150 = 851 and -32768 -
    // 16383 = -49151. Play takes R/2 + L/2: 16383 + (-16384) = -1.
    struct Row
    {
        const char* name;
        SampleLayout kind;
        bool record;
        std::vector<int> samples;
        std::vector<double> scope;
        int fullScale;
    } rows[] = {
        {"Mono8 record", SampleLayout::Mono8, true, {0, 255, 128, 7}, {-128, 127, 0, -121}, 83},
        {"Mono8 play", SampleLayout::Mono8, false, {0, 255, 128, 7}, {-128, 127, 0, -121}, 83},
        {"Stereo8 record",
         SampleLayout::Stereo8,
         true,
         {0, 0, 255, 255, 128, 3},
         {-256, 254, -125},
         83},
        {"Stereo8 play",
         SampleLayout::Stereo8,
         false,
         {0, 0, 255, 255, 128, 3},
         {-256, 254, -125},
         83},
        {"Mono16 record",
         SampleLayout::Mono16,
         true,
         {-32768, 32767, 5},
         {-32768, 32767, 5},
         18000},
        {"Mono16 play", SampleLayout::Mono16, false, {-32768, 32767, 5}, {-32768, 32767, 5}, 18000},
        // Record: L - R/2; play: R/2 + L/2, halves truncated toward zero.
        {"Stereo16 record",
         SampleLayout::Stereo16,
         true,
         {1001, 301, -1001, -301, -32768, 32767},
         {851, -851, -49151},
         18000},
        {"Stereo16 play",
         SampleLayout::Stereo16,
         false,
         {1001, 301, -1001, -301, -32768, 32767},
         {650, -650, -1},
         18000},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        Rig rig(true, false);
        auto b = Buffer(row.kind, 2048, row.samples);
        if (row.record)
            rig.path.OnRecordBuffer(b.data(), 2048, row.kind);
        else
            rig.path.OnPlayDisplayBuffer(b.data(), 2048, row.kind);
        for (size_t i = 0; i < row.scope.size(); ++i)
            EXPECT_EQ(rig.path.ScopeVector().RawValue(int(i)), row.scope[i]) << i;
        // Silent frames map to 0 in every kind, so the last of the 1024 scope values stays 0.
        EXPECT_EQ(rig.path.ScopeVector().RawValue(1023), 0.0);
        // Scope full scale is 83 for 8-bit and 18000 for 16-bit; the spectrum's is 2500 either
        // way.
        EXPECT_EQ(rig.path.GetScopeFullScale(), row.fullScale);
        EXPECT_EQ(rig.path.GetSpectrumFullScale(), 2500);
    }
}

TEST(LiveSignalPathTest, SpectrumInputPerKindAndAnalysis)
{
    // 8-bit input is scaled by 128 after removing the offset, so 255 gives 127 * 128. Stereo8 uses
    // the left byte only. Stereo16 uses L - R/2 with truncation: -1001 - 3/2 = -1002.
    struct Row
    {
        const char* name;
        SampleLayout kind;
        std::vector<int> samples;
        std::vector<double> input;
    } rows[] = {
        {"Mono8", SampleLayout::Mono8, {0, 255, 128}, {-128 * 128.0, 127 * 128.0, 0}},
        {"Stereo8 takes the left channel",
         SampleLayout::Stereo8,
         {0, 255, 255, 0},
         {-128 * 128.0, 127 * 128.0}},
        {"Mono16", SampleLayout::Mono16, {-32768, 32767}, {-32768, 32767}},
        {"Stereo16 L - R/2", SampleLayout::Stereo16, {1001, 301, -1001, 3}, {851, -1002}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        for (bool record : {true, false})
        {
            Rig rig(false, true);
            auto b = Buffer(row.kind, 2048, row.samples);
            if (record)
                rig.path.OnRecordBuffer(b.data(), 2048, row.kind);
            else
                rig.path.OnPlayDisplayBuffer(b.data(), 2048, row.kind);
            for (size_t i = 0; i < row.input.size(); ++i)
                EXPECT_EQ(rig.path.SpectrumInput().RawValue(int(i)), row.input[i]) << i;
            // The spectrum input's index 511 is filled only from silent frames, so it stays 0.
            EXPECT_EQ(rig.path.SpectrumInput().RawValue(511), 0.0);
            EXPECT_GT(rig.path.SpectrumOutput().RawValue(0), 0.0); // analysed
            EXPECT_EQ(rig.path.ScopeVector().RawValue(0), 0.0);    // scope hidden: not filled
        }
    }
}

TEST(LiveSignalPathTest, ShortBuffersFeedOnlyWhatTheyHold)
{
    Rig rig;
    auto b = Buffer(SampleLayout::Mono16, 3, {100, 200, 300});
    // A stale value is planted beyond the three frames the buffer holds.
    rig.path.SpectrumInput().SetValue(100, 55.0);
    rig.path.OnPlayDisplayBuffer(b.data(), 3, SampleLayout::Mono16);
    EXPECT_EQ(rig.path.ScopeVector().RawValue(2), 300.0);
    EXPECT_EQ(rig.path.SpectrumInput().RawValue(2), 300.0);
    // Positions the buffer does not reach are cleared rather than kept, so the planted 55 reads 0.
    EXPECT_EQ(rig.path.SpectrumInput().RawValue(100), 0.0);
    // A null buffer with no frames and a buffer of layout None must both simply return.
    rig.path.OnPlayDisplayBuffer(nullptr, 0, SampleLayout::Mono16);
    rig.path.OnPlayDisplayBuffer(b.data(), 3, SampleLayout::None);
}

TEST(LiveSignalPathTest, MetersGetEveryFourthFrameOrEveryEighthForStereo16)
{
    struct Row
    {
        // Meters take frame 0 and every fourth frame after it, or every eighth for Stereo16.
        // Samples are 10 + index, so Stereo8 with nine frames feeds left 10, 18, 26 and right 11,
        // 19, 27, and Stereo16 with 17 frames feeds frames 0, 8 and 16.
        const char* name;
        SampleLayout kind;
        uint32_t frames;
        std::vector<int> left, right;
    } rows[] = {
        {"Mono8 five frames", SampleLayout::Mono8, 5, {1000 + 10, 1000 + 14}, {}},
        {"Stereo8 nine frames",
         SampleLayout::Stereo8,
         9,
         {1000 + 10, 1000 + 18, 1000 + 26},
         {1000 + 11, 1000 + 19, 1000 + 27}},
        {"Mono16 one frame", SampleLayout::Mono16, 1, {10}, {}},
        {"Mono16 eight frames", SampleLayout::Mono16, 8, {10, 14}, {}},
        {"Stereo16 seventeen frames", SampleLayout::Stereo16, 17, {10, 26, 42}, {11, 27, 43}},
        {"empty", SampleLayout::Stereo16, 0, {}, {}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        for (bool record : {true, false})
        {
            Rig rig(false, false);
            std::vector<int> samples(40);
            for (int i = 0; i < 40; ++i)
                samples[i] = 10 + i;
            // The buffer always holds the 40 numbered samples, even when fewer frames are passed.
            auto b = Buffer(row.kind, std::max<uint32_t>(row.frames, 40), samples);
            if (record)
                rig.path.OnRecordBuffer(b.data(), row.frames, row.kind);
            else
                rig.path.OnPlayDisplayBuffer(b.data(), row.frames, row.kind);
            EXPECT_EQ(rig.left.fed, row.left);
            EXPECT_EQ(rig.right.fed, row.right);
        }
    }
}

TEST(LiveSignalPathTest, AFullScaleInputSampleLightsItsChannelsClipLampWhereverItFalls)
{
    // Each full-scale sample sits where the meters' sparse picks do not look (index 3 of a
    // frame step); one below full scale lights nothing.
    struct Row
    {
        // Full scale is 32767 or -32768 for 16-bit and 0 or 255 for 8-bit; 32766, -32767, 1 and
        // 254 light nothing.
        const char* name;
        SampleLayout kind;
        std::vector<int> start;
        int left, right;
    } rows[] = {
        {"Mono16 top", SampleLayout::Mono16, {0, 0, 0, 32767}, 1, 0},
        {"Mono16 bottom", SampleLayout::Mono16, {0, 0, 0, -32768}, 1, 0},
        {"Mono16 just below", SampleLayout::Mono16, {0, 0, 0, 32766, -32767}, 0, 0},
        {"Stereo16 right", SampleLayout::Stereo16, {0, 0, 0, 0, 0, 0, 0, -32768}, 0, 1},
        {"Stereo16 left", SampleLayout::Stereo16, {0, 0, 0, 0, 0, 0, 32767}, 1, 0},
        {"Mono8 top", SampleLayout::Mono8, {128, 128, 128, 255}, 1, 0},
        {"Stereo8 bottom left", SampleLayout::Stereo8, {128, 128, 128, 128, 0, 128}, 1, 0},
        {"Stereo8 just inside", SampleLayout::Stereo8, {128, 128, 1, 254}, 0, 0},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        Rig rig(false, false);
        auto b = Buffer(row.kind, 64, row.start);
        rig.path.OnRecordBuffer(b.data(), 64, row.kind);
        EXPECT_EQ(rig.left.clips, row.left);
        EXPECT_EQ(rig.right.clips, row.right);
        // Played audio is no input.
        rig.path.OnPlayDisplayBuffer(b.data(), 64, row.kind);
        // The play-display hook counts no clips, so the count is unchanged.
        EXPECT_EQ(rig.left.clips, row.left);
    }
}

TEST(LiveSignalPathTest, HiddenWindowsPlotNothingButTheMetersAreFed)
{
    Rig rig(false, false);
    auto b = Buffer(SampleLayout::Stereo16, 2048, {5000, -5000});
    rig.path.OnRecordBuffer(b.data(), 2048, SampleLayout::Stereo16);
    rig.path.OnPlayDisplayBuffer(b.data(), 2048, SampleLayout::Stereo16);
    EXPECT_FALSE(rig.path.PlotPending(0));
    EXPECT_EQ(rig.scopePlot.Count(), 0u);
    // Stereo16 meters take every eighth frame: 2048 / 8 = 256 values per call, from both hooks.
    EXPECT_EQ(rig.left.fed.size(), 2u * 256);
    EXPECT_EQ(rig.right.fed.size(), 2u * 256);
}

TEST(LiveSignalPathTest, ShownWindowsArePlottedOncePerNewData)
{
    Rig rig(true, false);
    auto b = Buffer(SampleLayout::Mono8, 2048, {200});
    rig.path.OnPlayDisplayBuffer(b.data(), 2048, SampleLayout::Mono8);
    rig.path.OnPlayDisplayBuffer(b.data(), 2048,
                                 SampleLayout::Mono8); // two buffers before the plot: one wake
    // Two buffers leave a single plot pending; the next check finds none.
    ASSERT_TRUE(rig.path.PlotPending(0));
    EXPECT_FALSE(rig.path.PlotPending(0));
    ASSERT_EQ(rig.scopePlot.calls.size(), 1u);
    const auto scope = rig.scopePlot.calls[0];
    EXPECT_EQ(scope.colour, 13158416u);
    EXPECT_EQ(scope.offset, 0.0);
    EXPECT_EQ(scope.scale, 83.0);
    // The scope plot gets its 1024 values with offset 0 and the 8-bit full scale of 83.
    EXPECT_EQ(scope.count, 1024);
    ASSERT_EQ(rig.spectrumPlot.calls.size(),
              1u); // the hidden window is asked too and draws nothing
    const auto spectrum = rig.spectrumPlot.calls[0];
    EXPECT_EQ(spectrum.colour, 255u);
    EXPECT_EQ(spectrum.offset, -0.98);
    EXPECT_EQ(spectrum.scale, 2500.0);
    // The spectrum plot gets 256 values with offset -0.98 and scale 2500.
    EXPECT_EQ(spectrum.count, 256);
}

TEST(LiveSignalPathTest, DisplayThreadPlotsAndStops)
{
    Rig rig(false, true);
    rig.path.StartDisplayThread();
    ASSERT_TRUE(rig.path.IsDisplayThreadRunning());
    auto b = Buffer(SampleLayout::Mono16, 2048, {1000});
    rig.path.OnRecordBuffer(b.data(), 2048, SampleLayout::Mono16);
    // The display thread plots by itself; up to 5 s are allowed for it.
    EXPECT_TRUE(WaitFor([&] { return rig.spectrumPlot.Count() > 0; }, 5.0));
    rig.path.StopDisplayThread();
    EXPECT_FALSE(rig.path.IsDisplayThreadRunning());

    CLiveSignalPath headless(nullptr, nullptr); // no main window: no thread
    headless.StartDisplayThread();
    EXPECT_FALSE(headless.IsDisplayThreadRunning());
}

TEST(LiveSignalPathTest, LeftPhaseInvertOnRecording)
{
    Rig rig;
    LiveFlags f = rig.host.GetLiveFlags();
    f.leftPhaseInvert = true;
    rig.host.SetFlags(f);

    // The left bytes are mirrored about 128 as 256 - x, wrapping to a byte: 0xFF becomes 0x01,
    // 0x01 becomes 0xFF, and 0x00 and 0x80 stay.
    auto s8 = Buffer(SampleLayout::Stereo8, 2048, {0x00, 0x10, 0x80, 0x20, 0xFF, 0x30, 0x01, 0x40});
    rig.path.OnRecordBuffer(s8.data(), 2048, SampleLayout::Stereo8);
    EXPECT_EQ(std::vector<uint8_t>(s8.begin(), s8.begin() + 8),
              (std::vector<uint8_t>{0x00, 0x10, 0x80, 0x20, 0x01, 0x30, 0xFF, 0x40}));
    EXPECT_EQ(rig.path.ScopeVector().RawValue(2),
              0x01 + 0x30 - 256); // displays see the mirrored byte
    EXPECT_EQ(rig.left.fed[0], 1000 + 0x00);

    auto m8 = Buffer(SampleLayout::Mono8, 2048, {0xFF, 0x01});
    const auto m8Before = m8;
    rig.path.OnRecordBuffer(m8.data(), 2048, SampleLayout::Mono8);
    // Mono buffers are not inverted, 8-bit or 16-bit.
    EXPECT_EQ(m8, m8Before);

    auto m16 = Buffer(SampleLayout::Mono16, 2048, {1234});
    const auto m16Before = m16;
    rig.path.OnRecordBuffer(m16.data(), 2048, SampleLayout::Mono16);
    EXPECT_EQ(m16, m16Before);

    rig.left.fed.clear();
    auto s16 = Buffer(SampleLayout::Stereo16, 2048, {1000, 7, -32768, 7, 32767, 7});
    rig.path.OnRecordBuffer(s16.data(), 2048, SampleLayout::Stereo16);
    EXPECT_EQ(Sample16(s16, 0), -1000);
    EXPECT_EQ(Sample16(s16, 1), 7);
    // -32768 has no positive twin and becomes 32767, while 32767 becomes -32767.
    EXPECT_EQ(Sample16(s16, 2), 32767); // the one sample without a negative twin
    EXPECT_EQ(Sample16(s16, 4), -32767);
    // 1000 - 7/2 = 997: for 16-bit the scope saw the left sample before it was negated.
    EXPECT_EQ(rig.path.ScopeVector().RawValue(0), 1000 - 3); // displays fed before the inversion
    EXPECT_EQ(rig.left.fed[0], -1000);                       // meters after it
}

TEST(LiveSignalPathTest, DifferenceThenMonoOnPlay)
{
    struct Row
    {
        // 16-bit halves truncate toward zero. L-R puts L/2 - R/2 in both channels, so (1001, -301)
        // gives 500 + 150 = 650. Mono puts L/2 + R/2 in both. With both options, (3, 0) gives the
        // difference 1, which averages to 0. In 8-bit, L-R turns (255, 0) into 255 and (0, 255)
        // into 1, and mono adds the halves of the unsigned bytes: 127 + 127 = 254.
        const char* name;
        SampleLayout kind;
        bool lr, mono;
        std::vector<int> in, out;
    } rows[] = {
        {"16-bit untouched", SampleLayout::Stereo16, false, false, {1001, -301}, {1001, -301}},
        {"16-bit L-R",
         SampleLayout::Stereo16,
         true,
         false,
         {1001, -301, -32768, 32767},
         {650, 650, -32767, -32767}},
        {"16-bit mono",
         SampleLayout::Stereo16,
         false,
         true,
         {1001, -301, -32768, -32768},
         {350, 350, -32768, -32768}},
        {"16-bit both: the difference averaged with itself",
         SampleLayout::Stereo16,
         true,
         true,
         {1001, -301, 3, 0},
         {650, 650, 0, 0}},
        {"8-bit L-R",
         SampleLayout::Stereo8,
         true,
         false,
         {255, 0, 0, 255, 128, 128},
         {255, 255, 1, 1, 128, 128}},
        {"8-bit mono",
         SampleLayout::Stereo8,
         false,
         true,
         {255, 0, 255, 255},
         {127, 127, 254, 254}},
        {"8-bit both", SampleLayout::Stereo8, true, true, {255, 0, 0, 255}, {254, 254, 0, 0}},
        {"mono 16-bit ignores both", SampleLayout::Mono16, true, true, {1001, -301}, {1001, -301}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        Rig rig;
        LiveFlags f;
        f.lrPlay = row.lr;
        f.renderAsMono = row.mono;
        rig.host.SetFlags(f);
        auto b = Buffer(row.kind, 2048, row.in);
        rig.path.OnPlayProcessBuffer(b.data(), 2048, row.kind);
        for (size_t i = 0; i < row.out.size(); ++i)
        {
            const int got = row.kind == SampleLayout::Stereo8 ? b[i] : Sample16(b, i);
            EXPECT_EQ(got, row.out[i]) << i;
        }
        // Each processing call while playing reports the host's position once, here the fake's 7,
        // and posts no end of play.
        EXPECT_EQ(rig.host.positions, (std::vector<int>{7}));
        EXPECT_EQ(rig.commands.Count(CLiveSignalPath::kCmdEndOfPlay), 0);
    }
}

TEST(LiveSignalPathTest, IdlePlayerPostsEndOfPlayOnEveryRefill)
{
    Rig rig;
    LiveFlags f;
    f.lrPlay = true;
    rig.host.SetFlags(f);
    rig.host.playing = false;
    auto b = Buffer(SampleLayout::Stereo16, 2048, {1000, -1000});
    const auto before = b;
    for (int i = 0; i < 3; ++i)
        rig.path.OnPlayProcessBuffer(b.data(), 2048, SampleLayout::Stereo16);
    const auto posts = rig.commands.Entries();
    ASSERT_EQ(posts.size(), 3u);
    for (const auto& p : posts)
    {
        // Every refill while the player is idle posts id 1024 with lParam 0.
        EXPECT_EQ(p.id, 1024);
        EXPECT_EQ(p.lParam, 0);
    }
    // The buffer is left untouched even though lrPlay is set.
    EXPECT_EQ(b, before); // nothing processed, no position
    EXPECT_TRUE(rig.host.positions.empty());
}

TEST(LiveSignalPathTest, EqualizerPassRunsBlockByBlockForEveryKind)
{
    for (SampleLayout kind :
         {SampleLayout::Mono8, SampleLayout::Stereo8, SampleLayout::Mono16, SampleLayout::Stereo16})
    {
        for (uint32_t frames : {4096u, 1500u})
        {
            SCOPED_TRACE(testing::Message()
                         << "kind " << static_cast<int>(kind) << " frames " << frames);
            CEqualizerUnit live, direct;
            MakeEqualizing(live, 44100);
            MakeEqualizing(direct, 44100);
            Rig rig;
            rig.path.SetEqualizerUnit(&live);

            // The path's equalizer and the direct one start from the same settings and get the
            // same noise.
            const auto input = Noise(kind, frames, 11);
            auto played = input;
            rig.path.OnPlayProcessBuffer(played.data(), frames, kind);

            // The whole blocks, then the partial last one as the first part of a silent block.
            const size_t frameBytes = input.size() / frames;
            // Bytes in whole 1024-frame blocks; for 1500 frames that is the first 1024 frames.
            const size_t whole = (frames / 1024) * 1024 * frameBytes;
            auto expected = input;
            // The direct reference pads the input with silence to whole blocks, processes them,
            // and cuts back to the input length. The live pass must match it, partial last block
            // included.
            expected.resize(static_cast<size_t>((frames + 1023) / 1024) * 1024 * frameBytes,
                            (kind == SampleLayout::Mono8 || kind == SampleLayout::Stereo8) ? 128
                                                                                           : 0);
            ProcessDirect(direct, expected, kind);
            expected.resize(input.size());
            EXPECT_EQ(played, expected);
            EXPECT_NE(std::vector<uint8_t>(played.begin(), played.begin() + whole),
                      std::vector<uint8_t>(input.begin(), input.begin() + whole));
        }
    }
}

TEST(LiveSignalPathTest, RecordHookEqualizesOnlyWhenAsked)
{
    CEqualizerUnit unit;
    MakeEqualizing(unit, 44100);
    Rig rig;
    rig.path.SetEqualizerUnit(&unit);
    const auto input = Noise(SampleLayout::Stereo16, 2048, 5);
    auto b = input;
    rig.path.OnRecordBuffer(b.data(), 2048, SampleLayout::Stereo16);
    // With an equalizer unit set but recordEq off, the recorded buffer passes unchanged.
    EXPECT_EQ(b, input);
    LiveFlags f = rig.host.GetLiveFlags();
    f.recordEq = true;
    rig.host.SetFlags(f);
    rig.path.OnRecordBuffer(b.data(), 2048, SampleLayout::Stereo16);
    EXPECT_NE(b, input);
}

// End to end on the file backend: what the device receives is the equalized file, turned
// into its difference signal.
TEST(LiveSignalPathTest, PlayedFileComesOutEqualizedAsTheDifferenceSignal)
{
    constexpr int kRate = 44100;
    constexpr uint32_t kBufferFrames = 4096;
    // Three full buffers plus 1000 frames, so the last buffer is only partly filled.
    constexpr uint32_t kFileFrames = 3 * kBufferFrames + 1000;
    for (bool withEq : {true, false})
    {
        SCOPED_TRACE(withEq ? "EQ on" : "no equalizer unit");
        CTempDir dir;
        const std::string out = dir.File("out.wav");
        std::vector<uint8_t> pcm(kFileFrames * 4);
        for (uint32_t i = 0; i < kFileFrames; ++i)
        {
            const auto l =
                static_cast<int16_t>(6000 * std::sin(2 * std::numbers::pi * 100 * i / kRate));
            const auto r =
                static_cast<int16_t>(4000 * std::sin(2 * std::numbers::pi * 3000 * i / kRate));
            std::memcpy(&pcm[4 * i], &l, 2);
            std::memcpy(&pcm[4 * i + 2], &r, 2);
        }
        const std::string in = SaveWave(dir.File("in.wav"), 2, kRate, 16, pcm);

        CEqualizerUnit unit, reference;
        MakeEqualizing(unit, kRate);
        MakeEqualizing(reference, kRate);
        CFakeHost host;
        LiveFlags f;
        f.lrPlay = true;
        host.SetFlags(f);
        CRecordingCommandSink commands;
        CLiveSignalPath path(&host, &commands);
        if (withEq) path.SetEqualizerUnit(&unit);
        CRecordingMessageSink messages;
        auto backend = std::make_shared<CFileAudioBackend>(out, "", 50.0);
        // The player gets the path's display and processing hooks; its output is written by the
        // file backend.
        CWavePlayer player(path.PlayDisplayHook(), path.PlayProcessingHook(), kBufferFrames,
                           MakeWaveFormat(2, kRate, 16), 8, &messages, backend);
        // With the real player set, the fake host reports its playing state and position; the
        // pointer is cleared after Close.
        host.player = &player;
        ASSERT_EQ(player.Start(in, 0), 0);
        ASSERT_TRUE(WaitFor([&] { return commands.Count(cmd::kEndOfPlay) > 0; }));
        player.Close();
        host.player = nullptr;

        auto expected = pcm;
        // The reference is padded with zeros to four whole buffers, so ProcessDirect sees the same
        // blocks as the live pass.
        expected.resize(4 * kBufferFrames * 4, 0);
        if (withEq) ProcessDirect(reference, expected, SampleLayout::Stereo16);
        const WaveContents w = ReadWave(out);
        ASSERT_GE(w.data.size(), pcm.size());
        bool differsFromInput = false;
        for (uint32_t i = 0; i < kFileFrames; ++i)
        {
            const int l = Sample16(expected, 2 * i), r = Sample16(expected, 2 * i + 1);
            // The expected difference is L/2 - R/2, written to both channels and compared as the
            // raw 16-bit pattern.
            const auto d = static_cast<uint16_t>(static_cast<int16_t>(l / 2 - r / 2));
            ASSERT_EQ(Left(w.data, i), d) << i;
            ASSERT_EQ(Right(w.data, i), d) << i;
            const int plainDifference = Sample16(pcm, 2 * i) / 2 - Sample16(pcm, 2 * i + 1) / 2;
            differsFromInput |= static_cast<int16_t>(d) != plainDifference;
        }
        // Only the equalizer makes the output differ from the plain difference of the input.
        EXPECT_EQ(differsFromInput, withEq);
    }
}

TEST(LiveSignalPathTest, RecordingWithLeftInversionWritesTheInvertedChannel)
{
    constexpr int kRate = 8000;
    for (bool invert : {true, false})
    {
        SCOPED_TRACE(invert ? "inverted" : "plain");
        CTempDir dir;
        // Both channels carry the same ramp, so every written frame shows the inversion.
        std::vector<uint8_t> pcm(8000 * 4);
        for (size_t i = 0; i < 8000; ++i)
        {
            // The ramp stays within -30000..29999, so negating it never overflows.
            const auto v = static_cast<int16_t>(static_cast<int>(i * 7 % 60000) - 30000);
            std::memcpy(&pcm[4 * i], &v, 2);
            std::memcpy(&pcm[4 * i + 2], &v, 2);
        }
        const std::string in = SaveWave(dir.File("in.wav"), 2, kRate, 16, pcm);
        const std::string out = dir.File("rec.wav");
        CFakeHost host;
        LiveFlags f;
        f.leftPhaseInvert = invert;
        host.SetFlags(f);
        CLiveSignalPath path(&host, nullptr);
        CRecordingMessageSink messages;
        auto backend = std::make_shared<CFileAudioBackend>("", in, 50.0);
        CWaveRecorder recorder(path.RecordHook(), 1024, 2, kRate, 16, 4, &messages, backend);
        ASSERT_EQ(recorder.OpenDevice(), 0);
        ASSERT_EQ(recorder.StartNewFile(out), 0);
        const uint32_t start = recorder.GetBuffersDone();
        // Four buffers beyond the first count are waited for, so several pass through the record
        // hook.
        ASSERT_TRUE(WaitFor([&] { return recorder.GetBuffersDone() >= start + 4; }));
        recorder.StopWriting();
        recorder.CloseDevice();

        const WaveContents w = ReadWave(out);
        ASSERT_GE(w.data.size(), 4u * 1024 * 3);
        for (size_t i = 0; i < w.data.size() / 4; ++i)
        {
            const auto l = static_cast<int16_t>(Left(w.data, i)),
                       r = static_cast<int16_t>(Right(w.data, i));
            // Every written frame must show left negated against right when inverting, and equal
            // to it when not.
            ASSERT_EQ(l, invert ? -r : r) << i;
        }
    }
}

// The live path from a terminal: the play and record options reach the hooks.
TEST(LiveSignalPathCommandTest, PlayWithDifferenceAndMetersAndRecordWithInvertedLeft)
{
    constexpr int kRate = 8000;
    CTempDir dir;
    std::vector<uint8_t> pcm(2 * kRate * 4);
    for (size_t i = 0; i < 2 * kRate; ++i)
    {
        // Left is a ramp from -10000 to 9990 and right a constant 3000, so the expected difference
        // is L/2 - 1500.
        const auto l = static_cast<int16_t>(static_cast<int>(i % 2000) * 10 - 10000);
        const auto r = static_cast<int16_t>(3000);
        std::memcpy(&pcm[4 * i], &l, 2);
        std::memcpy(&pcm[4 * i + 2], &r, 2);
    }
    const std::string in = SaveWave(dir.File("in.wav"), 2, kRate, 16, pcm);

    const std::string out = dir.File("out.wav");
    // The audio environment variable selects the file backend writing to out.wav.
    const RunResult play =
        RunCommand({TESSARO_CLI, "play", in, "--lr", "--meters"},
                   {{"TESSARO_AUDIO", "file:out=" + out + ",speed=1.5"}}, dir.File("play.log"), 30);
    ASSERT_TRUE(play.finished);
    EXPECT_EQ(play.exitCode, 0) << play.output;
    // --meters makes the program print meter lines.
    EXPECT_NE(play.output.find("meters L "), std::string::npos) << play.output;
    const WaveContents w = ReadWave(out);
    ASSERT_GE(w.data.size(), pcm.size());
    for (size_t i = 0; i < 2 * kRate; ++i)
    {
        const auto d = static_cast<uint16_t>(static_cast<int16_t>(Sample16(pcm, 2 * i) / 2 - 1500));
        ASSERT_EQ(Left(w.data, i), d) << i;
        ASSERT_EQ(Right(w.data, i), d) << i;
    }

    // Both channels of the source equal, so the written left must be the negated right.
    for (size_t i = 0; i < 2 * kRate; ++i)
        std::memcpy(&pcm[4 * i + 2], &pcm[4 * i], 2);
    // Right now copies left, so an inverted recording must show left as the negated right.
    const std::string same = SaveWave(dir.File("same.wav"), 2, kRate, 16, pcm);
    const std::string rec = dir.File("rec.wav");
    const RunResult record =
        RunCommand({TESSARO_CLI, "record", rec, "--seconds", "0.5", "--format",
                    "0 2 16 4 8000 5 192", "--invert-left"},
                   {{"TESSARO_AUDIO", "file:in=" + same + ",speed=8"}}, dir.File("rec.log"), 30);
    ASSERT_TRUE(record.finished);
    EXPECT_EQ(record.exitCode, 0) << record.output;
    const WaveContents r = ReadWave(rec);
    // At least half a second of stereo 16-bit frames must have been written.
    ASSERT_GE(r.data.size(), 4u * kRate / 2);
    for (size_t i = 0; i < r.data.size() / 4; ++i)
        ASSERT_EQ(static_cast<int16_t>(Left(r.data, i)), -static_cast<int16_t>(Right(r.data, i)))
            << i;
}

TEST(LiveSignalPathCommandTest, AProfileThatCannotBeLoadedStopsTheCommand)
{
    CTempDir dir;
    const std::string in = SaveWave(dir.File("in.wav"), 2, 8000, 16, CountingFrames(800));
    const std::string missing = dir.File("missing.teq");
    // Both a playback profile and a recording profile point at a file that does not exist.
    for (const auto& argv : {std::vector<std::string>{TESSARO_CLI, "play", in, "--eq", missing},
                             std::vector<std::string>{TESSARO_CLI, "record", dir.File("r.wav"),
                                                      "--seconds", "1", "--record-eq", missing}})
    {
        SCOPED_TRACE(argv[1]);
        const RunResult r = RunCommand(argv, {{"TESSARO_AUDIO", "null"}}, dir.File("log"), 30);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 1) << r.output;
        // The program exits with 1 and reports "Load failed".
        EXPECT_NE(r.output.find("Load failed"), std::string::npos) << r.output;
    }
    // The failed record command never created its output file.
    EXPECT_FALSE(std::filesystem::exists(dir.File("r.wav")));
}

TEST(LiveSignalPathTest, RecordingOptionsActOnRecordingAndPlayingOptionsOnPlayback)
{
    LiveOptions all;
    all.equalizeRecording = all.invertLeft = all.lrDifference = all.mono = true;
    // With true, LiveFlagsFor keeps only the recording options, equalizer and left inversion; with
    // false, only the playing ones, difference and mono.
    const LiveFlags record = LiveFlagsFor(all, true);
    EXPECT_TRUE(record.recordEq && record.leftPhaseInvert);
    EXPECT_FALSE(record.lrPlay || record.renderAsMono);
    const LiveFlags play = LiveFlagsFor(all, false);
    EXPECT_TRUE(play.lrPlay && play.renderAsMono);
    EXPECT_FALSE(play.recordEq || play.leftPhaseInvert);
    const LiveFlags none = LiveFlagsFor(LiveOptions{}, true);
    EXPECT_FALSE(none.recordEq || none.leftPhaseInvert || none.lrPlay || none.renderAsMono);
}

TEST(LiveSignalPathTest, MetersAndPlotTargetsMayGoAwayWhileBuffersFlow)
{
    // Each round hands the path fresh meters and plot targets, takes them back and destroys
    // them while another thread feeds buffers and the display thread plots; the sanitizer
    // runs find any use after the setter returned. The path's own plot feeds keep every plot.
    CFakeHost host;
    LiveFlags f;
    f.scopeVisible = true;
    f.spectrumVisible = true;
    host.SetFlags(f);
    CLiveSignalPath path(&host, nullptr);
    path.StartDisplayThread();
    std::atomic<bool> stop{false};
    std::atomic<int> buffers{0};
    std::thread feeder(
        [&]
        {
            auto b = Buffer(SampleLayout::Stereo16, 2048, {12000, 4000});
            while (!stop)
            {
                path.OnPlayDisplayBuffer(b.data(), 2048, SampleLayout::Stereo16);
                ++buffers;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    size_t fedSomewhere = 0;
    for (int round = 0; round < 20; ++round)
    {
        auto left = std::make_unique<CRecordingMeter>();
        auto right = std::make_unique<CRecordingMeter>();
        auto scope = std::make_unique<CRecordingPlot>();
        auto spectrum = std::make_unique<CRecordingPlot>();
        path.SetMeters(left.get(), right.get());
        path.SetPlotTargets(scope.get(), spectrum.get());
        const int before = buffers.load();
        // Each round waits for two more buffers, so its meters and plots can receive data before
        // they are taken back.
        while (buffers.load() < before + 2)
            std::this_thread::yield();
        path.SetMeters(nullptr, nullptr);
        path.SetPlotTargets(nullptr, nullptr);
        // fed is read only after SetMeters(nullptr, nullptr) has returned, when the feeder no
        // longer writes to this meter.
        fedSomewhere += left->fed.size();
    }
    stop = true;
    feeder.join();
    path.StopDisplayThread();
    EXPECT_GT(fedSomewhere, 0u);
    EXPECT_GT(path.ScopeFeed().Generation(), 0u);
    // The play-display scope value for Stereo16 is R/2 + L/2: 4000 / 2 + 12000 / 2 = 8000.
    EXPECT_EQ(path.ScopeFeed().Values().RawValue(0), 12000 / 2 + 4000 / 2)
        << "the feed holds the scope's values";
    // The spectrum feed keeps exactly kSpectrumBins values.
    EXPECT_EQ(path.SpectrumFeed().Values().Count(), CLiveSignalPath::kSpectrumBins);
}
