#pragma once
#include "remote/RemoteTarget.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class CMainController;

// What the desktop's media controls see of the player, as one plain value: taken from the
// controller on its own thread, then handed to the bus side, which compares it with the one
// before to say what changed.
struct MprisState
{
    QString playbackStatus = QStringLiteral("Stopped"); // "Playing", "Paused" or "Stopped"
    QString loopStatus = QStringLiteral("None");        // "None" or "Playlist"
    bool shuffle = false;
    double volume = 0.0; // 0 ... 1

    // The track: the file and whether it is being recorded name it.
    QString file;
    bool recording = false;
    qlonglong lengthUs = 0;
    QString title;
    QStringList artist;
    QString album;

    bool canGoNext = false;
    bool canGoPrevious = false;
    bool canPlay = false;
    bool canPause = false;
    bool canSeek = false;

    qlonglong positionUs = 0;
    uint32_t seekCount = 0;

    // Reads the controller (its thread); readVolume, when set, gives the Volume slider there.
    static MprisState Capture(const CMainController& controller,
                              const std::function<IRemoteTarget::Volume()>& readVolume);
    // The same track (file and recording alike).
    bool SameTrack(const MprisState& other) const
    {
        return file == other.file && recording == other.recording;
    }
};
