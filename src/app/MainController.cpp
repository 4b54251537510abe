/*
 * Runs the program's core on its owner thread. The constructor builds the settings store, CPU
 * figure, equalizer and live signal path. Open loads the settings and applies the start-up
 * switches, and Exit stops the transport, saves and tells the shell. The transport methods move
 * state_ between stopped, playing and recording, build a new player for each playback and a new
 * recorder for each input-monitor restart, and steer the playlist through its currentIndex,
 * activeCount and jamIndex fields. Most changes end in UpdateTransportDisplay, which refills
 * display_ and notifies the shell and each observer.
 */
#include "app/MainController.h"

#include "app/CpuSpeedCache.h"
#include "app/MainControllerRelays.h"

#include "core/CommandIds.h"
#include "core/PathUtil.h"
#include "core/SettingsStore.h"
#include "core/TimeText.h"
#include "core/TokenScanner.h"
#include "devices/WavePlayer.h"
#include "devices/WaveRecorder.h"
#include "eq/EqualizerUnit.h"
#include "files/AudioFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string_view>

namespace
{
// A file that answers OPEN_MP3_BUSY is tried up to 20 more times, 100 ms apart, so its information
// is given up after about two seconds.
constexpr int kBusyRetries = 20;
constexpr auto kBusyWait = std::chrono::milliseconds(100);
constexpr auto kRecorderPauseSettle = std::chrono::milliseconds(100);
// With a CPU figure below this, the position bar seeks only when a drag ends. Above it, the thumb
// seeks while it is dragged.
constexpr int kLiveSeekFigure = 600;
// Previous within the first 2 seconds of an item goes to the item before it; later it rewinds the
// current item.
constexpr uint32_t kPrevRewindSeconds = 2;

// Image names for the four pause buttons. Tick swaps between the blink set and the all-X or all-R
// set on even and odd ticks, so a paused transport flashes.
const std::array<std::string, 4> kPauseIdle{"PAUSEU", "PAUSEX", "PAUSEU", "PAUSEX"};
const std::array<std::string, 4> kPauseBlink{"PAUSEU", "PAUSED", "PAUSEU", "PAUSEX"};
const std::array<std::string, 4> kPauseAllX{"PAUSEX", "PAUSEX", "PAUSEX", "PAUSEX"};
const std::array<std::string, 4> kPauseRecording{"PAUSEU", "PAUSER", "PAUSEU", "PAUSEX"};
const std::array<std::string, 4> kPauseAllR{"PAUSER", "PAUSER", "PAUSER", "PAUSER"};

std::string CannotPlayText(const std::string& file, const char* why)
{
    return "Cannot play " + file + ":\r\n" + why;
}

std::string Printf(const char* format, int a, int b)
{
    char buf[64];
    // snprintf cuts the text at 63 characters, so the buffer always ends in a terminator.
    std::snprintf(buf, sizeof buf, format, a, b);
    return buf;
}

} // namespace

// Stamps the end-of-play posts of the player's worker with the playback they belong to, so
// that the repeated posts of one ended playback advance the playlist once.
class CMainController::EndOfPlaySink : public ICommandSink
{
public:
    explicit EndOfPlaySink(CMainController& owner) : owner_(owner) {}
    void PostCommand(int id, long lParam) override
    {
        // Only end of play is stamped, with the generation read at the time of the post. Every
        // other id passes through unchanged.
        if (id == cmd::kEndOfPlay)
            owner_.PostEndOfPlay(owner_.playerGeneration_.load());
        else
            owner_.PostCommand(id, lParam);
    }

private:
    CMainController& owner_;
};

CMainController::CMainController(Options options)
    : options_(std::move(options)), messages_(options_.messages),
      shell_(options_.shell ? options_.shell : &defaultShell_), owner_(std::this_thread::get_id())
{
    backend_ = options_.backend ? options_.backend : CreateAudioBackendFromEnvironment();
    store_ = std::make_unique<CSettingsStore>(options_.settingsFolder.empty()
                                                  ? CSettingsStore::DefaultFolder()
                                                  : options_.settingsFolder);
    settings_ = AppSettings::Defaults();
    // A positive figure in the options skips both the cache and the measurement. With a settings
    // folder given, the cache file sits in it as cpu-speed.
    if (options_.cpuSpeedFigure > 0)
        cpuFigure_ = options_.cpuSpeedFigure;
    else
        cpuFigure_ = CpuSpeedCache::Figure(options_.settingsFolder.empty()
                                               ? CpuSpeedCache::DefaultFile()
                                               : options_.settingsFolder + "/cpu-speed",
                                           CpuSpeedCache::MachineKey(), MeasureCpuSpeedFigure);
    // Engines speak through the relay: their workers' messages reach the window on its thread.
    messageRelay_ = std::make_unique<EngineMessageRelay>(*this);
    eqViewRelay_ = std::make_unique<EqualizerViewRelay>(*this);
    // The equalizer reports through the message relay, so the relay has to exist before it.
    eq_ = std::make_unique<CEqualizerUnit>(options_.equalizerFolder, messageRelay_.get());
    endSink_ = std::make_unique<EndOfPlaySink>(*this);
    // The live path gets the end-of-play sink for its posts, so the sink is made first.
    live_ = std::make_unique<CLiveSignalPath>(this, endSink_.get());
    live_->SetEqualizerUnit(eq_.get());
    live_->SetMeters(&leftMeter_, &rightMeter_);
    axes_.spectrumCaption = FrequencyLabel();
    display_.totalLength = kEmptyLength;
}

