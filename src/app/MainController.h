#pragma once
#include "app/AppSettings.h"
#include "app/FormatList.h"
#include "app/MainWindowShell.h"
#include "app/Playlist.h"
#include "app/PlaylistReader.h"
#include "app/StartupOptions.h"
#include "app/TransportDisplay.h"
#include "core/CommandSink.h"
#include "core/MessageSink.h"
#include "devices/LiveSignalPath.h"
#include "devices/WaveDevice.h"
#include "display/LevelMeterModel.h"
#include "files/AudioFile.h"
#include "files/AudioFormat.h"
#include "files/Id3Tag.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class CEqualizerUnit;
class CSettingsStore;
class IEqualizerView;
class CWavePlayer;
class CWaveRecorder;
class IAudioBackend;

// The heart of the main window: the transport state machine (Stopped, Playing, Recording),
// the current file and format, the engines (a new player per playback, a recorder kept open
// for monitoring while stopped), the playlist and its counters, the recording formats, the
// settings, and the transport display computed as a plain value.
//
// Threads. Every operation runs on the owner's thread (the Qt GUI thread, the headless loop,
// or a test's thread) unless its comment says otherwise. Workers never call operations: they
// post commands (PostCommand) that the owner delivers with DeliverPending. Other threads
// (remote command lines, a forwarded start) run operations through Invoke, which hands the
// work to the owner and waits for it; remote lines also hold RemoteCommandLock() so that
// two lines never interleave.
class CMainController : public ILiveSignalHost, public ICommandSink
{
public:
    enum State
    {
        kStopped = 0,
        kPlaying = 1,
        kRecording = 2
    };

    static constexpr const char* kErrorCaption = "Error Condition";
    static constexpr int kErrorSeconds = 2;
    static constexpr int kPlayerBuffers = 8;
    static constexpr int kTickMs = 500;
    static constexpr const char* kEmptyLength = " EMPTY";
    static constexpr const char* kTagWriteFailed = "Could not write the ID3 tag into\r\n";
    // RECORD and a file already at the current file's place (the file's path follows).
    static constexpr const char* kRecordNotRegularFile =
        "Not recorded: this is not a regular file:\r\n";
    static constexpr const char* kRecordNotAudio =
        "Not recorded: this file is not audio and is kept as it is:\r\n";
    static constexpr const char* kRecordTrashFailed =
        "Not recorded: the old file could not be moved to the trash:\r\n";
    static constexpr const char* kRecordQuestionCaption = "Tessaro";
    static constexpr const char* kSettingsNotSaved = "The settings could not be saved to\r\n";

    // What RECORD does with an existing audio file at the current file's place: ask the user
    // (the window's button), or, where nobody can be asked (a remote RECORD, a run without
    // windows), move it to the desktop's trash before the new take is written. A file that is
    // not audio is never recorded over.
    enum class RecordOver
    {
        Ask,
        Trash
    };
    static constexpr const char* kUnreadableFormat = "Not a sound file this program reads";

    // Scroll-bar codes of the position bar, numbered as the classic horizontal scroll codes.
    enum ScrollCode
    {
        SB_LINELEFT = 0,
        SB_LINERIGHT = 1,
        SB_PAGELEFT = 2,
        SB_PAGERIGHT = 3,
        SB_THUMBPOSITION = 4,
        SB_THUMBTRACK = 5,
        SB_ENDSCROLL = 8,
        SB_NONE = -1
    };

    struct Options
    {
        std::string settingsFolder;             // "" = CSettingsStore::DefaultFolder()
        std::shared_ptr<IAudioBackend> backend; // null = the one TESSARO_AUDIO names
        IMessageSink* messages = nullptr;       // null = messages are dropped
        IMainWindowShell* shell = nullptr;      // null = no windows
        int cpuSpeedFigure = 0;      // 0 = the figure kept for this machine, measured once
        std::string equalizerFolder; // profile folder of the equalizer unit
        // Called on the posting thread after work was queued (a window wakes its loop with
        // it); must not block and must stay valid while the controller lives.
        std::function<void()> queueWakeup;
        // Sound devices for this run instead of the settings' (`--output-device`, ...).
        std::optional<std::string> outputDevice;
        std::optional<std::string> inputDevice;
        // Lines for the program's log (a file moved to the trash, ...); null = the error stream.
        std::function<void(const std::string&)> log;
    };

