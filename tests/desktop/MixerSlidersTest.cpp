// The mixer against a real ALSA control device: a private PulseAudio server, reached through
// ALSA's pulse plug-in ("Master" and "Capture"), is moved by our faders and by pactl.
#include "desktop/MixerSliders.h"
#include "desktop/MixerSwitch.h"

#include "PrivatePulseServer.h"
#include "ScopedEnv.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>

using namespace MixerTypes;

namespace
{
// Counts change notices from the mixer threads and lets the test wait for the next one.
class CNoticeWaiter
{
public:
    void Notify(int which)
    {
        std::lock_guard lock(mutex_);
        ++count_[which];
        cv_.notify_all();
    }
    // Waits until fader which has had more than seen notices; false after seconds.
    bool WaitBeyond(int which, int seen, double seconds)
    {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, std::chrono::duration<double>(seconds),
                            [&] { return count_[which] > seen; });
    }
    int Count(int which)
    {
        std::lock_guard lock(mutex_);
        return count_[which];
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    int count_[CMixerSliders::kCount] = {};
};

} // namespace

class PulseMixerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string why = server_.Start();
        if (!why.empty()) GTEST_SKIP() << "no private PulseAudio server: " << why;
        env_ = std::make_unique<CScopedEnv>(server_.ClientEnv());
    }
    void TearDown() override
    {
        sliders_.Close();
        env_.reset();
    }
    int Bind()
    {
        return sliders_.Bind("pulse", [this](int which) { notices_.Notify(which); });
    }

    CPrivatePulseServer server_;
    std::unique_ptr<CScopedEnv> env_;
    CNoticeWaiter notices_;
    CMixerSliders sliders_;
};

TEST_F(PulseMixerTest, VolumeBindsToMasterAndLineAndMicToCapture)
{
    ASSERT_EQ(Bind(), 3);
    struct Row
    {
        const char* name;
        int which;
        const char* element;
    };
    const Row rows[] = {{"Line", CMixerSliders::kLine, "Capture"},
                        {"Mic", CMixerSliders::kMic, "Capture"},
                        {"Volume", CMixerSliders::kVolume, "Master"}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        CMixerFader& f = sliders_.Fader(row.which);
        EXPECT_TRUE(f.IsBound());
        EXPECT_TRUE(f.Enabled());
        EXPECT_EQ(f.ShortName(), row.element);
        EXPECT_EQ(f.LineChannels(), 2);
        // The server's volume scale, 0 ... 100 %, in single steps.
        EXPECT_EQ(f.RangeMin(), 0);
        EXPECT_EQ(f.RangeMax(), 65536);
        EXPECT_EQ(f.FaderGeometry().stepSize, 1);
    }
}

TEST_F(PulseMixerTest, MovingTheVolumeFaderChangesTheServersVolume)
{
    ASSERT_TRUE(server_.Pactl({"set-sink-volume", CPrivatePulseServer::kSink, "65536"}));
    ASSERT_GE(Bind(), 1);
    CMixerFader& volume = sliders_.Volume();
    ASSERT_TRUE(volume.Enabled());
    EXPECT_EQ(volume.Position(), 0); // full volume: a vertical slider at its top

    // Half way down the slider is half the volume on both sides.
    volume.SetPosition(32768);
    EXPECT_EQ(server_.SinkVolume(), std::make_pair(32768L, 32768L));
    // Past the bottom is clamped to silence.
    volume.SetPosition(70000);
    EXPECT_EQ(volume.Position(), 65536);
    EXPECT_EQ(server_.SinkVolume(), std::make_pair(0L, 0L));
}

TEST_F(PulseMixerTest, AChangeMadeElsewhereMovesOurFader)
{
    ASSERT_GE(Bind(), 1);
    CMixerFader& volume = sliders_.Volume();
    ASSERT_TRUE(volume.Enabled());
    const int seen = notices_.Count(CMixerSliders::kVolume);
    // Left at 40000, right at 20000: the main fader follows the louder side, the balance the
    // difference.
    ASSERT_TRUE(server_.Pactl({"set-sink-volume", CPrivatePulseServer::kSink, "40000", "20000"}));
    ASSERT_TRUE(notices_.WaitBeyond(CMixerSliders::kVolume, seen, 5.0)) << "no change notice";
    ASSERT_TRUE(volume.OnControlChange());
    EXPECT_EQ(volume.Position(), 65536 - 40000);
    EXPECT_NEAR(volume.Balance(), -0.5, 1e-9);

    // Our fader then keeps that balance.
    volume.SetPosition(65536 - 30000);
    EXPECT_EQ(server_.SinkVolume(), std::make_pair(30000L, 15000L));
}

