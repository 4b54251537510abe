#pragma once
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "remote/RemoteServer.h"
#include "remote/RemoteTarget.h"

class CMainController;
class CMixerFader;
class CSettingsStore;
struct AppSettings;

// The remote command interpreter's view of the controller: every command runs the same
// controller operations the buttons use, handed to the controller's thread with Invoke and
// waited for, so the reply follows the finished action.
class CControllerRemoteTarget : public IRemoteTarget
{
public:
    // What VOLUME reports without a Volume fader: the range of an unbound slider, at 0.
    static constexpr int kUnboundMinimum = 0;
    static constexpr int kUnboundMaximum = 100;

    explicit CControllerRemoteTarget(CMainController& controller);

    // Called (on a client thread) after TERMINATE has run the exit operation.
    std::function<void()> onTerminate;
    // The tag-information box; without windows the text goes to the error stream.
    std::function<void(const std::string&)> onTagBoxText;
    // The Volume slider and its fader, run on the controller's thread: readVolume gives the
    // slider's position and range, onVolume sets the fader. Without them VOLUME answers as
    // an unbound slider does and changes nothing.
    std::function<Volume()> readVolume;
    std::function<void(int)> onVolume;
    // Without windows: VOLUME works this fader itself, which the controller's thread owns and
    // which must outlive the target. An unbound fader answers as an unbound slider.
    void ConnectVolumeFader(CMixerFader& fader);

    int TransportState() override;
    void Stop() override;
    void Play() override;
    void Next() override;
    void Prev() override;
    void Replay() override;
    bool Record() override;
    bool JamPlay(const std::string& file) override;
    void ShowWindow() override;
    void HideWindow() override;
    void Terminate() override;
    std::string WorkFile() override;
    void SetWorkFile(const std::string& file) override;
    void ClearCommandLineFileMark() override;
    void LoadWorkFileTag() override;
    std::optional<CId3Tag> WorkFileTag() override;
    void PrepareRecorder() override;
    void RefreshControls() override;
    void SetTagBoxText(const std::string& text) override;
    void SetStartPosition(unsigned seconds) override;
    void SeekPlayerToStart() override;
    std::string TotalLengthText() override;
    std::string PositionText() override;
    std::vector<std::string> DropoutTimes() override;
    CAudioFormat RecordingFormat() override;
    bool SetRecordingFormat(const CAudioFormat& format) override;
    void SetAppend(bool on) override;
    void SetShuffleMode(bool on) override;
    void SetLoop(bool on) override;
    void SetRenderMono(bool on) override;
    void SetLrPlay(bool on) override;
    int PlaylistCount() override;
    int CurrentIndex() override;
    void SetCurrentIndex(int index) override;
    int RunLength() override;
    void SetRunLength(int count) override;
    int JamIndex() override;
    std::string PlaylistItemName(int row) override;
    std::string PlaylistItemPath(int row) override;
    void PlaylistClear() override;
    AddResult PlaylistAdd(const std::string& file) override;
    void PlaylistDelete(int row) override;
    void PlaylistShuffle() override;
    Volume GetVolume() override;
    void SetVolume(int value) override;
    bool TakeTimedOut() override;

    // How long a command waits for the controller's thread before it answers the time-out
    // reply (the work still runs when the thread gets to it).
    std::chrono::milliseconds invokeLimit = std::chrono::seconds(10);

private:
    // Runs fn on the controller's thread, holding the controller's remote-command lock, and
    // returns its result (a default value when the controller has closed).
    template <class Fn> auto Run(Fn fn) -> decltype(fn());

    CMainController& controller_;
    std::atomic<bool> timedOut_{false};
};

// The remote control of a running program: the target on the controller and the TCP host.
// The windowed program and the headless run use it alike; only the options differ.
class CRemoteControl
{
public:
    explicit CRemoteControl(CMainController& controller);
    ~CRemoteControl();

    CControllerRemoteTarget& Target() { return target_; }
    CRemoteServer& Server() { return server_; }

    // Owner thread: the windowed program's rule: the host runs on every local address when
    // "Run_TCP" is set, and is stopped otherwise. Call at start and after the settings change.
    // Returns 0, or the host's start error (the tag box then shows the TCP failure text).
    int ApplySettings(const CSettingsStore& settings);
    // The same rule on the values the program holds (after the configuration dialog's OK):
    // stop, then start again when "Run_TCP" is set; loopbackOnly keeps the host on 127.0.0.1.
    int ApplySettings(const AppSettings& settings, bool loopbackOnly = false);
    // Owner thread: starts (or restarts) the host with these options; 0 when it listens.
    int Start(const RemoteServerOptions& options);
    void Stop();

private:
    CControllerRemoteTarget target_;
    CRemoteServer server_;
};