    explicit CMainController(Options options);
    ~CMainController() override;
    CMainController(const CMainController&) = delete;
    CMainController& operator=(const CMainController&) = delete;

    // --- Life cycle (owner's thread) ---
    // The main window's opening: loads settings, the current file, monitoring, the start-up
    // switches (play at start, scope, spectrum, minimized, conversion mode).
    void Open(const StartupOptions& startup = {});
    // The one way out, whatever asked for it (the "X" button, the menus, "/terminate", the
    // remote TERMINATE, the end of play with "/close", a signal, the session's end): the shell
    // saves its windows, OnStop, the settings are saved, the engines closed, and the shell is
    // asked to leave. Safe to call twice.
    void Exit();
    bool ExitRequested() const { return exitRequested_.load(); }

    // --- Transport (owner's thread) ---
    // True when recording began.
    bool OnRecord(RecordOver over = RecordOver::Ask);
    void OnPlay();
    void OnStop();
    void OnPause();
    void OnPrev();
    void OnNext();
    void OnReplay();
    // Command 1024: the end-of-play step.
    void OnPlayEnded();
    // Plays one file in the middle of a playlist, then resumes the playlist.
    void JamPlay(const std::string& file);
    // Examines the current file; 0 on success, else the file's open code.
    int LoadFileInfo();
    // Closes both engines and opens a new recorder for the current format.
    void RestartInputMonitor();
    // Closes the input device (monitoring stops) until the next RestartInputMonitor; a tool
    // that plays sound of its own holds the devices meanwhile.
    void CloseInputMonitor() { CloseRecorderDevice(); }
    // Buffer sizes and meter block lengths for the current sample rate.
    void FormatChanged();
    // Recomputes the display value.
    void UpdateTransportDisplay();
    // Owner's thread: fn runs after every recomputation of the display value, once the shell
    // was told, for services beside the windows (the desktop's media controls) that follow
    // the same state. Returns the number RemoveDisplayObserver takes.
    int AddDisplayObserver(std::function<void()> fn);
    void RemoveDisplayObserver(int id);
    // Timer 1, every 500 ms.
    void Tick();
    // Position scroll bar message (code, the thumb's track position).
    void OnPositionScroll(int code, int trackPosition);
    // The seek keys: seconds forward (or back, when negative) from the position, kept within
    // the file (its last whole second at most). A paused player stays paused; while recording
    // nothing moves.
    void SeekBy(int seconds);
    // The position bar has the keyboard focus (its thumb then stays where the user put it).
    void SetScrollFocus(bool focused);
    // "/rew" and the remote REWIND: second 0 of the playing file (a paused player stays paused).
    void Rewind();
    // The position moves to second (held within the file's length), as a dragged position bar
    // does; a playing file goes on from there, a paused one stays paused.
    void SeekTo(uint32_t second);
    // Counts every jump of the position made on purpose (a seek, a rewind), as opposed to its
    // running on with the playback or a new file starting at 0.
    uint32_t SeekCount() const { return seekCount_; }

    // --- Jam commands and files (owner's thread) ---
    // The jam handler (command 1032) for the text of control 1033.
    void OnJamCommand(const std::string& text);
    // Add-files: every token that names a readable file (the "/add" token skipped).
    void AddFiles(const std::string& text);
    // Files dropped on the main window, and on the grid at row r.
    void DropFiles(const std::vector<std::string>& paths);
    void DropFilesOnGrid(const std::vector<std::string>& paths, int row);

