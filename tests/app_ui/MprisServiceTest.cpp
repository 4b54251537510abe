// The main window's controller as a media player on a private session bus: a client on its own
// connection calls the methods, reads and sets the properties and hears the signals, as the
// desktop's media keys and playerctl would.
#include "WindowRig.h"

#include "PrivatePulseServer.h"
#include "PrivateSessionBus.h"
#include "ScopedEnv.h"
#include "UiTestSupport.h"
#include "app/RemoteControl.h"
#include "app/ui/MprisService.h"
#include "desktop/MixerSliders.h"
#include "display/ui/SkinCheckBox.h"
#include "files/Id3Tag.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDebug>
#include <QFile>
#include <QUrl>

#include <filesystem>
#include <tuple>

// Values in failure messages as Qt writes them.
void PrintTo(const QVariant& v, std::ostream* os)
{
    // Google Test finds these PrintTo overloads when it prints values in a failed EXPECT_EQ.
    // QDebug's form of a QVariant includes the held type, so a string and a one-item string list
    // show differently.
    QString text;
    QDebug(&text) << v;
    *os << text.toStdString();
}
// The quotes make an empty or space-padded string visible in a failure message.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace
{
// The service's names come from CMprisService itself, so the client addresses exactly what the
// service publishes.
const QString kService = QString::fromUtf8(CMprisService::kServiceName);
const QString kPath = QString::fromUtf8(CMprisService::kObjectPath);
const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayer = QString::fromUtf8(CMprisService::kPlayerInterface);
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
// Positions and lengths on the bus are in microseconds. A 30-second wave has an mpris:length of 30
// * kSecond, and a Position of 42 * kSecond matches the controller's GetPosition() of 42.
constexpr qlonglong kSecond = 1000000;
// These are control ids in the main window: kStop is clicked like a button, and kLoop and kShuffle
// are looked up as check boxes.
constexpr int kStop = 1007, kLoop = 1044, kShuffle = 1046;

// A value read off the bus as plain Qt values (an a{sv} becomes a QVariantMap).
QVariant Plain(const QVariant& v)
{
    // Unwrapping is recursive: a QDBusVariant is opened first, so a variant that holds a
    // dictionary of variants ends up as a QVariantMap of plain values. Only the a{sv} and as
    // signatures are read out; any other QDBusArgument is returned as it came.
    if (v.userType() == qMetaTypeId<QDBusVariant>())
        return Plain(v.value<QDBusVariant>().variant());
    if (v.userType() == QMetaType::QVariantMap)
    {
        // The values in a map read off the bus are usually QDBusVariants themselves, so each one
        // is unwrapped in place.
        QVariantMap m = v.toMap();
        for (auto it = m.begin(); it != m.end(); ++it)
            it.value() = Plain(it.value());
        return m;
    }
    if (v.userType() == qMetaTypeId<QDBusArgument>())
    {
        const QDBusArgument arg = v.value<QDBusArgument>();
        // currentSignature gives the argument's type without consuming it, so the type can be
        // tested before anything is extracted.
        if (arg.currentSignature() == QStringLiteral("a{sv}"))
        {
            QVariantMap m;
            arg >> m;
            // Extracting into a QVariantMap still leaves each value wrapped, so the map goes
            // through Plain once more.
            return Plain(m);
        }
        if (arg.currentSignature() == QStringLiteral("as"))
        {
            QStringList l;
            arg >> l;
            // A string list such as xesam:artist or SupportedMimeTypes then compares directly with
            // a QStringList.
            return l;
        }
    }
    return v;
}
} // namespace

// What the client hears from the player.
class CBusSignals : public QObject
{
    Q_OBJECT

public:
    // Each PropertiesChanged signal adds one entry, in arrival order, already passed through
    // Plain. A test notes the size before an action and searches only from that index on.
    std::vector<QVariantMap> changes;
    // The position from each Seeked signal, in microseconds, in arrival order.
    std::vector<qlonglong> seeks;

