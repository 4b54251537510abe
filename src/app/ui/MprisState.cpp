/*
 * Builds an MprisState by reading the controller on its thread. The transport state, together with
 * the player's or recorder's pause flag, sets the playback status. The tag, or otherwise the file
 * name, gives the title, and the display's enabled flags give the Next and Previous abilities. A
 * take being recorded gets a prefixed title, no length, no seeking and position 0, and because
 * recording is part of SameTrack it counts as a track of its own.
 */
#include "app/ui/MprisState.h"

#include "app/MainController.h"
#include "devices/WavePlayer.h"
#include "devices/WaveRecorder.h"
#include "files/ui/Id3TagDialog.h"

#include <QFileInfo>

#include <algorithm>

namespace
{
constexpr qlonglong kMicroseconds = 1000000;

// Tag text as the tag panel shows it, spaces that pad the field removed.
QString TagText(const std::string& bytes)
{
    return CId3TagDialog::FromTagBytes(bytes).trimmed();
}
} // namespace

MprisState MprisState::Capture(const CMainController& controller,
                               const std::function<IRemoteTarget::Volume()>& readVolume)
{
    MprisState s;
    const int state = controller.GetState();
    const CWavePlayer* player = controller.Player();
    const CWaveRecorder* recorder = controller.Recorder();
    // Any state other than playing or recording keeps the default "Stopped". A missing player or
    // recorder counts as not paused.
    if (state == CMainController::kPlaying)
        s.playbackStatus =
            player && player->IsPaused() ? QStringLiteral("Paused") : QStringLiteral("Playing");
    else if (state == CMainController::kRecording)
        s.playbackStatus =
            recorder && recorder->IsPaused() ? QStringLiteral("Paused") : QStringLiteral("Playing");
    s.loopStatus = controller.GetLoop() ? QStringLiteral("Playlist") : QStringLiteral("None");
    s.shuffle = controller.GetShuffle();
    if (readVolume)
    {
        const IRemoteTarget::Volume v = readVolume();
        // The Volume slider stands upright: its full level is at the top, position 0.
        if (v.maximum > v.minimum)
            s.volume = std::clamp(static_cast<double>(v.maximum - v.current) /
                                      static_cast<double>(v.maximum - v.minimum),
                                  0.0, 1.0);
    }

    s.file = QString::fromStdString(controller.GetCurrentFile());
    s.recording = state == CMainController::kRecording;
    const QString name = QFileInfo(s.file).fileName();
    if (s.recording)
    {
        s.title = QStringLiteral("Recording: ") + name;
    }
    else
    {
        // A negative length counts as 0, which leaves canSeek false and keeps the length out of
        // the metadata.
        s.lengthUs = static_cast<qlonglong>(std::max(controller.GetLength(), 0)) * kMicroseconds;
        if (controller.HasCurrentTag())
        {
            const CId3Tag& tag = controller.GetCurrentTag();
            s.title = TagText(tag.GetTitle());
            if (const QString artist = TagText(tag.GetArtist()); !artist.isEmpty())
                s.artist = QStringList{artist};
            s.album = TagText(tag.GetAlbum());
        }
        // When there is no tag, or its title is empty, the bare file name is used.
        if (s.title.isEmpty()) s.title = name;
    }

    const TransportDisplay& d = controller.Display();
    s.canGoNext = d.nextEnabled;
    s.canGoPrevious = d.prevEnabled;
    s.canPlay = !s.file.isEmpty();
    // Pause is offered whenever a file is loaded or anything is running.
    s.canPause = s.canPlay || state != CMainController::kStopped;
    s.canSeek = !s.recording && s.lengthUs > 0;
    s.positionUs =
        s.recording ? 0 : static_cast<qlonglong>(controller.GetPosition()) * kMicroseconds;
    s.seekCount = controller.SeekCount();
    return s;
}