CMainController::~CMainController()
{
    // closing_ is set first. The queued items are then taken out under the lock and their cancel
    // callbacks run afterwards, so the lock is not held while they run.
    closing_ = true;
    std::deque<QueueItem> left;
    {
        std::lock_guard lock(queueMutex_);
        left.swap(queue_);
    }
    for (auto& item : left)
        if (item.cancel) item.cancel();
    queueCv_.notify_all();
    // Engines first: their workers call into the live path and this object.
    if (player_) player_->Close();
    // As in ClosePlayer, the pointer the hooks read is cleared only after the player has closed.
    livePlayer_ = nullptr;
    if (recorder_) recorder_->CloseDevice();
    // The display thread stops while the engines still exist; player and recorder are destroyed
    // last.
    live_->StopDisplayThread();
    player_.reset();
    recorder_.reset();
}

// ---------------------------------------------------------------------------------------------
// Life cycle

void CMainController::Open(const StartupOptions& startup)
{
    // Open acts only once; a second call returns at once.
    if (opened_) return;
    opened_ = true;
    if (!store_->LoadNotice().empty()) Log(store_->LoadNotice());
    formats_.Load(*store_);
    settings_.Load(*store_);
    recordMode_ = settings_.recordMode;
    currentFile_ = settings_.lastFile;
    // A window counts as visible only when a placement was stored and its showCmd is 1. A missing
    // placement means hidden.
    auto visible = [&](AppWindow w)
    {
        const auto& p = settings_.placements[static_cast<size_t>(w)];
        return p && p->showCmd == 1;
    };
    playlistVisible_ = visible(AppWindow::Playlist);
    eqVisible_ = visible(AppWindow::Equalizer);
    flags_.scopeVisible = visible(AppWindow::Scope);
    flags_.spectrumVisible = visible(AppWindow::Spectrum);
    // A file from the command line serves this run only. dontSaveLastFile_ makes SaveSettings keep
    // LastFile as it was.
    if (startup.fileGiven)
    {
        currentFile_ = startup.file;
        dontSaveLastFile_ = true;
    }
    // The default work folder is ours to make; recording into it must not fail for its lack.
    if (currentFile_ == AppSettings::Defaults().lastFile)
    {
        std::error_code ec;
        std::filesystem::create_directories(AppSettings::DefaultFolder(), ec);
    }
    // The display thread runs before the file's information loads and the input monitor opens,
    // which both update the display.
    live_->StartDisplayThread();
    LoadFileInfo();
    ApplySoundDevices(); // opens the input monitor on the chosen device
    leftMeter_.ClearTarget();
    rightMeter_.ClearTarget();
    SetLogDisplay(true);

    closeAfterPlay_ = startup.closeAfterPlay;
    // /play makes the current file the only playlist item. activeCount stays 0, so when the play
    // ends OnPlayEnded goes to closeAfterPlay_ (Exit) or to a stop, not to a next item.
    if (startup.playAtStart)
    {
        playlist_.Clear();
        playlist_.AddItem(currentFile_, 0);
        playlist_.itemCount = 1;
        playlist_.activeCount = 0;
        playlist_.Renumber();
        OnPlay();
    }
    if (startup.showScope)
    {
        // startedWithScope_ makes SaveSettings leave the scope's placement out of the file, so a
        // switch for one run does not open the scope at the next start.
        startedWithScope_ = true;
        if (!IsScopeVisible()) SetScopeVisible(true);
    }
    if (startup.showSpectrum)
    {
        startedWithSpectrum_ = true;
        if (!IsSpectrumVisible()) SetSpectrumVisible(true);
    }
    if (startup.minimized) shell_->MinimizeMainWindow();
    UpdateTransportDisplay();
    if (startup.conversionMode)
    {
        // In conversion mode the dialog runs first and the program then exits through Exit.
        shell_->ShowMainWindowNormal();
        shell_->RunConversionDialog(currentFile_);
        Exit();
    }
}

