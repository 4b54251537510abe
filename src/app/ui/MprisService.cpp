/*
 * Each control request from an adaptor is wrapped by Run and executed on the controller's thread
 * through Invoke. Each recomputation of the controller's display triggers Follow, which captures
 * an MprisState there and queues Apply on this object's thread. Apply keeps the previous state and
 * compares it field by field. While the name is held, it sends one PropertiesChanged signal
 * carrying only the player properties that changed, plus Seeked when the seek counter moved.
 * track_ numbers the current track for its object path and advances whenever the file or the
 * recording flag changes.
 */
#include "app/ui/MprisService.h"

#include "app/MainController.h"
#include "app/Playlist.h"
#include "app/ui/MprisPlayerAdaptor.h"
#include "app/ui/MprisRootAdaptor.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace
{
constexpr qlonglong kMicroseconds = 1000000;
// Track ids are this prefix followed by track_, for example ".../track/2" when track_ is 2.
constexpr const char* kTrackPath = "/org/mpris/MediaPlayer2/tessaro/track/";
// The id used when there is no track; TrackId returns it whenever the state has no file.
constexpr const char* kNoTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";
} // namespace

CMprisService::CMprisService(CMainController& controller, Hooks hooks, const QDBusConnection& bus)
    : controller_(controller), hooks_(std::move(hooks)), bus_(bus)
{
    new CMprisRootAdaptor(*this);
    player_ = new CMprisPlayerAdaptor(*this);
}

CMprisService::~CMprisService()
{
    // Each registration is undone only if it succeeded, so a failed Publish leaves nothing behind
    // to remove.
    if (named_) bus_.unregisterService(QString::fromUtf8(kServiceName));
    if (registered_) bus_.unregisterObject(QString::fromUtf8(kObjectPath));
}

QString CMprisService::Publish()
{
    // Each failure returns its reason and skips the later steps. When the object is on the bus but
    // the name is taken, named_ stays false and Apply sends nothing.
    if (!bus_.isConnected()) return QString::fromUtf8(kNoBusText);
    registered_ = bus_.registerObject(QString::fromUtf8(kObjectPath), this);
    if (!registered_) return QStringLiteral("the media player object could not be put on the bus");
    named_ = bus_.registerService(QString::fromUtf8(kServiceName));
    if (!named_)
        return QStringLiteral("the name %1 is taken: media keys reach another program")
            .arg(QString::fromUtf8(kServiceName));
    return {};
}

void CMprisService::Attach()
{
    // Here 0 stands for no observer, so a second Attach while attached is ignored.
    if (observer_ != 0) return;
    observer_ = controller_.AddDisplayObserver([this] { Follow(); });
    // The state is taken once right away, so the bus sees it before the display next changes.
    Follow();
}

// The state is captured on the calling thread and the copy travels in the lambda, so Apply never
// reads the controller itself.
void CMprisService::Follow()
{
    // Queued to this object's thread, or at once when that is the controller's.
    QMetaObject::invokeMethod(this, [this, s = Capture()] { Apply(s); });
}

void CMprisService::Detach()
{
    // After this no more states are captured, though one already queued for Apply may still
    // arrive.
    if (observer_ != 0) controller_.RemoveDisplayObserver(observer_);
    observer_ = 0;
}

MprisState CMprisService::Capture() const
{
    return MprisState::Capture(controller_, hooks_.readVolume);
}

void CMprisService::Run(const std::function<void()>& fn)
{
    controller_.Invoke(
        [this, &fn]
        {
            // Once the program is leaving, no operation runs and no state is sent on.
            if (controller_.ExitRequested()) return;
            fn();
            // Not every operation recomputes the display (a resume waits for the tick): the
            // caller's next question must see what it did.
            if (observer_ != 0) Follow();
        });
}

QDBusObjectPath CMprisService::TrackId() const
{
    // With an empty file the NoTrack path is returned, and track_ is not used.
    if (state_.file.isEmpty()) return QDBusObjectPath(QString::fromUtf8(kNoTrack));
    return QDBusObjectPath(QString::fromUtf8(kTrackPath) + QString::number(track_));
}