    // The first change since from that holds name, or an invalid value.
    QVariant Changed(const QString& name, size_t from = 0) const
    {
        // Only the first notice at or after from counts, even if a later notice changed the value
        // again. Use HearChange when any matching notice should do.
        for (size_t i = from; i < changes.size(); ++i)
            if (changes[i].contains(name)) return changes[i].value(name);
        return {};
    }

public slots:
    // The third argument, the names of invalidated properties, is ignored, so only values carried
    // in the notice are recorded.
    void OnPropertiesChanged(const QString& interface, const QVariantMap& changed,
                             const QStringList&)
    {
        // Every change notice the service sends must be for the player interface; a notice for the
        // root interface fails here.
        EXPECT_EQ(interface, kPlayer);
        EXPECT_FALSE(changed.isEmpty()) << "a notice without a change";
        // Plain runs over the whole map, so a nested Metadata dictionary becomes a QVariantMap
        // that compares by value.
        changes.push_back(Plain(changed).toMap());
    }
    void OnSeeked(qlonglong position) { seeks.push_back(position); }
};

// Each test gets a fresh private bus, a window rig, the service on one named connection and a
// client on another. The client's signal subscriptions feed signals_.
class MprisServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Start returns an empty string on success; any text is the reason there is no bus, and
        // the test is skipped rather than failed.
        const std::string why = bus_.Start();
        if (!why.empty()) GTEST_SKIP() << "no private session bus: " << why;
        // Qt keeps named bus connections in a process-wide table until disconnectFromBus is
        // called, so the static counter gives every test its own names.
        ++round_;
        serviceName_ = QStringLiteral("service%1").arg(round_);
        clientName_ = QStringLiteral("client%1").arg(round_);
        // Real time, so that a file still plays when it is asked about.
        rig_ = std::make_unique<WindowRig>("", "", 1.0);
        // Both volume hooks are left empty here; MprisVolumeTest restarts the service with real
        // ones.
        StartService(CMprisService::Hooks{{}, {}, true});
        client_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QString::fromStdString(bus_.Address()), clientName_));
        ASSERT_TRUE(client_->isConnected());
        // The SLOT signatures must match CBusSignals' slots exactly, which needs its Q_OBJECT and
        // the moc include at the end of the file.
        ASSERT_TRUE(client_->connect(kService, kPath, kProperties,
                                     QStringLiteral("PropertiesChanged"), &signals_,
                                     SLOT(OnPropertiesChanged(QString, QVariantMap, QStringList))));
        ASSERT_TRUE(client_->connect(kService, kPath, kPlayer, QStringLiteral("Seeked"), &signals_,
                                     SLOT(OnSeeked(qlonglong))));
    }
    // The service is destroyed and its connection closed before the rig, whose controller the
    // service was built with.
    void TearDown() override
    {
        StopService();
        client_.reset();
        QDBusConnection::disconnectFromBus(clientName_);
        rig_.reset();
    }

    // Publish returns an empty string on success and a reason otherwise; Attach comes only after a
    // successful publish.
    void StartService(CMprisService::Hooks hooks)
    {
        service_ = std::make_unique<CMprisService>(
            Controller(), std::move(hooks),
            QDBusConnection::connectToBus(QString::fromStdString(bus_.Address()), serviceName_));
        ASSERT_EQ(service_->Publish().toStdString(), "");
        service_->Attach();
    }
    // This can run when no service exists, which happens after MprisVolumeTest's restart fails.
    void StopService()
    {
        if (service_) service_->Detach();
        service_.reset();
        QDBusConnection::disconnectFromBus(serviceName_);
    }

    CMainController& Controller() { return rig_->w->Controller(); }

    // A call through the bus; the window's thread runs on meanwhile, as it does for a player.
    QDBusMessage Call(const QString& interface, const QString& method,
                      const QVariantList& args = {})
    {
        // The call is asynchronous, with a 15-second timeout. Pumping the event loop while waiting
        // keeps the GUI thread, which the service answers on, free to serve the call.
        QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, interface, method);
        m.setArguments(args);
        QDBusPendingCall pending = client_->asyncCall(m, 15000);
        EXPECT_TRUE(PumpUntil([&] { return pending.isFinished(); }, 15000)) << method.toStdString();
        // Signals sent before the reply are delivered with it.
        QApplication::processEvents();
        return pending.reply();
    }
    // An error reply fails the test and shows the bus's error text, but the reply is still
    // returned to the caller.
    QDBusMessage Player(const char* method, const QVariantList& args = {})
    {
        QDBusMessage reply = Call(kPlayer, QString::fromUtf8(method), args);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
            << method << ": " << reply.errorMessage().toStdString();
        return reply;
    }
    // Properties.Get replies with one variant, which Plain unwraps. An empty reply gives an
    // invalid QVariant, which equals none of the expected values.
    QVariant Get(const char* name, const QString& interface = kPlayer)
    {
        const QDBusMessage reply =
            Call(kProperties, QStringLiteral("Get"), {interface, QString::fromUtf8(name)});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << name;
        return reply.arguments().isEmpty() ? QVariant() : Plain(reply.arguments().first());
    }
    QVariantMap Metadata() { return Get("Metadata").toMap(); }
    // The value is wrapped in a QDBusVariant so that it goes out as a D-Bus variant, which is what
    // Properties.Set takes.
    void Set(const char* name, const QVariant& value)
    {
        const QDBusMessage reply =
            Call(kProperties, QStringLiteral("Set"),
                 {kPlayer, QString::fromUtf8(name), QVariant::fromValue(QDBusVariant(value))});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
            << name << ": " << reply.errorMessage().toStdString();
    }
    QString Uri(const std::string& file)
    {
        // FullyEncoded percent-encodes the path, so "plain name.wav" becomes "plain%20name.wav",
        // in the same form as the xesam:url the service reports.
        return QUrl::fromLocalFile(QString::fromStdString(file)).toString(QUrl::FullyEncoded);
    }
    // Waits for a notice of name holding value; true when one came.
    bool HearChange(const char* name, const QVariant& value, size_t from)
    {
        // Any notice from index from onward that holds the value counts, even after an earlier
        // notice with another value. It waits up to 5 seconds.
        return PumpUntil(
            [&]
            {
                for (size_t i = from; i < signals_.changes.size(); ++i)
                    if (signals_.changes[i].value(QString::fromUtf8(name)) == value) return true;
                return false;
            },
            5000);
    }

    // Being static inline, this counter is shared by every fixture instance, MprisVolumeTest's
    // included.
    static inline int round_ = 0;
    CPrivateSessionBus bus_;
    QString serviceName_, clientName_;
    std::unique_ptr<WindowRig> rig_;
    std::unique_ptr<CMprisService> service_;
    std::unique_ptr<QDBusConnection> client_;
    CBusSignals signals_;
};

