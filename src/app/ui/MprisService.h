#pragma once
#include "app/ui/MprisState.h"
#include "remote/RemoteTarget.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QObject>
#include <QVariantMap>

#include <functional>

class CMainController;
class CMprisPlayerAdaptor;

// Tessaro as a media player of the desktop session (org.mpris.MediaPlayer2.tessaro): the
// keyboard's media keys, the shell's media controls and playerctl drive the controller as
// its buttons do, and see its state change as it changes.
//
// Threads. The object lives on the thread that runs its bus calls: the GUI thread with
// windows, a thread of its own without (see CMprisHeadlessHost). It runs the controller's
// operations through CMainController::Invoke, so both work alike. The state comes the other
// way: after each recomputation of the controller's display value (Attach), the controller's
// thread takes an MprisState and hands it to this object's thread, which sends
// PropertiesChanged for what differs from the state before, and Seeked for a jump.
class CMprisService : public QObject, protected QDBusContext
{
    Q_OBJECT

public:
    static constexpr const char* kServiceName = "org.mpris.MediaPlayer2.tessaro";
    static constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";
    static constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
    // The one line a run prints when the desktop's controls cannot reach it.
    static constexpr const char* kNoBusText =
        "no session bus: media keys and desktop controls are off";

    struct Hooks
    {
        // The Volume slider and its fader, on the controller's thread. Without them the volume
        // reads 0 and cannot be set.
        std::function<IRemoteTarget::Volume()> readVolume;
        std::function<void(int)> setVolume;
        // A window that Raise brings to the front.
        bool canRaise = false;
    };

    CMprisService(CMainController& controller, Hooks hooks, const QDBusConnection& bus);
    ~CMprisService() override;
    CMprisService(const CMprisService&) = delete;
    CMprisService& operator=(const CMprisService&) = delete;

    // This object's thread: puts the object on the bus and takes the player's name. Empty
    // when it did, else why not (for the one line on the error stream).
    QString Publish();
    // The controller's thread: the state follows the controller from now on (taken at once),
    // and no more after Detach, which must come before the object goes.
    void Attach();
    void Detach();

    // --- For the adaptors (this object's thread) ---
    const MprisState& State() const { return state_; }
    QVariantMap Metadata() const;
    QDBusObjectPath TrackId() const;
    qlonglong Position() const;
    bool CanRaise() const { return hooks_.canRaise; }
    void Raise();
    void Quit();
    void Play();
    void Pause();
    void PlayPause();
    void Stop();
    void Next();
    void Previous();
    void Seek(qlonglong offsetUs);
    void SetPosition(const QDBusObjectPath& trackId, qlonglong positionUs);
    void OpenUri(const QString& uri);
    void SetLoop(bool on);
    void SetShuffle(bool on);
    void SetVolume(double value);

    // This object's thread: a new state; the bus hears what changed.
    void Apply(const MprisState& next);

private:
    // Runs fn on the controller's thread and waits for it (unless the program is leaving).
    void Run(const std::function<void()>& fn);
    MprisState Capture() const;
    // The controller's thread: takes the state and hands it to this object's thread.
    void Follow();

    CMainController& controller_;
    Hooks hooks_;
    QDBusConnection bus_;
    CMprisPlayerAdaptor* player_ = nullptr;
    MprisState state_;
    qulonglong track_ = 1;
    int observer_ = 0;
    bool registered_ = false;
    bool named_ = false;
};