QVariantMap CMprisService::Metadata() const
{
    QVariantMap m;
    m.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(TrackId()));
    if (state_.file.isEmpty()) return m;
    // A length of zero means unknown and is left out rather than sent as 0.
    if (state_.lengthUs > 0) m.insert(QStringLiteral("mpris:length"), state_.lengthUs);
    m.insert(QStringLiteral("xesam:url"),
             QUrl::fromLocalFile(state_.file).toString(QUrl::FullyEncoded));
    m.insert(QStringLiteral("xesam:title"), state_.title);
    if (!state_.artist.isEmpty()) m.insert(QStringLiteral("xesam:artist"), state_.artist);
    if (!state_.album.isEmpty()) m.insert(QStringLiteral("xesam:album"), state_.album);
    return m;
}

qlonglong CMprisService::Position() const
{
    // The playing position runs on between two states: read it where it is kept.
    if (state_.recording) return state_.positionUs;
    // When recording, the captured position is returned, which Capture always sets to 0. Otherwise
    // the controller's whole seconds are scaled to microseconds, e.g. 42 s gives 42000000.
    return static_cast<qlonglong>(controller_.GetPosition()) * kMicroseconds;
}

void CMprisService::Apply(const MprisState& next)
{
    const MprisState before = state_;
    // The old metadata must be built before state_ is replaced, because Metadata reads state_ and
    // track_.
    const QVariantMap metadataBefore = Metadata();
    const bool seeked = next.seekCount != before.seekCount;
    // The number goes up before the new metadata is built, so a new file also carries a new
    // trackid in the changed map.
    if (!next.SameTrack(before)) ++track_;
    state_ = next;

    QVariantMap changed;
    auto note = [&](const char* name, const QVariant& was, const QVariant& now)
    {
        // Values are compared as QVariants. An unchanged property is left out, so an Apply that
        // changes nothing sends no signal.
        if (was != now) changed.insert(QString::fromUtf8(name), now);
    };
    note("PlaybackStatus", before.playbackStatus, next.playbackStatus);
    note("LoopStatus", before.loopStatus, next.loopStatus);
    note("Shuffle", before.shuffle, next.shuffle);
    note("Volume", before.volume, next.volume);
    note("Metadata", metadataBefore, Metadata());
    note("CanGoNext", before.canGoNext, next.canGoNext);
    note("CanGoPrevious", before.canGoPrevious, next.canGoPrevious);
    note("CanPlay", before.canPlay, next.canPlay);
    note("CanPause", before.canPause, next.canPause);
    note("CanSeek", before.canSeek, next.canSeek);
    // Without the name the state is still kept, so property reads stay current, but nothing is
    // sent.
    if (!named_) return;
    if (!changed.isEmpty())
    {
        QDBusMessage signal = QDBusMessage::createSignal(
            QString::fromUtf8(kObjectPath), QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("PropertiesChanged"));
        // The arguments are the interface name, the map of changed values and an empty list of
        // invalidated names. Position is never in the map; clients learn of jumps through Seeked.
        signal << QString::fromUtf8(kPlayerInterface) << changed << QStringList();
        bus_.send(signal);
    }
    if (seeked) emit player_->Seeked(Position());
}

void CMprisService::Raise()
{
    // Without a window to raise, the request is ignored and nothing runs on the controller.
    if (hooks_.canRaise) Run([this] { controller_.OnJamCommand("/show"); });
}

void CMprisService::Quit()
{
    Run([this] { controller_.Exit(); });
}

void CMprisService::Play()
{
    Run(
        [this]
        {
            // Capture here reads the controller on its own thread, so the decision rests on the
            // live state, not on state_.
            const MprisState now = Capture();
            // A take being recorded plays on: only its pause is lifted.
            if (now.recording)
            {
                // OnPause toggles, so it is called only when the take is paused, which lifts the
                // pause.
                if (now.playbackStatus == QStringLiteral("Paused")) controller_.OnPause();
                return;
            }
            controller_.OnPlay();
        });
}

void CMprisService::Pause()
{
    Run(
        [this]
        {
            // The window's PAUSE toggles: pause only what runs.
            if (Capture().playbackStatus == QStringLiteral("Playing")) controller_.OnPause();
        });
}

void CMprisService::PlayPause()
{
    Run(
        [this]
        {
            // Any state other than stopped goes to OnPause, which toggles between paused and
            // running.
            if (controller_.GetState() == CMainController::kStopped)
                controller_.OnPlay();
            else
                controller_.OnPause();
        });
}

void CMprisService::Stop()
{
    Run([this] { controller_.OnStop(); });
}