TEST_F(MprisServiceTest, TheRootInterfaceNamesTheProgramAndRaisesAndQuitsIt)
{
    // What the desktop entry offers to open, read from the entry itself.
    QFile entry(QStringLiteral(TESSARO_TEST_DATA "/../../data/tessaro.desktop.in"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    QStringList mimeTypes;
    for (const QString& line : QString::fromUtf8(entry.readAll()).split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("MimeType=")))
            mimeTypes = line.mid(9).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    ASSERT_TRUE(mimeTypes.contains(QStringLiteral("audio/mpeg")));

    // SupportedMimeTypes must equal the entry's list in the same order, since QStringList
    // comparison is ordered.
    const struct
    {
        const char* name;
        QVariant value;
    } rows[] = {{"Identity", QStringLiteral("Tessaro")},
                {"DesktopEntry", QStringLiteral("tessaro")},
                {"SupportedUriSchemes", QStringList{QStringLiteral("file")}},
                {"SupportedMimeTypes", mimeTypes},
                {"CanQuit", true},
                {"CanRaise", true},
                {"HasTrackList", false}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Get(row.name, kRoot), row.value);
    }

    // Hiding the window first means the visibility check can only pass because of Raise.
    rig_->w->hide();
    EXPECT_EQ(Call(kRoot, QStringLiteral("Raise")).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(PumpUntil([&] { return rig_->w->isVisible(); }));
    EXPECT_EQ(Call(kRoot, QStringLiteral("Quit")).type(), QDBusMessage::ReplyMessage);
    // Quit only asks the controller to exit; the window stays up for TearDown.
    EXPECT_TRUE(Controller().ExitRequested());
}

TEST_F(MprisServiceTest, TheTransportMethodsDriveThePlayerAndEveryChangeIsHeard)
{
    const std::string song = rig_->Wave("song.wav", 30);
    EXPECT_EQ(Get("PlaybackStatus"), QStringLiteral("Stopped"));
    EXPECT_EQ(Get("CanControl"), true);

    Player("OpenUri", {Uri(song)});
    EXPECT_EQ(Controller().GetState(), CMainController::kPlaying);
    EXPECT_EQ(Get("PlaybackStatus"), QStringLiteral("Playing"));
    // Starting from 0 counts any notice since the client connected, including one that arrived
    // before the reply.
    EXPECT_TRUE(HearChange("PlaybackStatus", QStringLiteral("Playing"), 0));
    const QVariant heard = signals_.Changed(QStringLiteral("Metadata"));
    ASSERT_TRUE(heard.isValid()) << "the new track is announced";
    EXPECT_EQ(heard.toMap().value(QStringLiteral("xesam:url")), Uri(song));
    EXPECT_EQ(heard.toMap().value(QStringLiteral("mpris:length")), 30 * kSecond);
    EXPECT_EQ(Get("CanSeek"), true);

    // Each method as the state it leaves, and what the notice after it says.
    const struct
    {
        const char* method;
        const char* status;
    } steps[] = {{"Pause", "Paused"}, {"Pause", "Paused"},     {"PlayPause", "Playing"},
                 {"Play", "Playing"}, {"PlayPause", "Paused"}, {"Play", "Playing"},
                 {"Stop", "Stopped"}, {"Pause", "Stopped"},    {"PlayPause", "Playing"}};
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.method);
        const QString before = Get("PlaybackStatus").toString();
        const size_t from = signals_.changes.size();
        Player(step.method);
        EXPECT_EQ(Get("PlaybackStatus"), QString::fromUtf8(step.status));
        // Call processes events once after the reply, so a notice sent before the reply would
        // already be in changes.
        if (before == QString::fromUtf8(step.status))
        {
            EXPECT_FALSE(signals_.Changed(QStringLiteral("PlaybackStatus"), from).isValid());
            continue;
        }
        ASSERT_TRUE(HearChange("PlaybackStatus", QString::fromUtf8(step.status), from));
        // The first notice after Pause must carry PlaybackStatus alone.
        if (step.method == std::string("Pause"))
        {
            // Only what changed is in the notice.
            EXPECT_EQ(signals_.changes[from].keys(), QStringList{QStringLiteral("PlaybackStatus")});
        }
    }

    // The window's own STOP button is heard on the bus as well.
    const size_t from = signals_.changes.size();
    // This click goes through the window rather than the bus, yet the change still has to reach
    // the client.
    rig_->Click(kStop);
    EXPECT_TRUE(HearChange("PlaybackStatus", QStringLiteral("Stopped"), from));
}