void CMainController::Exit()
{
    // Exit acts once; the later calls return, including the one from the destructor path.
    if (exited_) return;
    exited_ = true;
    // The shell saves its windows and the transport stops before the settings are written, so the
    // stored file and position are the ones at the stop.
    shell_->SaveWindows();
    OnStop();
    SaveSettings();
    flags_.spectrumVisible = false;
    if (player_) player_->Close();
    livePlayer_ = nullptr;
    CloseRecorderDevice();
    live_->StopDisplayThread();
    // Waiters on the queue are woken so that they see the exit request.
    exitRequested_ = true;
    queueCv_.notify_all();
    shell_->ExitRequested();
}

void CMainController::SaveSettings()
{
    formats_.Save(*store_);
    settings_.recordMode = recordMode_;
    settings_.lastFile = currentFile_;
    // Only placements that exist get a new showCmd; a window never placed stays absent from the
    // settings.
    auto setShow = [&](AppWindow w, bool on)
    {
        auto& p = settings_.placements[static_cast<size_t>(w)];
        if (p) p->showCmd = on ? 1 : 0;
    };
    setShow(AppWindow::Playlist, playlistVisible_);
    setShow(AppWindow::Equalizer, eqVisible_);
    setShow(AppWindow::Scope, IsScopeVisible());
    setShow(AppWindow::Spectrum, IsSpectrumVisible());
    settings_.Save(*store_, !dontSaveLastFile_, !startedWithScope_, !startedWithSpectrum_);
    WriteStore();
}

void CMainController::WriteStore()
{
    // A settings folder that cannot be written loses every change: the user hears of it.
    if (store_->Save()) return;
    settingsSaveFailed_ = true;
    ShowError(kSettingsNotSaved + store_->FilePath());
}

void CMainController::ShowError(const std::string& message)
{
    if (messages_) messages_->ErrorDialog(message, kErrorCaption, kErrorSeconds);
}

// ---------------------------------------------------------------------------------------------
// Transport

void CMainController::OnPlay()
{
    // While a modal tool is open, Play acts as Stop.
    if (modalTool_)
    {
        OnStop();
        return;
    }
    // The position is remembered because stopping a recording and loading the file's information
    // can reset it. It is restored after the information has loaded.
    const uint32_t remembered = position_;
    if (state_ == kRecording) OnStop();
    // A Play during playback only resumes a pause. Any state other than stopped then returns
    // without starting anything.
    if (player_ && state_ == kPlaying)
    {
        if (player_->IsPaused())
        {
            player_->Resume();
            UpdateTransportDisplay();
        }
        return;
    }
    if (state_ != kStopped) return;

    // The first nine bytes decide whether the file is a playlist. O_NONBLOCK keeps the open from
    // waiting on a FIFO or a device node.
    char head[9] = {};
    ssize_t got = -1;
    {
        const int fd = ::open(currentFile_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 || !CPlaylist::CanOpenForReading(currentFile_))
        {
            if (fd >= 0) ::close(fd);
            // A playback that never began ends at once: the playlist moves on, or we stop.
            SkipItem();
            return;
        }
        got = ::read(fd, head, sizeof head);
        ::close(fd);
    }
    // A file shorter than nine bytes cannot be played. Its information is reloaded so the display
    // follows the file before the error shows.
    if (got < static_cast<ssize_t>(sizeof head))
    {
        LoadFileInfo();
        ShowError(CannotPlayText(currentFile_, ResultText(OPEN_NO_DATA)));
        return;
    }
    if (CPlaylist::LooksLikePlaylist(std::string(head, sizeof head)))
    {
        PlayListEntry();
        return;
    }
    WaveFormatBlock format;
    const int rc = LoadFileInfoInto(&format);
    position_ = remembered;
    if (rc != 0)
    {
        // Nothing plays: say why, rather than leave a silent window.
        ShowError(CannotPlayText(currentFile_, ResultText(static_cast<OpenResult>(rc))));
        return;
    }
    const int rate = static_cast<int>(format.samplesPerSec);
    SetAxesForRate(rate, " kHz");
    state_ = kPlaying;
    UpdateTransportDisplay();
    CloseRecorderDevice();
    if (eq_)
    {
        eq_->SetSampleRate(rate);
        eq_->ResetFilterHistory();
    }
    FormatChanged();
    if (player_)
    {
        player_->Close();
        livePlayer_ = nullptr;
        player_.reset();
    }
    // Only the low two bits of channels are kept, as in FromDialog's block align.
    format.channels &= 3;
    // The generation rises before the new player exists. End-of-play posts stamped for the old
    // player then carry an older number and can be told apart from this playback's.
    ++playerGeneration_;
    player_ = std::make_unique<CWavePlayer>(live_->PlayDisplayHook(), live_->PlayProcessingHook(),
                                            playFrames_, format, kPlayerBuffers,
                                            messageRelay_.get(), backend_);
    livePlayer_ = player_.get();
    const int started = player_->Start(currentFile_, position_);
    axes_.spectrumCaption = FrequencyLabel();
    if (started != 0)
    {
        // The state stays Playing until STOP: no end of play will come.
        ShowError("Failure on opening the sound output (playback) device");
        return;
    }
    // The run of skipped items is reset only once a playback has really started.
    skippedInARow_ = 0;
    leftMeter_.ClearTarget();
    rightMeter_.ClearTarget();
}