    // --- Playlist (owner's thread) ---
    void ClearList();
    // Save list under the name the user chose: M3U when the name ends in ".m3u"/".m3u8" or
    // the M3U filter was chosen (".m3u" added when the name has no '.'), else TPL (".tpl"
    // added when it has no '.'). Failures go to the error dialog.
    void SaveList(const std::string& name, bool m3uFilter = false);
    // Loads a playlist file: the number of items, or -1 when it cannot be opened. A list too
    // long to read at once is read a slice at a time between other work (0 is returned; its
    // items arrive when it is done, IsLoadingPlaylist tells).
    int LoadPlaylist(const std::string& path);
    bool IsLoadingPlaylist() const { return pendingList_ != nullptr; }
    void PlayPlaylistFile(const std::string& path);
    void ShufflePlaylist();
    // Deletes item index (0-based); false when out of range.
    bool DeleteItem(int index);
    // Moves item from to index to (0-based), the items between closing up; the current index
    // stays as it was (as a dragged row). False when either is outside the list.
    bool MoveItem(int from, int to);
    // GOTO: plays item index (0-based) as part of the list.
    void PlayItem(int index);
    // Grid events (command 1075): returns the reply code (0 none, 1 default, 4 drag, 6 row).
    int OnGridEvent(int type, int row, int column);
    int GetGridSelection() const { return gridSelection_; }
    // Progress of "ID3 Update": called before item done (0-based) of total and once more with
    // done = total at the end; false stops the update before that item.
    using TagProgress = std::function<bool(int done, int total)>;
    // "ID3 Update": asks the user, then writes Artist and Title into every MP3 item's tag.
    void UpdateTags(const TagProgress& progress = {});
    // Remote "PLAYLIST clear": item count and run length 0, nothing else emptied.
    void ForgetPlaylist();

    // --- Formats (owner's thread) ---
    CFormatList& Formats() { return formats_; }
    // Selection changed in list 1066 (ignored unless stopped).
    void SelectFormat(int index);
    // "New...", "Add", "Edit...", "Delete..."; messages go to the error dialog.
    void NewFormat(const CAudioFormat& format);
    void AddCurrentFormat();
    void EditFormat(int index, const CAudioFormat& format);
    void DeleteFormat(int index);
    // Remote SETFORMAT: the current format becomes format, monitoring reopens in it. False,
    // and nothing changed, for a format that cannot be recorded (CAudioFormat::IsRecordable).
    bool SetRecordingFormat(const CAudioFormat& format);

    // --- Files (owner's thread) ---
    // "Change..." and remote SETFILE: the current file, LastFile saved again, tags reloaded.
    void ChangeFile(const std::string& file);
    const std::string& GetCurrentFile() const { return currentFile_; }
    // Remote SETFILE and GOTO: the work file alone (its tag and the recorder follow through
    // LoadFileInfo and RestartInputMonitor), and forgetting that it came from the command line.
    void SetCurrentFile(const std::string& file) { currentFile_ = file; }
    void ClearCommandLineFileMark() { dontSaveLastFile_ = false; }
    const CAudioFormat& GetCurrentFormat() const { return currentFormat_; }
    int GetSavedQuality() const { return savedQuality_; }
    // The tag of the current file and whether it has one.
    const CId3Tag& GetCurrentTag() const { return tag_; }
    bool HasCurrentTag() const { return hasTag_; }
    // Counts every change of the current file's tag (a window repaints its tag panel on one).
    int TagGeneration() const { return tagGeneration_; }
    // The tag editor's "Save Changes": the record becomes the current file's tag and is written
    // into the file. 0, or -1 after saying that the file could not be written (the record and
    // the file are then left as they were).
    int SaveCurrentTag(const CId3Tag& tag);

    // --- File tools (owner's thread) ---
    // "Extract...": refuses a current file that is not WAVE and a RecordingFormat setting other
    // than 0, each with its message; otherwise stops the transport, suspends the input monitor
    // and returns true: the extractor dialog runs, then EndExtract.
    bool BeginExtract();
    // After the extractor dialog: keeps its folder (ExtractFolder) and reopens the monitor.
    void EndExtract(const std::string& folder);