TEST_F(MprisServiceTest, SeekAndSetPositionMoveThePositionAndSayWhereTo)
{
    const std::string song = rig_->Wave("song.wav", 60);
    Player("OpenUri", {Uri(song)});
    Player("Pause"); // the position stands still while it is checked
    ASSERT_EQ(Get("PlaybackStatus"), QStringLiteral("Paused"));
    // The start is read after the pause, and it need not be 0.
    const qlonglong start = Get("Position").toLongLong();

    // Seek moves relative to the current place, so the expected position is start + 20 s.
    Player("Seek", {qlonglong{20 * kSecond}});
    EXPECT_EQ(Get("Position"), start + 20 * kSecond);
    ASSERT_TRUE(PumpUntil([&] { return !signals_.seeks.empty(); }));
    EXPECT_EQ(signals_.seeks.back(), start + 20 * kSecond);
    EXPECT_EQ(Get("PlaybackStatus"), QStringLiteral("Paused")) << "a seek keeps the pause";

    // Seeking back 100 s from start + 20 s goes below zero, so the position stops at 0 and a
    // second Seeked carries 0.
    Player("Seek", {qlonglong{-100 * kSecond}});
    EXPECT_EQ(Get("Position"), 0);
    EXPECT_TRUE(
        PumpUntil([&] { return signals_.seeks.size() == 2 && signals_.seeks.back() == 0; }));

    // mpris:trackid is a D-Bus object path, and SetPosition takes effect only when it names the
    // current track.
    const QVariant track = Metadata().value(QStringLiteral("mpris:trackid"));
    ASSERT_TRUE(track.canConvert<QDBusObjectPath>());
    Player("SetPosition", {track, qlonglong{42 * kSecond}});
    EXPECT_EQ(Get("Position"), 42 * kSecond);
    // The controller counts whole seconds, so 42 * kSecond on the bus is 42 here.
    EXPECT_EQ(Controller().GetPosition(), 42u);
    ASSERT_TRUE(PumpUntil([&] { return signals_.seeks.size() == 3; }));
    EXPECT_EQ(signals_.seeks.back(), 42 * kSecond);

    // Ignored: another track's id, a place beyond the end, a place before the start.
    const struct
    {
        const char* why;
        QVariant track;
        qlonglong position;
    } ignored[] = {{"stale track",
                    QVariant::fromValue(QDBusObjectPath(
                        QStringLiteral("/org/mpris/MediaPlayer2/tessaro/track/999"))),
                    5 * kSecond},
                   {"beyond the end", track, 61 * kSecond},
                   {"before the start", track, -1}};
    // None of these rows may move the position or send a Seeked; 61 s lies past the end of the
    // 60-second file, and the seek count stays at 3.
    for (const auto& row : ignored)
    {
        SCOPED_TRACE(row.why);
        Player("SetPosition", {row.track, row.position});
        EXPECT_EQ(Get("Position"), 42 * kSecond);
    }
    EXPECT_EQ(signals_.seeks.size(), 3u);

    // Playing on after a seek: the file plays from the new place.
    Player("Play");
    Player("Seek", {qlonglong{5 * kSecond}});
    // Playback runs on between the calls, so the position is at least 42 + 5 seconds, not exactly
    // that.
    EXPECT_GE(Get("Position").toLongLong(), 47 * kSecond);
    EXPECT_EQ(Get("PlaybackStatus"), QStringLiteral("Playing"));
}