void CMainController::OnStop()
{
    // OnStop clears the jam, the active count and closeAfterPlay_. StopKeepingActive, JamPlay and
    // OnPlayEnded keep what they need of these around the call.
    playWhenLoaded_ = false;
    pauseImages_ = kPauseIdle;
    boxesEnabled_ = true;
    closeAfterPlay_ = false;
    playlist_.jamIndex = -1;
    playlist_.activeCount = 0;
    if (state_ == kPlaying)
    {
        // The position survives closing the player and reopening the input monitor, so a later
        // Play starts where this playback stopped.
        const uint32_t remembered = position_;
        state_ = kStopped;
        ClosePlayer();
        CloseRecorderDevice();
        // After a playback the recorder is rebuilt as the input monitor on the current format.
        RestartInputMonitor();
        axes_.spectrumCaption = FrequencyLabel();
        position_ = remembered;
        UpdateTransportDisplay();
    }
    else if (state_ == kRecording)
    {
        state_ = kStopped;
        if (recorder_) recorder_->StopWriting();
        axes_.spectrumCaption = FrequencyLabel();
        scrollEnabled_ = true;
        // After a recording the file's information is reloaded, so the new length and format show.
        LoadFileInfo();
    }
    else
    {
        UpdateTransportDisplay();
    }
}

void CMainController::StopKeepingActive()
{
    const int active = playlist_.activeCount;
    OnStop();
    playlist_.activeCount = active;
}

void CMainController::OnPause()
{
    if (recorder_ && state_ == kRecording)
    {
        if (recorder_->IsRecording())
        {
            recorder_->Pause();
            std::this_thread::sleep_for(kRecorderPauseSettle);
            leftMeter_.ClearTarget();
            rightMeter_.ClearTarget();
        }
        else if (recorder_->IsPaused())
        {
            recorder_->Resume();
        }
        UpdateTransportDisplay();
        return;
    }
    if (player_ && state_ == kPlaying)
    {
        if (player_->IsPaused())
        {
            player_->Resume();
        }
        else if (player_->IsPlaying())
        {
            player_->Pause();
            leftMeter_.ClearTarget();
            rightMeter_.ClearTarget();
        }
    }
    // The pause shows at once wherever the state is followed, not at the next tick.
    UpdateTransportDisplay();
}

void CMainController::SetCurrentFileFromItem(int index)
{
    currentFile_ = playlist_.ItemPath(index);
}

void CMainController::OnPlayEnded()
{
    auto& pl = playlist_;
    // Ending a jam play resumes the playlist. currentIndex becomes the remembered item and
    // activeCount the item count, which JamPlay set to the former active count. The increment
    // below then moves on: a jamIndex of 2 plays item 3 next.
    if (pl.jamIndex >= 0)
    {
        pl.currentIndex = pl.jamIndex;
        pl.activeCount = pl.itemCount;
        pl.jamIndex = -1;
    }
    if (pl.activeCount != 0)
    {
        ++pl.currentIndex;
        // Past the last active item the playlist stops, unless it loops back to item 0. With
        // activeCount 3 and currentIndex 2, the next index 3 stops or wraps.
        if (pl.currentIndex >= pl.activeCount)
        {
            if (!pl.loop)
            {
                pl.activeCount = 0;
                OnStop();
                return;
            }
            pl.currentIndex = 0;
        }
        SetCurrentFileFromItem(pl.currentIndex);
        // StopKeepingActive keeps activeCount, which a plain OnStop would clear. The new item then
        // starts from second 0.
        StopKeepingActive();
        position_ = 0;
        OnPlay();
        return;
    }
    if (closeAfterPlay_)
    {
        Exit();
        return;
    }
    OnStop();
}

void CMainController::OnNext()
{
    auto& pl = playlist_;
    // With no active playlist, Next acts as an ended play: a jam resumes, closeAfterPlay_ exits,
    // or the transport stops.
    if (pl.activeCount == 0)
    {
        OnPlayEnded();
        return;
    }
    pl.currentIndex = pl.currentIndex + 1 >= pl.activeCount ? 0 : pl.currentIndex + 1;
    ClosePlayer();
    position_ = 0;
    SetCurrentFileFromItem(pl.currentIndex);
    StopKeepingActive();
    OnPlay();
}

