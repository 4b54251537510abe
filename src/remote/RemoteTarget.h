#pragma once
#include <optional>
#include <string>
#include <vector>

#include "files/AudioFormat.h"
#include "files/Id3Tag.h"

// What the remote command interpreter needs of the main window / controller: the state it
// reads and the same operations the buttons and check boxes use. The interpreter calls every
// method on a TCP client thread, one command line at a time (it holds the remote-command
// lock), while the controller's own thread keeps running; an implementation that hands the
// work over to that thread must wait for it to finish before returning (the reply follows
// the completed action) and must not wait without limit (stopping the host waits for the
// client threads). Methods may block for as long as the operation takes.
class IRemoteTarget
{
public:
    virtual ~IRemoteTarget() = default;

    // Client thread: the transport state, 0 stopped, 1 playing (paused included), 2 recording.
    virtual int TransportState() = 0;

    // Client thread: the transport buttons (OnStop, OnPlay, OnNext, OnPrev, OnReplay, OnRecord).
    virtual void Stop() = 0;
    virtual void Play() = 0;
    virtual void Next() = 0;
    virtual void Prev() = 0;
    virtual void Replay() = 0;
    // True when recording began (false: refused, or the recorder could not start).
    virtual bool Record() = 0;

    // Client thread: jam play of one file (the file is passed whole, spaces included); false
    // when the file cannot be played (a file that cannot be read leaves everything as it was).
    virtual bool JamPlay(const std::string& file) = 0;
    // Client thread: the "/show" and "/hide" jam commands; no-ops without windows.
    virtual void ShowWindow() = 0;
    virtual void HideWindow() = 0;
    // Client thread: the exit operation of the "X" button (settings saved, program ends).
    // Must return; the program ends afterwards on its own thread.
    virtual void Terminate() = 0;

    // Client thread: the work (current) file.
    virtual std::string WorkFile() = 0;
    virtual void SetWorkFile(const std::string& file) = 0;
    // Client thread: forget that the work file came from the command line (LastFile is saved).
    virtual void ClearCommandLineFileMark() = 0;
    // Client thread: load the work file's tag into the tag display.
    virtual void LoadWorkFileTag() = 0;
    // Client thread: the tag last loaded for the tag display; nullopt when the file has none.
    virtual std::optional<CId3Tag> WorkFileTag() = 0;
    // Client thread: set the recording engine up for the recording format.
    virtual void PrepareRecorder() = 0;
    // Client thread: refresh the transport and playlist controls (UpdateTransportDisplay).
    virtual void RefreshControls() = 0;
    // Listener or starting thread: show a text in the tag-information box (TCP failure).
    virtual void SetTagBoxText(const std::string& text) = 0;

    // Client thread: the playback start position in whole seconds.
    virtual void SetStartPosition(unsigned seconds) = 0;
    // Client thread: if a playback engine exists, seek it to second 0.
    virtual void SeekPlayerToStart() = 0;
    // Client thread: texts of the "Total Length" (1029) and "Position" (1028) boxes.
    virtual std::string TotalLengthText() = 0;
    virtual std::string PositionText() = 0;

    // Client thread: the recording format and its replacement.
    virtual CAudioFormat RecordingFormat() = 0;
    // False, and nothing changed, for a format that cannot be recorded.
    virtual bool SetRecordingFormat(const CAudioFormat& format) = 0;

    // Client thread: the check boxes "Append", "Playlist Shuffle", "Playlist Loop", and
    // "Render as Mono" and "L-R Play" together with their handlers.
    virtual void SetAppend(bool on) = 0;
    virtual void SetShuffleMode(bool on) = 0;
    virtual void SetLoop(bool on) = 0;
    virtual void SetRenderMono(bool on) = 0;
    virtual void SetLrPlay(bool on) = 0;

    // Client thread: playlist counters (indices 0-based, rows 1-based).
    virtual int PlaylistCount() = 0;
    virtual int CurrentIndex() = 0;
    virtual void SetCurrentIndex(int index) = 0;
    virtual int RunLength() = 0; // the active count: items of the playlist run in progress
    virtual void SetRunLength(int count) = 0;
    virtual int JamIndex() = 0;
    // Client thread: the file name (column 1) and full path (column 4) of row 1..count.
    virtual std::string PlaylistItemName(int row) = 0;
    virtual std::string PlaylistItemPath(int row) = 0;
    // Client thread: playlist operations: empty it (count and run length 0, controls
    // refreshed), add one file as the add-from-list operation would, delete row 1..count
    // (controls refreshed), shuffle and redraw.
    virtual void PlaylistClear() = 0;
    enum class AddResult
    {
        Added,
        Unreadable, // the file cannot be read: nothing added
        Full        // the playlist holds as many items as it can: nothing added
    };
    virtual AddResult PlaylistAdd(const std::string& file) = 0;
    virtual void PlaylistDelete(int row) = 0;
    virtual void PlaylistShuffle() = 0;

    // Client thread: the Volume slider (1095): position, minimum, maximum, and its fader.
    struct Volume
    {
        int current = 0;
        int minimum = 0;
        int maximum = 0;
    };
    virtual Volume GetVolume() = 0;
    virtual void SetVolume(int value) = 0;

    // Client thread: the places of the last take's dropouts ("HH:MM:SS.mmm"), oldest first.
    virtual std::vector<std::string> DropoutTimes() { return {}; }

    // Client thread: true when an operation since the last call did not finish within its
    // time limit (it may not have run, and values read meanwhile are not to be trusted);
    // clears the mark.
    virtual bool TakeTimedOut() = 0;
};