void CMprisService::Next()
{
    Run(
        [this]
        {
            // The display's enabled flags are checked first, so a press with no next item does
            // nothing.
            if (controller_.Display().nextEnabled) controller_.OnNext();
        });
}

void CMprisService::Previous()
{
    Run(
        [this]
        {
            if (controller_.Display().prevEnabled) controller_.OnPrev();
        });
}

void CMprisService::Seek(qlonglong offsetUs)
{
    Run(
        [this, offsetUs]
        {
            const MprisState now = Capture();
            if (!now.canSeek) return;
            // Worked example: at 30 s with an offset of -40 s, the target is clamped to 0. With an
            // offset of +5.4 s, the target is 35400000 us.
            const qlonglong position =
                static_cast<qlonglong>(controller_.GetPosition()) * kMicroseconds;
            const qlonglong target = std::max<qlonglong>(0, position + offsetUs);
            // Beyond the end is the next item's start, where there is one.
            if (target > now.lengthUs && now.canGoNext)
            {
                // For a target past the end, the next item starts instead of a seek, and the
                // offset is not carried over.
                controller_.OnNext();
                return;
            }
            // Rounded to the nearest second and capped at the length, e.g. 35400000 becomes
            // (35400000 + 500000) / 1000000 = 35.
            const qlonglong seconds =
                (std::min(target, now.lengthUs) + kMicroseconds / 2) / kMicroseconds;
            controller_.SeekTo(static_cast<uint32_t>(seconds));
        });
}

// The id is checked on this object's thread against the current state before anything runs, and a
// mismatch is dropped without a reply.
void CMprisService::SetPosition(const QDBusObjectPath& trackId, qlonglong positionUs)
{
    // A request meant for a track that has gone since is stale.
    if (trackId != TrackId()) return;
    Run(
        [this, positionUs]
        {
            const MprisState now = Capture();
            // Positions outside 0 to the length are ignored rather than clamped, unlike in Seek.
            if (!now.canSeek || positionUs < 0 || positionUs > now.lengthUs) return;
            controller_.SeekTo(
                static_cast<uint32_t>((positionUs + kMicroseconds / 2) / kMicroseconds));
        });
}

void CMprisService::OpenUri(const QString& uri)
{
    const QUrl url(uri);
    if (!url.isLocalFile())
    {
        // Error replies go out only when the call came over the bus; a direct call just returns.
        if (calledFromDBus())
            sendErrorReply(QDBusError::NotSupported,
                           QStringLiteral("only file: addresses are opened: %1").arg(uri));
        return;
    }
    // The path is converted here and captured by value, so the lambda does not depend on uri or
    // url.
    const std::string file = url.toLocalFile().toStdString();
    if (!CPlaylist::CanOpenForReading(file))
    {
        if (calledFromDBus())
            sendErrorReply(QDBusError::InvalidArgs,
                           QStringLiteral("the file cannot be read: %1").arg(url.toLocalFile()));
        return;
    }
    // As a file handed to the running program: it plays, and a playlist resumes after it.
    Run([this, file] { controller_.JamPlay(file); });
}

void CMprisService::SetLoop(bool on)
{
    Run(
        [this, on]
        {
            controller_.SetLoop(on);
            // The display is recomputed after the change, so the observer passes the new loop
            // status on to the bus.
            controller_.UpdateTransportDisplay();
        });
}

void CMprisService::SetShuffle(bool on)
{
    Run(
        [this, on]
        {
            controller_.SetShuffle(on);
            controller_.UpdateTransportDisplay();
        });
}

void CMprisService::SetVolume(double value)
{
    // NaN is rejected here because std::clamp would let it through unchanged.
    if (!hooks_.readVolume || !hooks_.setVolume || std::isnan(value)) return;
    Run(
        [this, value]
        {
            const IRemoteTarget::Volume v = hooks_.readVolume();
            // An empty or inverted range gives no slider position to set.
            if (v.maximum <= v.minimum) return;
            // This is the inverse of MprisState::Capture: with the range 0..100 and a value of
            // 0.25, the slider goes to 100 - 25 = 75.
            const double share = std::clamp(value, 0.0, 1.0);
            // Upright slider: full level at position 0 (see MprisState).
            hooks_.setVolume(v.maximum -
                             static_cast<int>(std::lround(share * (v.maximum - v.minimum))));
            controller_.UpdateTransportDisplay();
        });
}