void CMainController::OnPrev()
{
    auto& pl = playlist_;
    if (pl.activeCount == 0) return;
    // Under 2 seconds in, Previous goes back one item and does nothing at item 0. Later it seeks
    // the current item back to 0.
    if (position_ < kPrevRewindSeconds)
    {
        if (pl.currentIndex == 0) return;
        --pl.currentIndex;
        ClosePlayer();
        position_ = 0;
        SetCurrentFileFromItem(pl.currentIndex);
        StopKeepingActive();
        OnPlay();
        return;
    }
    SeekPlayer(0);
    position_ = 0;
    UpdateTransportDisplay();
}

void CMainController::OnReplay()
{
    OnStop();
    position_ = 0;
    auto& pl = playlist_;
    // Replay makes every item active and starts at item 0. An empty playlist only stops and
    // updates the display.
    pl.activeCount = pl.itemCount;
    if (pl.itemCount > 0) SetCurrentFileFromItem(0);
    pl.currentIndex = 0;
    UpdateTransportDisplay();
    if (pl.itemCount > 0) OnPlay();
}

void CMainController::JamPlay(const std::string& file)
{
    // closeAfterPlay_ is kept because OnStop clears it, and it is restored after the jam starts.
    const bool closeAfter = closeAfterPlay_;
    auto& pl = playlist_;
    // On a first jam over an active playlist, the current index and active count are kept in
    // jamIndex and itemCount for OnPlayEnded to resume. A jam during a jam keeps the index
    // remembered first.
    if (pl.jamIndex < 0)
    {
        if (pl.activeCount >= 1)
        {
            const int remembered = pl.currentIndex;
            const int formerActive = pl.activeCount;
            OnStop();
            pl.itemCount = formerActive;
            pl.jamIndex = remembered;
        }
        else
        {
            pl.jamIndex = -1;
            OnStop();
        }
    }
    else
    {
        const int jam = pl.jamIndex;
        OnStop();
        pl.jamIndex = jam;
    }
    currentFile_ = file;
    // The jammed file is not stored as LastFile.
    dontSaveLastFile_ = true;
    position_ = 0;
    LoadFileInfo();
    OnPlay();
    closeAfterPlay_ = closeAfter;
}

void CMainController::Rewind()
{
    // Only a player seeks; without one, Rewind only sets the position.
    if (player_) SeekPlayer(0);
    position_ = 0;
    UpdateTransportDisplay();
}

void CMainController::ClosePlayer()
{
    if (!player_) return;
    // The pointer the hooks read is dropped only after the worker has ended, so that a
    // refill in flight never sees "no player" and reports an end of play.
    player_->Close();
    livePlayer_ = nullptr;
}

void CMainController::CloseRecorderDevice()
{
    if (recorder_) recorder_->CloseDevice();
}

void CMainController::SeekTo(uint32_t second)
{
    // The target is clamped to scrollMax_, taken as 0 when negative: SeekTo(500) on a 300-second
    // file gives 300. Without a playing player, only seekCount_ records the move.
    const uint32_t target = std::min(second, static_cast<uint32_t>(std::max(scrollMax_, 0)));
    position_ = target;
    if (state_ == kPlaying && player_)
        SeekPlayer(target);
    else
        ++seekCount_;
    UpdateTransportDisplay();
}

void CMainController::SeekPlayer(uint32_t second)
{
    if (!player_) return;
    // Each seek bumps seekCount_. The equalizer's filter history is cleared so that samples from
    // before the jump do not carry into the new place.
    ++seekCount_;
    player_->Seek(second);
    if (eq_) eq_->ResetFilterHistory();
}

// ---------------------------------------------------------------------------------------------
// File information, monitoring, format

int CMainController::LoadFileInfo()
{
    return LoadFileInfoInto(nullptr);
}

int CMainController::LoadFileInfoInto(WaveFormatBlock* formatOut)
{
    // The free-space folder follows the current file, even one that does not exist yet.
    freeSpaceFolder_ = FreeSpaceFolder(currentFile_);
    hasTag_ = false;
    tag_.Clear();
    CAudioFile file;
    int rc = file.Open(currentFile_, MODE_WAVE_READ);
    for (int i = 0; rc == OPEN_MP3_BUSY && i < kBusyRetries; ++i)
    {
        std::this_thread::sleep_for(kBusyWait);
        rc = file.Open(currentFile_, MODE_WAVE_READ);
    }
    ++tagGeneration_;
    // unreadable_ is set only for a file that exists yet fails to open. A missing file, such as
    // one about to be recorded, keeps the recording format shown.
    unreadable_ = rc != 0 && StampOf(currentFile_).exists;
    if (rc != 0)
    {
        // On failure, tag editing, position, length and total text are reset, and the open result
        // is returned to the caller.
        tagEditEnabled_ = false;
        position_ = 0;
        scrollMax_ = 0;
        totalLengthText_ = kEmptyLength;
        UpdateTransportDisplay();
        return rc;
    }
    const WaveFormatBlock format = file.GetFormat();
    if (formatOut) *formatOut = format;
    const uint32_t length = file.GetDurationSeconds();
    const int mode = file.GetMode();
    // MP3 shows quality 0; the quality of the recording format comes back afterwards.
    if (mode == MODE_MP3_READ && currentFormat_.quality > 0) savedQuality_ = currentFormat_.quality;
    currentFormat_ = FormatOfOpenFile(file, currentFormat_);
    // Tag editing is offered only for MP3 and AAC files. A WAVE file is not searched for a tag at
    // all.
    tagEditEnabled_ = mode == MODE_MP3_READ || mode == MODE_AAC_READ;
    if (mode != MODE_WAVE_READ)
    {
        if (auto t = LoadFileTag(currentFile_, &file))
        {
            tag_ = *t;
            hasTag_ = true;
        }
    }
    file.Close();
    // What a tool that is still open has written is shown now: its closing need not reload.
    if (modalTool_ && toolStampFile_ == currentFile_) toolStamp_ = StampOf(currentFile_);
    FormatChanged();
    scrollMax_ = static_cast<int>(length);
    // A remembered position at or past the new length starts from 0.
    if (position_ >= length) position_ = 0;
    totalLengthText_ = FormatTime(length);
    UpdateTransportDisplay();
    return 0;
}