TEST_F(MprisServiceTest, NextAndPreviousWalkThePlaylistAndAnnounceEachTrack)
{
    const std::string a = rig_->Wave("a.wav", 30), b = rig_->Wave("b.wav", 30);
    // With an empty playlist there is nowhere to go in either direction.
    EXPECT_EQ(Get("CanGoNext"), false);
    EXPECT_EQ(Get("CanGoPrevious"), false);
    Player("Next"); // nothing to go to: nothing happens
    EXPECT_EQ(Controller().GetState(), CMainController::kStopped);

    // The two paths are passed as one string separated by a space. OnReplay then starts at the
    // first item.
    Controller().AddFiles(a + " " + b);
    Controller().OnReplay();
    ASSERT_EQ(Controller().GetCurrentFile(), a);
    EXPECT_EQ(Get("CanGoNext"), true);
    EXPECT_EQ(Metadata().value(QStringLiteral("xesam:title")), QStringLiteral("a.wav"));
    const QVariant firstId = Metadata().value(QStringLiteral("mpris:trackid"));

    size_t from = signals_.changes.size();
    Player("Next");
    EXPECT_EQ(Controller().GetCurrentFile(), b);
    EXPECT_EQ(Metadata().value(QStringLiteral("xesam:title")), QStringLiteral("b.wav"));
    // Each track gets its own id, so a client can tell the new track from the old one.
    EXPECT_NE(Metadata().value(QStringLiteral("mpris:trackid")), firstId);
    ASSERT_TRUE(
        PumpUntil([&] { return signals_.Changed(QStringLiteral("Metadata"), from).isValid(); }));
    EXPECT_EQ(signals_.Changed(QStringLiteral("Metadata"), from)
                  .toMap()
                  .value(QStringLiteral("xesam:title")),
              QStringLiteral("b.wav"));

    from = signals_.changes.size();
    Player("Previous");
    EXPECT_EQ(Controller().GetCurrentFile(), a);
    // The wait is for a notice whose title is a.wav, not just any Metadata notice.
    EXPECT_TRUE(PumpUntil(
        [&]
        {
            const QVariant m = signals_.Changed(QStringLiteral("Metadata"), from);
            return m.toMap().value(QStringLiteral("xesam:title")) == QStringLiteral("a.wav");
        }));
    // Walking the playlist keeps playback going.
    EXPECT_EQ(Get("PlaybackStatus"), QStringLiteral("Playing"));
}