    // --- Check boxes and flags (owner's thread; the audio hooks read them) ---
    void SetRecordMode(int mode); // 1 new file, 2 append
    int GetRecordMode() const { return recordMode_; }
    void SetLoop(bool on);
    void SetShuffle(bool on);
    void SetLrPlay(bool on);
    void SetRenderMono(bool on);
    void SetRecordEq(bool on);
    void SetLeftPhaseInvertBox(bool on);
    void SetScopeVisible(bool on);
    void SetSpectrumVisible(bool on);
    void SetLogDisplay(bool on);
    void SetPlaylistWindowVisible(bool on) { playlistVisible_ = on; }
    void SetEqualizerWindowVisible(bool on) { eqVisible_ = on; }
    // The "modal tool open" flag. A tool that closes having written over the current file
    // (an effect or taper in place, an excerpt appended to it, a conversion onto it) leaves
    // the file's information stale: closing reloads it (LoadFileInfo) when the file differs
    // on disk from when the tool opened and the transport is stopped.
    void SetModalToolOpen(bool on);
    bool IsModalToolOpen() const { return modalTool_; }
    void SetCloseAfterPlay(bool on) { closeAfterPlay_ = on; }
    bool GetCloseAfterPlay() const { return closeAfterPlay_; }
    bool GetLoop() const { return playlist_.loop; }
    bool GetShuffle() const { return playlist_.shuffle; }
    bool GetLogDisplay() const { return logDisplay_; }
    bool IsScopeVisible() const { return flags_.scopeVisible.load(); }
    bool IsSpectrumVisible() const { return flags_.spectrumVisible.load(); }
    bool IsPlaylistWindowVisible() const { return playlistVisible_; }
    bool IsEqualizerWindowVisible() const { return eqVisible_; }
    // "Start Point" / "End Point".
    void SetExcerptStart();
    void SetExcerptEnd();
    uint32_t GetExcerptStart() const { return excerptStart_; }
    uint32_t GetExcerptEnd() const { return excerptEnd_; }

    // --- State for the window, the remote interpreter and tests ---
    int GetState() const { return state_.load(); }
    uint32_t GetPosition() const { return position_.load(); }
    int GetLength() const { return scrollMax_; }
    int GetCpuSpeedFigure() const { return cpuFigure_; }
    uint32_t GetPlayFrames() const { return playFrames_; }
    int GetMeterBlockLength() const { return meterBlock_; }
    CPlaylist& Playlist() { return playlist_; }
    const CPlaylist& Playlist() const { return playlist_; }
    AppSettings& Settings() { return settings_; }
    // The sound devices the settings (or this run's options) name, chosen on the backend; a
    // device that is not there gives way to the default with one message. Then the input
    // monitor is reopened on the chosen input. Owner's thread.
    void ApplySoundDevices();
    // The devices the sound system offers now, for the configuration dialog.
    std::vector<AudioDeviceInfo> SoundDevices();
    // The settings file itself, for values that are kept at once (the previous file handlers).
    CSettingsStore& Store() { return *store_; }
    const TransportDisplay& Display() const { return display_; }
    // True once a write of the settings file failed (the user was told).
    bool SettingsSaveFailed() const { return settingsSaveFailed_; }
    const DisplayAxes& Axes() const { return axes_; }
    CLevelMeterModel& LeftMeter() { return leftMeter_; }
    CLevelMeterModel& RightMeter() { return rightMeter_; }
    CLiveSignalPath& LivePath() { return *live_; }
    CEqualizerUnit* Equalizer() { return eq_.get(); }
    // The dropouts of the take being recorded, or of the last one until the next begins, as
    // "HH:MM:SS.mmm" places in its file.
    std::vector<std::string> DropoutTimes() const;
    const CWavePlayer* Player() const { return player_.get(); }
    const CWaveRecorder* Recorder() const { return recorder_.get(); }