int CMainController::SaveCurrentTag(const CId3Tag& tag)
{
    // A failed write must not look like a saved tag in the panel.
    if (tag.WriteId3v1(currentFile_) != 0)
    {
        ShowError(kTagWriteFailed + currentFile_);
        return -1;
    }
    tag_ = tag;
    hasTag_ = true;
    // The tag generation rises so that those following the tag see the new one.
    ++tagGeneration_;
    return 0;
}

void CMainController::RestartInputMonitor()
{
    // The recorder device and the player close, and the buffer sizes are recomputed, before a new
    // recorder is built for the current format.
    CloseRecorderDevice();
    ClosePlayer();
    FormatChanged();
    recorder_.reset();
    recorder_ = std::make_unique<CWaveRecorder>(
        live_->RecordHook(), recordFrames_, currentFormat_.channels, currentFormat_.sampleRate,
        currentFormat_.bitsPerSample, currentFormat_.blockAlign, messageRelay_.get(), backend_);
    int quality = currentFormat_.quality;
    // A quality of 0 or less, as an MP3 file shows, uses the saved recording quality, or 5 when
    // none was saved.
    if (quality <= 0)
    {
        if (savedQuality_ == 0) savedQuality_ = 5;
        quality = savedQuality_;
    }
    recorder_->SetMp3Parameters(currentFormat_.encodeType, quality, currentFormat_.kbps);
    // The worker never touches the display: the news goes through the queue.
    recorder_->SetDropoutHook([this] { Post([this] { OnDropoutsChanged(); }); });
    if (recorder_->OpenDevice() != 0) ShowError("Error Opening Wave Input Device");
    leftMeter_.ClearTarget();
    rightMeter_.ClearTarget();
    SetAxesForRate(currentFormat_.sampleRate, " KHz");
}

void CMainController::FormatChanged()
{
    const int rate = currentFormat_.sampleRate;
    // Play and record buffers share one size from the sample rate and the CPU figure. The meters'
    // block length follows the rate.
    playFrames_ = recordFrames_ = BufferFramesFor(rate, cpuFigure_);
    meterBlock_ = CLevelMeterModel::BlockLengthForRate(rate);
    for (CLevelMeterModel* m : {&leftMeter_, &rightMeter_})
    {
        m->SetBlockLength(meterBlock_);
        m->ClearTarget();
    }
}

void CMainController::SetAxesForRate(int sampleRate, const char* units)
{
    if (sampleRate <= 0) return;
    axes_.sampleRate = sampleRate;
    // The units text tells the two uses apart: OnPlay passes " kHz" for playback, and
    // RestartInputMonitor passes " KHz" for recording.
    axes_.playback = std::string_view(units) == " kHz";
    // The spectrum reaches half the rate in kHz, and the scope spans 1024 samples. At 44100 Hz
    // these are 22.05 kHz and about 23.2 ms.
    axes_.spectrumMaxKHz = sampleRate * 0.0005;
    axes_.spectrumUnits = units;
    axes_.scopeMaxMs = 1000.0 / sampleRate * 1024;
    axes_.spectrumCaption = FrequencyLabel();
    shell_->DisplayAxesChanged();
}

std::string CMainController::FrequencyLabel() const
{
    return logDisplay_ ? "Frequency, KHz (Log: 10 dB/Div)" : "Frequency, KHz (Linear Mode)";
}

std::string CMainController::FreeSpaceFolder(const std::string& file)
{
    // An empty file name gives no folder, which turns off the free-time figure in Tick.
    if (file.empty()) return {};
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::path(file).parent_path();
    // A file about to be recorded may sit in a folder not yet made: ask its nearest parent.
    while (!folder.empty() && !std::filesystem::is_directory(folder, ec))
    {
        // The climb stops at the root, whose parent is itself.
        if (folder == folder.parent_path()) break;
        folder = folder.parent_path();
    }
    return folder.string();
}