TEST_F(MprisServiceTest, MetadataComesFromTheTagOrTheFileNameAndARecordingSaysSo)
{
    // A tag some tools write in UTF-8, and one in Latin-1 as the format has it.
    const std::string mp3 = TESSARO_TEST_DATA "/mp3_sine_mono22k.mp3";
    const std::string utf8 = rig_->dir.File("gruss.mp3"), latin = rig_->dir.File("cafe.mp3");
    // Each tag is written with ID3v1 into a copy of the same mp3. The rows table below gives what
    // each tag must read back as.
    for (const auto& [file, title, artist, album] :
         {std::tuple{utf8, "Grüße aus Köln", "Zoë Ørsted", "Ελλάδα"},
          std::tuple{latin, "Caf\xe9", "", ""}})
    {
        std::filesystem::copy_file(mp3, file);
        CId3Tag tag;
        tag.SetTitle(title);
        tag.SetArtist(artist);
        tag.SetAlbum(album);
        // WriteId3v1 returns 0 on success.
        ASSERT_EQ(tag.WriteId3v1(file), 0);
    }
    // A wave without a tag falls back to its file name, space included.
    const std::string wave = rig_->Wave("plain name.wav", 3);
    const std::string take = rig_->dir.File("take.wav");

    // An empty artist or album in the tag gives no key at all, which reads as an invalid QVariant.
    // A present artist is a string list.
    const struct
    {
        std::string file;
        QString title;
        QVariant artist, album;
    } rows[] = {{utf8, QStringLiteral("Grüße aus Köln"), QStringList{QStringLiteral("Zoë Ørsted")},
                 QStringLiteral("Ελλάδα")},
                {latin, QStringLiteral("Café"), {}, {}},
                {wave, QStringLiteral("plain name.wav"), {}, {}}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.file);
        const size_t from = signals_.changes.size();
        Controller().ChangeFile(row.file);
        const QVariantMap m = Metadata();
        EXPECT_EQ(m.value(QStringLiteral("xesam:title")), row.title);
        EXPECT_EQ(m.value(QStringLiteral("xesam:artist")), row.artist);
        EXPECT_EQ(m.value(QStringLiteral("xesam:album")), row.album);
        EXPECT_EQ(m.value(QStringLiteral("xesam:url")), Uri(row.file));
        EXPECT_GT(m.value(QStringLiteral("mpris:length")).toLongLong(), 0);
        // The changed track is announced without being asked for.
        EXPECT_TRUE(PumpUntil(
            [&] { return signals_.Changed(QStringLiteral("Metadata"), from).toMap() == m; }));
    }

    Controller().ChangeFile(take);
    rig_->Click(1006); // RECORD
    ASSERT_EQ(Controller().GetState(), CMainController::kRecording);
    // While recording, the status reads Playing, there is no mpris:length and seeking is not
    // offered.
    EXPECT_EQ(Get("PlaybackStatus"), QStringLiteral("Playing"));
    EXPECT_EQ(Metadata().value(QStringLiteral("xesam:title")),
              QStringLiteral("Recording: take.wav"));
    EXPECT_FALSE(Metadata().contains(QStringLiteral("mpris:length")));
    EXPECT_EQ(Get("CanSeek"), false);
    // Play while recording leaves the take alone; Pause and Play pause and resume it.
    Player("Play");
    EXPECT_EQ(Controller().GetState(), CMainController::kRecording);
    Player("Pause");
    EXPECT_EQ(Get("PlaybackStatus"), QStringLiteral("Paused"));
    Player("Play");
    EXPECT_EQ(Get("PlaybackStatus"), QStringLiteral("Playing"));
    EXPECT_EQ(Controller().GetState(), CMainController::kRecording);
    Player("Stop");
    // After Stop, the title goes back to the plain file name.
    EXPECT_EQ(Metadata().value(QStringLiteral("xesam:title")), QStringLiteral("take.wav"));
}