    // --- Command queue ---
    // Any thread, never blocks: queues a command for the owner (1024 end of play, 1007, ...).
    void PostCommand(int id, long lParam) override;
    // Owner's thread: runs the queued commands and invoked work; the number run.
    int DeliverPending();
    // Owner's thread: waits up to timeout for queued work (true when some is there).
    bool WaitForWork(std::chrono::milliseconds timeout);
    // Runs one command id as the window's control of that id would (owner's thread); false
    // for an id the controller does not handle (the window's own dialogs).
    bool RunCommand(int id);
    // Any thread: runs fn on the owner's thread and waits (at most timeout) for it to finish;
    // on the owner's thread it runs at once. False when it timed out or the controller closed.
    bool Invoke(std::function<void()> fn,
                std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Any thread, never blocks: work runs on the owner's thread with the queued commands
    // (dropped once the program has exited or the controller closes).
    void Post(std::function<void()> work);
    bool OnOwnerThread() const { return std::this_thread::get_id() == owner_.load(); }
    // The message sink every engine gets (player, recorder, equalizer unit). On the owner's
    // thread it is the window's sink; from a worker an error dialog or message box is queued
    // for the owner and the worker goes on at once, and a question waits for the owner's
    // answer (Invoke's limit; no answer is "no").
    IMessageSink& EngineMessages();
    // Owner's thread: view becomes the equalizer unit's view through a relay, so that a call
    // the unit makes on a worker (a post-equalization run setting its rate) reaches the view
    // on the owner's thread through the queue. nullptr detaches (before the view goes).
    void SetEqualizerView(IEqualizerView* view);
    // The thread that calls it becomes the owner (the window's event loop calls it once at
    // start), so that Invoke from that thread runs at once instead of waiting for itself.
    void BecomeOwner() { owner_ = std::this_thread::get_id(); }
    // Any thread: the lock each remote command line holds from its first token to its last reply.
    std::mutex& RemoteCommandLock() { return remoteLock_; }
    // Owner's thread (it becomes the owner): a loop without windows, ticking every 500 ms and
    // delivering commands, until Exit; interrupt (a signal flag) exits as the "X" button.
    void RunHeadless(const std::atomic<bool>* interrupt = nullptr);

    // --- ILiveSignalHost (audio worker threads; never block) ---
    LiveFlags GetLiveFlags() const override;
    bool IsPlayerPlaying() const override;
    int GetPlayerPosition() const override;
    void SetPosition(int seconds) override;

    // Measures the CPU speed figure (five passes of the classic loop against a 16 ms tick).
    static int MeasureCpuSpeedFigure();
    // The free-space folder for a file: the nearest existing folder that holds it.
    static std::string FreeSpaceFolder(const std::string& file);

private:
    struct QueueItem
    {
        int id = 0;
        long lParam = 0;
        uint64_t generation = 0;
        bool stamped = false;
        std::function<void()> work;
        std::function<void()> cancel;
    };
    class EndOfPlaySink;
    class EngineMessageRelay;
    class EqualizerViewRelay;

    void ShowError(const std::string& message);
    void Log(const std::string& text);
    // Makes room for a new take at the current file (see RecordOver); false when the record
    // must not start (the user said no, or the file is not audio, or it cannot be trashed).
    bool ClearRecordTarget(bool append, RecordOver over);
    int LoadFileInfoInto(WaveFormatBlock* formatOut);
    void SaveFormats();
    void ReportFormatResult(CFormatList::Result result);
    void StopKeepingActive();
    void SetCurrentFileFromItem(int index);
    void ClosePlayer();
    void CloseRecorderDevice();
    void SetAxesForRate(int sampleRate, const char* units);
    std::string FrequencyLabel() const;
    void SeekPlayer(uint32_t second);
    void PostEndOfPlay(uint64_t generation);
    void SaveSettings();
    // Writes the settings file, saying so when it could not be written.
    void WriteStore();
    // Playlist files: reading one in slices, following a list entry, skipping an item.
    int StartListLoad(const std::string& path, bool play);
    int ContinueListLoad();
    int FinishListLoad();
    void PostListWork(std::function<void()> work);
    void PlayListEntry();
    void SkipItem();
    // Posted by the recorder's worker: the take's dropouts are copied for the display.
    void OnDropoutsChanged();
    // The status field's text and colour and the tray tooltip while a take has dropouts.
    void ShowDropouts(TransportDisplay& d) const;

    Options options_;
    std::shared_ptr<IAudioBackend> backend_;
    IMessageSink* messages_;
    IMainWindowShell defaultShell_;
    IMainWindowShell* shell_;
    std::unique_ptr<CSettingsStore> store_;

    std::atomic<int> state_{kStopped};
    int recordMode_ = 1;
    std::string currentFile_;
    CAudioFormat currentFormat_;
    int savedQuality_ = 5;
    std::unique_ptr<CWavePlayer> player_;
    std::atomic<CWavePlayer*> livePlayer_{nullptr};
    std::unique_ptr<CWaveRecorder> recorder_;
    std::atomic<uint32_t> position_{0};
    uint32_t playFrames_ = 0;
    uint32_t recordFrames_ = 0;
    int meterBlock_ = 512;
    int cpuFigure_ = 0;
    bool modalTool_ = false;
    // How a file looked on disk: what tells a rewrite or a replacement apart from no change.
    struct FileStamp
    {
        bool exists = false;
        uint64_t device = 0;
        uint64_t inode = 0;
        int64_t size = 0;
        int64_t modifiedNs = 0;
        int64_t changedNs = 0;
        bool operator==(const FileStamp&) const = default;
    };
    static FileStamp StampOf(const std::string& path);
    FileStamp toolStamp_;            // the current file when the tool opened
    std::string toolStampFile_;      // which file that was
    std::string trashedName_;        // the old take this RECORD moved to the trash
    std::vector<uint64_t> dropouts_; // places (frames) of the last take's dropouts
    int dropoutRate_ = 0;
    bool settingsSaveFailed_ = false;
    bool closeAfterPlay_ = false;
    bool dontSaveLastFile_ = false;
    bool startedWithScope_ = false;
    bool startedWithSpectrum_ = false;
    bool logDisplay_ = true;
    bool playlistVisible_ = false;
    bool eqVisible_ = false;
    bool leftPhaseInvertBox_ = false;
    struct Flags
    {
        std::atomic<bool> recordEq{false};
        std::atomic<bool> leftPhaseInvert{false};
        std::atomic<bool> lrPlay{false};
        std::atomic<bool> renderAsMono{false};
        std::atomic<bool> scopeVisible{false};
        std::atomic<bool> spectrumVisible{false};
    } flags_;
    CPlaylist playlist_;
    CFormatList formats_;
    AppSettings settings_;
    std::string freeSpaceFolder_;
    uint32_t excerptStart_ = 0;
    uint32_t excerptEnd_ = 0;
    int timerTick_ = 0;
    int scrollMax_ = 0;
    int lastScrollCode_ = SB_NONE;
    bool scrollFocused_ = false;
    bool tagEditEnabled_ = false;
    CId3Tag tag_;
    bool hasTag_ = false;
    int tagGeneration_ = 0;
    bool unreadable_ = false; // the current file exists but cannot be read
    int gridSelection_ = -1;
    int dragOrigin_ = -1;
    // A playlist file still being read, whether its first item plays when it is done, and the
    // reads started (a newer one makes an older one's next slice do nothing).
    std::unique_ptr<CPlaylistReader> pendingList_;
    bool playWhenLoaded_ = false;
    uint64_t listLoads_ = 0;
    // The list files (device, inode) the playing list was reached through: an entry that is a
    // list is never followed into one of them, nor deeper than a few lists.
    std::vector<std::pair<uint64_t, uint64_t>> listChain_;
    // Items skipped one after another without a playback starting: a list whose every item
    // is skipped stops instead of going round for ever.
    int skippedInARow_ = 0;
    std::string totalLengthText_ = kEmptyLength;
    std::string freeText_;
    std::array<std::string, 4> pauseImages_{"PAUSEU", "PAUSEX", "PAUSEU", "PAUSEX"};
    bool boxesEnabled_ = true;
    bool scrollEnabled_ = true;
    TransportDisplay display_;
    std::vector<std::pair<int, std::function<void()>>> displayObservers_;
    int lastObserverId_ = 0;
    uint32_t seekCount_ = 0;
    DisplayAxes axes_;
    bool opened_ = false;
    bool exited_ = false;
    std::atomic<bool> exitRequested_{false};

    CLevelMeterModel leftMeter_;
    CLevelMeterModel rightMeter_;
    std::unique_ptr<EngineMessageRelay> messageRelay_;
    std::unique_ptr<EqualizerViewRelay> eqViewRelay_;
    std::unique_ptr<CEqualizerUnit> eq_;
    std::unique_ptr<EndOfPlaySink> endSink_;
    std::unique_ptr<CLiveSignalPath> live_;

    std::atomic<uint64_t> playerGeneration_{0};
    uint64_t endedGeneration_ = 0;
    std::mutex queueMutex_;
    std::condition_variable queueCv_;
    std::deque<QueueItem> queue_;
    std::atomic<bool> closing_{false};
    std::atomic<std::thread::id> owner_;
    std::mutex remoteLock_;
};