// ---------------------------------------------------------------------------------------------
// Display and timer

void CMainController::UpdateTransportDisplay()
{
    TransportDisplay& d = display_;
    const auto& pl = playlist_;
    const int state = state_;
    d.state = state;
    // A record mode of 2 is the one shown as the checked Append box.
    d.appendChecked = recordMode_ == 2;
    d.replayEnabled = pl.itemCount > 0;

    d.statusVisible = false;
    d.statusText.clear();
    d.gridSelectRow = -1;
    // "Playing i of n" shows only with more than one active item. The grid row is one more than
    // the item's index.
    if (pl.activeCount > 1 && state == kPlaying)
    {
        d.statusVisible = true;
        d.statusText = Printf("Playing %d of %d", pl.currentIndex + 1, pl.activeCount);
        d.gridSelectRow = pl.currentIndex + 1;
    }

    d.nextEnabled = false;
    d.nextTooltip.clear();
    // The jam status shows only when fewer than two items are active; Next then resumes the
    // playlist.
    if (pl.activeCount < 2 && pl.jamIndex >= 0)
    {
        d.statusVisible = true;
        d.statusText = " ** Jam Play **";
        d.nextEnabled = true;
        d.nextTooltip = "Resumes playlist at next selection";
    }
    if (pl.activeCount > 1)
    {
        // The next item wraps: at currentIndex 2 of 3 it is index 0, shown as "#1".
        const int next = (pl.currentIndex + 1) % pl.activeCount;
        d.nextEnabled = true;
        d.nextTooltip = "Next [#" + std::to_string(next + 1) + "] : " + pl.ItemName(next);
    }

    d.prevEnabled = false;
    d.prevTooltip.clear();
    if (pl.activeCount > 0)
    {
        d.prevEnabled = true;
        if (pl.currentIndex > 0)
        {
            const int prev = (pl.currentIndex - 1) % pl.activeCount;
            d.prevTooltip = "Previous [#" + std::to_string(prev + 1) + "]: " + pl.ItemName(prev);
        }
        else
        {
            d.prevTooltip = "At beginning of playlist";
        }
    }

    ShowDropouts(d);

    d.recordEnabled = state != kRecording;
    d.playEnabled = state != kPlaying;
    // A file that exists but cannot be read has no format; the recording format is not its.
    d.currentFormat = unreadable_ ? kUnreadableFormat : currentFormat_.GetDescription();
    d.rightMeterVisible = currentFormat_.channels > 1;
    d.currentFile = currentFile_;

    d.appendEnabled = d.leftPhaseInvertEnabled = d.recordEqEnabled = boxesEnabled_;
    d.pauseImages = pauseImages_;
    d.positionColour = state == kStopped ? TransportDisplay::kGreen : TransportDisplay::kYellow;
    const uint32_t pos = position_;
    // While recording, the position and the total both show the recorder's position.
    if (state == kRecording && recorder_)
    {
        d.position = d.totalLength = FormatTime(recorder_->GetPosition());
    }
    else
    {
        d.position = FormatTime(pos);
        d.totalLength = totalLengthText_;
    }
    d.scrollMax = scrollMax_;
    // While playback runs and the bar has focus, the thumb is left where the user holds it.
    if (!(state == kPlaying && scrollFocused_))
        d.scrollPos = static_cast<int>(std::min<uint32_t>(pos, INT32_MAX));
    d.scrollEnabled = scrollEnabled_;
    d.freeTime = freeText_;
    d.excerptStart = FormatTime(excerptStart_);
    d.excerptEnd = FormatTime(excerptEnd_);
    // The excerpt controls are enabled only when the start lies before the end.
    d.excerptEnabled = excerptStart_ < excerptEnd_;
    d.tagEditEnabled = tagEditEnabled_;
    shell_->TransportDisplayChanged();
    for (const auto& observer : displayObservers_)
        observer.second();
}

int CMainController::AddDisplayObserver(std::function<void()> fn)
{
    // Ids start at 1 and only grow, so a removed observer's id is never handed out again.
    displayObservers_.emplace_back(++lastObserverId_, std::move(fn));
    return lastObserverId_;
}

void CMainController::RemoveDisplayObserver(int id)
{
    std::erase_if(displayObservers_, [id](const auto& o) { return o.first == id; });
}

