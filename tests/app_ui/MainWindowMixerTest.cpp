// The main window's Line, Mic and Volume sliders on the sound card's mixer, the remote VOLUME
// command on them, and the "Rec Mix" / "Play Mix" programs.
#include "app/RemoteControl.h"
#include "app/ui/ErrorDialog.h"
#include "app/ui/MainWindow.h"
#include "core/SettingsStore.h"
#include "desktop/MixerSliders.h"
#include "devices/FileBackend.h"
#include "remote/RemoteInterpreter.h"

#include "PrivatePulseServer.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "UiTestSupport.h"

#include <QApplication>
#include <QProcess>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <thread>

namespace
{
constexpr int kLine = 1093, kMic = 1094, kVolume = 1095, kRecMix = 57679, kPlayMix = 57680;

// A main window on the file audio backend whose settings hold mixerCommand.
struct MixerWindowRig
{
    // MixerCommand is saved into the settings folder before the window is built, because the
    // window reads its settings from that same folder. XDG_MUSIC_DIR is pointed into the temp
    // directory.
    explicit MixerWindowRig(const std::string& mixerCommand = AppSettings::kDefaultMixerCommand)
    {
        ::setenv("XDG_MUSIC_DIR", dir.File("music").c_str(), 1);
        CSettingsStore store(dir.File("config"));
        store.WriteString("MixerCommand", mixerCommand);
        store.Save();
        CMainController::Options o;
        o.settingsFolder = dir.File("config");
        o.backend = std::make_shared<CFileAudioBackend>(dir.File("out.wav"), "", 50.0);
        o.cpuSpeedFigure = 1000;
        w = std::make_unique<CMainWindow>(o);
        // With modeless error dialogs, a failure does not block the test in exec, and
        // LastErrorDialog can be inspected afterwards.
        w->SetErrorDialogsModeless(true);
        w->Open();
        target = std::make_unique<CControllerRemoteTarget>(w->Controller());
        w->ConnectRemoteVolume(*target);
        interpreter = std::make_unique<CRemoteInterpreter>(*target);
    }
    // Each object is released before the one it refers to: the interpreter before its target, and
    // the target before the window whose controller it wraps.
    ~MixerWindowRig()
    {
        interpreter.reset();
        target.reset();
        w.reset();
    }
    QSlider* Slider(int id) { return qobject_cast<QSlider*>(w->Control(id)); }
    // A remote command line from a client thread while this thread runs the window.
    std::string Remote(const std::string& line)
    {
        std::string reply;
        std::atomic<bool> done{false};
        std::thread client(
            [&]
            {
                interpreter->Interpret(line, reply);
                done = true;
            });
        const bool finished = PumpUntil([&] { return done.load(); }, 15000);
        client.join();
        EXPECT_TRUE(finished) << line;
        return reply;
    }

    CTempDir dir;
    std::unique_ptr<CMainWindow> w;
    std::unique_ptr<CControllerRemoteTarget> target;
    std::unique_ptr<CRemoteInterpreter> interpreter;
};
} // namespace

class MainWindowPulseMixerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // If no private PulseAudio server can be started, the test is skipped with the reason
        // given by Start.
        const std::string why = server_.Start();
        if (!why.empty()) GTEST_SKIP() << "no private PulseAudio server: " << why;
        CScopedEnv::Env env = server_.ClientEnv();
        // The client environment points at the private server, and the mixer is told to use pulse.
        // env_ keeps that environment in place until TearDown.
        env[CMixerSliders::kDeviceVariable] = "pulse";
        env_ = std::make_unique<CScopedEnv>(env);
        // A sink volume of 65536 is PulseAudio's normal 100 %, so every test starts at full
        // volume.
        ASSERT_TRUE(server_.Pactl({"set-sink-volume", CPrivatePulseServer::kSink, "65536"}));
    }
    void TearDown() override
    {
        // The window is destroyed while the server's environment is still set, and only then is
        // that environment restored.
        rig_.reset();
        env_.reset();
    }

    CPrivatePulseServer server_;
    std::unique_ptr<CScopedEnv> env_;
    std::unique_ptr<MixerWindowRig> rig_;
};

TEST_F(MainWindowPulseMixerTest, TheSlidersMoveTheSoundServerAndFollowIt)
{
    rig_ = std::make_unique<MixerWindowRig>();
    for (int id : {kLine, kMic, kVolume})
    {
        SCOPED_TRACE(id);
        QSlider* s = rig_->Slider(id);
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(s->isEnabled());
        EXPECT_EQ(s->minimum(), 0);
        EXPECT_EQ(s->maximum(), 65536);
    }
    QSlider* volume = rig_->Slider(kVolume);
    // The volume slider is inverted: value 0 is full volume, and 65536 is silence.
    EXPECT_EQ(volume->value(), 0); // full volume, at the top

    // The user moves the slider a quarter of the way down.
    volume->setValue(16384);
    // Slider value 16384 sets the sink to 65536 − 16384 = 49152 on both channels.
    EXPECT_EQ(server_.SinkVolume(), std::make_pair(49152L, 49152L));

    // Another program turns it down: the slider follows through the change notice.
    ASSERT_TRUE(server_.Pactl({"set-sink-volume", CPrivatePulseServer::kSink, "20000"}));
    // A sink volume of 20000 set by another program shows up as slider value 65536 − 20000 =
    // 45536.
    EXPECT_TRUE(PumpUntil([&] { return volume->value() == 65536 - 20000; }, 5000))
        << volume->value();
}