TEST_F(MprisServiceTest, LoopAndShuffleSetOnTheBusShowInTheWindow)
{
    const struct
    {
        const char* property;
        QVariant on, off;
        int box;
        // This is a pointer to a const member function, called below as (Controller().*row.get)().
        bool (CMainController::*get)() const;
    } rows[] = {{"LoopStatus", QStringLiteral("Playlist"), QStringLiteral("None"), kLoop,
                 &CMainController::GetLoop},
                {"Shuffle", true, false, kShuffle, &CMainController::GetShuffle}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.property);
        auto* box = qobject_cast<CSkinCheckBox*>(rig_->w->Control(row.box));
        ASSERT_NE(box, nullptr);
        // Both properties start off, so the Set below is a real change.
        EXPECT_EQ(Get(row.property), row.off);
        size_t from = signals_.changes.size();
        Set(row.property, row.on);
        EXPECT_TRUE((Controller().*row.get)());
        EXPECT_EQ(box->GetCheck(), 1);
        EXPECT_EQ(Get(row.property), row.on);
        EXPECT_TRUE(HearChange(row.property, row.on, from));
        // The window's box is heard too.
        from = signals_.changes.size();
        // Clicking the window's own box turns the property back off, and the client must hear that
        // as well.
        QTest::mouseClick(box, Qt::LeftButton);
        EXPECT_TRUE(HearChange(row.property, row.off, from));
        EXPECT_EQ(Get(row.property), row.off);
    }
}

TEST_F(MprisServiceTest, WhenTheBusGoesAwayThePlayerGoesOn)
{
    const std::string song = rig_->Wave("song.wav", 30);
    Player("OpenUri", {Uri(song)});
    ASSERT_EQ(Controller().GetState(), CMainController::kPlaying);
    // The bus goes away while the service is still attached to the controller.
    bus_.Stop();
    // Changes now have nowhere to go; the window and its controller go on as before.
    Controller().OnPause();
    QTest::qWait(600); // a tick of the window's timer
    rig_->Click(kStop);
    EXPECT_EQ(Controller().GetState(), CMainController::kStopped);
    Controller().OnPlay();
    EXPECT_EQ(Controller().GetState(), CMainController::kPlaying);
    // The service's own state keeps following the controller even with no bus to send to.
    EXPECT_EQ(service_->State().playbackStatus, QStringLiteral("Playing"));
    StopService(); // and leaving does not wait for the bus
}