void CMainController::Tick()
{
    ++timerTick_;
    const bool even = timerTick_ % 2 == 0;
    if (state_ == kPlaying && player_)
    {
        if (player_->IsPaused())
            pauseImages_ = even ? kPauseBlink : kPauseAllX;
        else
            pauseImages_ = kPauseIdle;
    }
    else if (state_ == kRecording && recorder_)
    {
        if (recorder_->IsPaused())
            pauseImages_ = even ? kPauseBlink : kPauseAllR;
        else
            pauseImages_ = kPauseRecording;
    }
    // Free time is the available bytes over the recorder's bytes per second. 1,000,000,000 bytes
    // at 176,400 bytes/s (16-bit stereo, 44100 Hz) gives about 5669 seconds.
    if (!freeSpaceFolder_.empty() && recorder_)
    {
        std::error_code ec;
        const auto space = std::filesystem::space(freeSpaceFolder_, ec);
        const int rate = recorder_->GetBytesPerSecond();
        if (!ec && rate > 0)
            freeText_ =
                FormatTime(static_cast<long long>(space.available / static_cast<uintmax_t>(rate)));
    }
    UpdateTransportDisplay();
}

void CMainController::SetScrollFocus(bool focused)
{
    scrollFocused_ = focused;
}

void CMainController::OnPositionScroll(int code, int trackPosition)
{
    const uint32_t before = position_;
    auto clampPos = [&](long long v)
    { return static_cast<uint32_t>(std::clamp<long long>(v, 0, std::max(scrollMax_, 0))); };
    // On a slow machine nothing happens unless playing. A drag seeks only at SB_ENDSCROLL after a
    // thumb track or position, and the other codes fall through to the steps below.
    if (cpuFigure_ < kLiveSeekFigure)
    {
        if (state_ != kPlaying)
        {
            lastScrollCode_ = SB_NONE;
            return;
        }
        if (code == SB_ENDSCROLL &&
            (lastScrollCode_ == SB_THUMBTRACK || lastScrollCode_ == SB_THUMBPOSITION))
        {
            lastScrollCode_ = code;
            const uint32_t target = clampPos(trackPosition);
            position_ = target;
            if (target != before)
            {
                SeekPlayer(target);
            }
            UpdateTransportDisplay();
            return;
        }
        lastScrollCode_ = code;
    }
    uint32_t pos = before;
    switch (code)
    {
    case SB_LINELEFT:
        // Line steps move 1 second and page steps 10. A page left from below 10, such as from 7,
        // leaves the position where it is.
        if (pos > 0) pos = clampPos(static_cast<long long>(pos) - 1);
        break;
    case SB_LINERIGHT:
        pos = clampPos(static_cast<long long>(pos) + 1);
        break;
    case SB_PAGELEFT:
        if (pos >= 10) pos = clampPos(static_cast<long long>(pos) - 10);
        break;
    case SB_PAGERIGHT:
        pos = clampPos(static_cast<long long>(pos) + 10);
        break;
    case SB_THUMBTRACK:
        // The thumb seeks during the drag only on machines above the live-seek figure.
        if (cpuFigure_ > kLiveSeekFigure) pos = clampPos(trackPosition);
        break;
    default:
        break;
    }
    if (pos != before)
    {
        position_ = pos;
        if (state_ == kPlaying && player_) SeekPlayer(pos);
    }
    UpdateTransportDisplay();
}

void CMainController::SeekBy(int seconds)
{
    // No seeking while recording or while the bar is disabled. Example: on a 300-second file at
    // 295, SeekBy(10) gives 299.
    if (state_ == kRecording || !scrollEnabled_) return;
    const uint32_t before = position_;
    // The last whole second at most: a step onto the very end would end the play at once.
    const auto pos = static_cast<uint32_t>(std::clamp<long long>(
        static_cast<long long>(before) + seconds, 0, std::max(scrollMax_ - 1, 0)));
    if (pos != before)
    {
        position_ = pos;
        if (state_ == kPlaying && player_) SeekPlayer(pos);
    }
    UpdateTransportDisplay();
}

int CMainController::MeasureCpuSpeedFigure()
{
    // The classic tick counter advanced in steps of about 16 ms; the figure's scale (and the
    // 200 and 600 thresholds) rests on that, so the same step is used here.
    auto tick = []
    {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
        return ms / 16 * 16;
    };
    long long sum = 0;
    // volatile keeps the arithmetic from being optimized away, so the loop really spends the time
    // it counts.
    volatile double x = 0.0;
    // Each pass waits for a 16 ms step to begin and counts iterations until the next step, capped
    // at 2,000,000. The figure is the mean of iterations ÷ 50 over five passes: 30,000 iterations
    // per step give 600.
    for (int pass = 0; pass < 5; ++pass)
    {
        const auto start = tick();
        while (tick() == start)
        {
        }
        const auto t = tick();
        long long iterations = 0;
        while (tick() <= t + 2 && iterations < 2000000)
        {
            const double s = std::sin(x + 0.01), c = std::cos(x + 0.01);
            x = std::sqrt(s * s + c * c) + 0.01;
            ++iterations;
        }
        sum += iterations / 50;
    }
    return static_cast<int>(sum / 5);
}