TEST_F(PulseMixerTest, TheMuteSwitchFollowsAndSetsTheServer)
{
    ASSERT_TRUE(server_.Pactl({"set-sink-mute", CPrivatePulseServer::kSink, "0"}));
    CMixerSwitch mute;
    mute.SetDevice("pulse");
    std::mutex m;
    std::condition_variable cv;
    int notices = 0;
    mute.SetChangeNotice(
        [&]
        {
            std::lock_guard lock(m);
            ++notices;
            cv.notify_all();
        });
    ASSERT_EQ(
        mute.Init(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, NO_SOURCE, MIXERCONTROL_CONTROLTYPE_MUTE),
        1)
        << mute.Trace();
    EXPECT_TRUE(mute.Enabled());
    EXPECT_FALSE(mute.Checked());

    mute.OnClicked();
    EXPECT_TRUE(mute.Checked());
    const RunResult r = RunCommand({"pactl", "get-sink-mute", CPrivatePulseServer::kSink},
                                   server_.ClientEnv(), server_.Dir().File("mute.log"), 10);
    EXPECT_NE(r.output.find("yes"), std::string::npos) << r.output;

    // Unmuted elsewhere: the box clears after the notice.
    {
        std::unique_lock lock(m);
        cv.wait_for(lock, std::chrono::seconds(2), [&] { return notices > 0; });
        notices = 0;
    }
    ASSERT_TRUE(server_.Pactl({"set-sink-mute", CPrivatePulseServer::kSink, "0"}));
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return notices > 0; }));
    }
    ASSERT_TRUE(mute.OnControlChange());
    EXPECT_FALSE(mute.Checked());
    mute.CloseMixer();
}

TEST_F(PulseMixerTest, AServerThatGoesAwayLeavesTheFadersHarmless)
{
    ASSERT_EQ(Bind(), 3);
    server_.Stop();
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < CMixerSliders::kCount; ++i)
    {
        sliders_.Fader(i).SetPosition(100);
        sliders_.Fader(i).OnControlChange();
    }
    sliders_.Close();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    // Binding again finds nothing and fails cleanly.
    EXPECT_EQ(Bind(), 0);
    EXPECT_FALSE(sliders_.Volume().Enabled());
}

// No card and no server: every fader is unbound and disabled, and nothing fails or hangs.
TEST(MixerSlidersTest, WithoutAMixerEveryFaderIsUnboundAndDisabled)
{
    CTempDir dir;
    const CScopedEnv env({{"PULSE_SERVER", "unix:" + dir.File("no-server")},
                          {"JACK_NO_START_SERVER", "1"},
                          {CMixerSliders::kDeviceVariable, std::nullopt}});
    struct Row
    {
        const char* name;
        const char* device;
    };
    const Row rows[] = {{"sound server absent", "pulse"},
                        {"no such device", "tessaro_no_such_mixer"},
                        {"no such card", "hw:97"}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        CMixerSliders sliders;
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(sliders.Bind(row.device, [](int) {}), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
        for (int i = 0; i < CMixerSliders::kCount; ++i)
        {
            EXPECT_FALSE(sliders.Fader(i).IsBound());
            EXPECT_FALSE(sliders.Fader(i).Enabled());
            EXPECT_FALSE(sliders.Fader(i).Trace().empty());
            // Moving a disabled fader changes nothing and does not fail.
            sliders.Fader(i).SetPosition(10);
            EXPECT_FALSE(sliders.Fader(i).OnControlChange());
        }
    }
}

TEST(MixerSlidersTest, TheEnvironmentNamesTheDeviceBeforeTheSetting)
{
    struct Row
    {
        const char* name;
        std::optional<std::string> env;
        std::string setting;
        std::string device;
    };
    const Row rows[] = {{"default", std::nullopt, "", "default"},
                        {"setting", std::nullopt, "hw:1", "hw:1"},
                        {"environment", "pulse", "hw:1", "pulse"},
                        {"empty environment", "", "hw:1", "hw:1"}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const CScopedEnv env({{CMixerSliders::kDeviceVariable, row.env}});
        EXPECT_EQ(CMixerSliders::ChooseDevice(row.setting), row.device);
    }
}