// The connection points at a socket path in an empty temporary folder, so there is no bus. Publish
// must report kNoBusText, and Attach, a controller change and Detach still have to go through.
TEST(MprisServiceNoBusTest, WithoutABusPublishSaysWhyInOneLine)
{
    CTempDir dir;
    WindowRig rig;
    const QString name = QStringLiteral("nobus");
    {
        CMprisService service(
            rig.w->Controller(), {},
            QDBusConnection::connectToBus(
                QStringLiteral("unix:path=%1").arg(QString::fromStdString(dir.File("none"))),
                name));
        EXPECT_EQ(service.Publish().toStdString(), CMprisService::kNoBusText);
        service.Attach();
        rig.w->Controller().OnStop();
        service.Detach();
    }
    QDBusConnection::disconnectFromBus(name);
}

// The Volume property is the window's Volume slider on the sound server's master level.
class MprisVolumeTest : public MprisServiceTest
{
protected:
    void SetUp() override
    {
        // The environment is set before the base SetUp, so the window rig built there uses the
        // private PulseAudio server and the device named through CMixerSliders' variable.
        const std::string why = pulse_.Start();
        if (!why.empty()) GTEST_SKIP() << "no private PulseAudio server: " << why;
        CScopedEnv::Env env = pulse_.ClientEnv();
        env[CMixerSliders::kDeviceVariable] = "pulse";
        env_ = std::make_unique<CScopedEnv>(env);
        // 65536 is the sink's full level, which the Volume property reads as 1.0.
        ASSERT_TRUE(pulse_.Pactl({"set-sink-volume", CPrivatePulseServer::kSink, "65536"}));
        MprisServiceTest::SetUp();
        // When the base skipped for lack of a bus, the rest of the setup is not done.
        if (IsSkipped()) return;
        // As the program wires it: the remote control's Volume hooks on the window's slider.
        StopService();
        target_ = std::make_unique<CControllerRemoteTarget>(Controller());
        rig_->w->ConnectRemoteVolume(*target_);
        StartService(CMprisService::Hooks{target_->readVolume, target_->onVolume, true});
    }
    // The base TearDown destroys the service, which holds target_'s hooks, before target_ goes;
    // the environment is restored last.
    void TearDown() override
    {
        MprisServiceTest::TearDown();
        target_.reset();
        env_.reset();
    }

    CPrivatePulseServer pulse_;
    std::unique_ptr<CScopedEnv> env_;
    std::unique_ptr<CControllerRemoteTarget> target_;
};

TEST_F(MprisVolumeTest, VolumeReadsAndSetsTheMasterLevel)
{
    EXPECT_EQ(Get("Volume"), 1.0) << "full level";
    const size_t from = signals_.changes.size();
    Set("Volume", 0.25);
    // 0.25 × 65536 = 16384, on both channels.
    EXPECT_EQ(pulse_.SinkVolume(), std::make_pair(16384L, 16384L));
    EXPECT_EQ(Get("Volume"), 0.25);
    EXPECT_TRUE(HearChange("Volume", 0.25, from));
    // Beyond the range is its end.
    Set("Volume", 1.5);
    // 1.5 is past the top of the range, so the sink is held at 65536.
    EXPECT_EQ(pulse_.SinkVolume(), std::make_pair(65536L, 65536L));
    // Another program turns it down: the bus hears it.
    const size_t later = signals_.changes.size();
    ASSERT_TRUE(pulse_.Pactl({"set-sink-volume", CPrivatePulseServer::kSink, "32768"}));
    // 32768 / 65536 = 0.5, and the client must hear that change even though it came from outside
    // the program.
    EXPECT_TRUE(HearChange("Volume", 0.5, later));
}

#include "MprisServiceTest.moc"