TEST_F(MainWindowPulseMixerTest, RemoteVolumeReadsAndSetsTheVolumeFaderWithItsRealRange)
{
    rig_ = std::make_unique<MixerWindowRig>();
    EXPECT_EQ(rig_->Remote("VOLUME"), "00 OK VOLUME CURRENT = 0, MIN = 0, MAX = 65536\r\n");
    // VOLUME 49152 sets the sink to 65536 − 49152 = 16384, and the slider to 49152.
    EXPECT_EQ(rig_->Remote("VOLUME 49152"), "00 OK\r\n");
    EXPECT_EQ(server_.SinkVolume(), std::make_pair(16384L, 16384L));
    EXPECT_EQ(rig_->Slider(kVolume)->value(), 49152);
    EXPECT_EQ(rig_->Remote("VOLUME"), "00 OK VOLUME CURRENT = 49152, MIN = 0, MAX = 65536\r\n");
    // Beyond the range is the slider's end: silence.
    EXPECT_EQ(rig_->Remote("VOLUME 99999"), "00 OK\r\n");
    EXPECT_EQ(server_.SinkVolume(), std::make_pair(0L, 0L));
}

TEST(MainWindowMixerTest, WithoutASoundServerTheSlidersAreDisabledAndNothingFails)
{
    CTempDir none;
    // PULSE_SERVER names a socket that does not exist, so the connection to the sound server
    // fails.
    const CScopedEnv env({{"PULSE_SERVER", "unix:" + none.File("no-server")},
                          {CMixerSliders::kDeviceVariable, "pulse"}});
    MixerWindowRig rig;
    for (int id : {kLine, kMic, kVolume})
    {
        SCOPED_TRACE(id);
        ASSERT_NE(rig.Slider(id), nullptr);
        EXPECT_FALSE(rig.Slider(id)->isEnabled());
    }
    EXPECT_EQ(rig.w->LastErrorDialog(), nullptr);
    EXPECT_EQ(rig.Remote("VOLUME 5"), "00 OK\r\n");
    // Without a mixer, VOLUME still answers OK, reporting 0 on a range of 0 to 100 instead of the
    // slider's range.
    EXPECT_EQ(rig.Remote("VOLUME"), "00 OK VOLUME CURRENT = 0, MIN = 0, MAX = 100\r\n");
}

TEST(MainWindowMixerTest, MixerButtonsFallBackToTheSettingsCommandAndNameWhatWasTried)
{
    // No pavucontrol on this PATH.
    CTempDir bin;
    // An empty PATH means pavucontrol cannot be found. The first row still starts because it uses
    // an absolute path.
    const CScopedEnv env({{"PATH", bin.Path()}, {CMixerSliders::kDeviceVariable, "hw:97"}});
    struct Row
    {
        const char* name;
        int button;
        std::string command;
        bool starts;
        std::string message; // expected in the error dialog
    };
    // The error message lists every command tried, in order. Rec Mix tries pavucontrol with tab 2
    // and Play Mix with tab 3, and the settings command comes last. The hint about MixerCommand
    // appears only when that setting is empty.
    const std::vector<Row> rows{
        {"fallback runs", kRecMix, "/bin/sleep 30", true, ""},
        {"fallback missing too", kPlayMix, "tessaro-no-such-mixer --x", false,
         "Unable to open mixer controls.\nReason: none of these programs could be started: "
         "'pavucontrol --tab=3', 'tessaro-no-such-mixer --x'."},
        {"no fallback set", kRecMix, "", false,
         "Unable to open mixer controls.\nReason: none of these programs could be started: "
         "'pavucontrol --tab=2'.\nA mixer program of your choice can be set as "
         "\"MixerCommand\" in the settings."},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Each row gets a fresh window whose settings hold that row's MixerCommand.
        MixerWindowRig rig(row.command);
        QTest::mouseClick(rig.w->Control(row.button), Qt::LeftButton);
        if (row.starts)
        {
            EXPECT_EQ(rig.w->LastErrorDialog(), nullptr);
            // The started mixer is a QProcess child of the window, so findChildren finds it.
            const auto processes = rig.w->findChildren<QProcess*>();
            ASSERT_EQ(processes.size(), 1);
            EXPECT_EQ(processes[0]->program(), QStringLiteral("/bin/sleep"));
            EXPECT_EQ(processes[0]->state(), QProcess::Running);
            // The second click ends it.
            QTest::mouseClick(rig.w->Control(row.button), Qt::LeftButton);
            EXPECT_EQ(processes[0]->state(), QProcess::NotRunning);
            continue;
        }
        auto* dialog = qobject_cast<CErrorDialog*>(rig.w->LastErrorDialog());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->Message().toStdString(), row.message);
        delete dialog;
    }
}
