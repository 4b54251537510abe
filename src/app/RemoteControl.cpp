/*
 * Maps the remote command interpreter's target interface onto the main controller. Each operation
 * wraps one or more controller calls in a lambda and passes it to Run, which holds the
 * controller's remote-command lock and hands the lambda to the controller's thread through Invoke,
 * waiting up to invokeLimit. When Invoke reports failure a flag is set, and TakeTimedOut reports
 * it once so the interpreter can answer with its time-out reply. CRemoteControl pairs one such
 * target with the TCP server that drives it, and starts or stops that server from the settings.
 */
#include "RemoteControl.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <type_traits>

#include "app/MainController.h"
#include "core/SettingsStore.h"
#include "desktop/MixerFader.h"

namespace
{
// The add-from-list operation splits its text into tokens: a name with separators in it
// is quoted so that it stays one file.
std::string AddListText(const std::string& file)
{
    // An empty name is never plain, so it goes out quoted as "" /add rather than as a bare /add.
    bool plain = !file.empty();
    for (char c : file)
        if (c == ',' || static_cast<unsigned char>(c) <= 32 || c == '"' || c == '\'') plain = false;
    if (plain) return file + " /add";
    if (file.find('"') == std::string::npos) return "\"" + file + "\" /add";
    return "'" + file + "' /add";
}
} // namespace

CControllerRemoteTarget::CControllerRemoteTarget(CMainController& controller)
    : controller_(controller)
{
}

template <class Fn> auto CControllerRemoteTarget::Run(Fn fn) -> decltype(fn())
{
    using Result = decltype(fn());
    // The lock is held across the whole wait, so commands from several client threads reach the
    // controller one after another rather than interleaved.
    std::lock_guard lock(controller_.RemoteCommandLock());
    // After the exit operation the engines are closed and the settings saved: a command
    // still arriving must not open them again.
    // A call that timed out was withdrawn before it ran (Invoke never leaves one behind): the
    // line answers the time-out reply.
    if constexpr (std::is_void_v<Result>)
    {
        if (!controller_.Invoke(
                [&]
                {
                    if (!controller_.ExitRequested()) fn();
                },
                invokeLimit))
            timedOut_ = true;
    }
    else
    {
        // A Result that cannot be default-constructed cannot pass through Run. A call whose Invoke
        // fails returns this value: 0, false, an empty string or nullopt.
        Result result{};
        if (!controller_.Invoke([&] { result = fn(); }, invokeLimit)) timedOut_ = true;
        return result;
    }
}

int CControllerRemoteTarget::TransportState()
{
    return controller_.GetState();
}
void CControllerRemoteTarget::Stop()
{
    Run([&] { controller_.OnStop(); });
}
void CControllerRemoteTarget::Play()
{
    Run([&] { controller_.OnPlay(); });
}
void CControllerRemoteTarget::Next()
{
    Run([&] { controller_.OnNext(); });
}
void CControllerRemoteTarget::Prev()
{
    Run([&] { controller_.OnPrev(); });
}
void CControllerRemoteTarget::Replay()
{
    Run([&] { controller_.OnReplay(); });
}
bool CControllerRemoteTarget::Record()
{
    // Nobody at the window is asked: an old take at the file goes to the trash.
    return Run([this] { return controller_.OnRecord(CMainController::RecordOver::Trash); });
}
// The readability check runs on the client thread before any hand-over, so a refused file never
// waits on the controller.
bool CControllerRemoteTarget::JamPlay(const std::string& file)
{
    // A file that cannot be read would stop what plays for nothing.
    if (!CPlaylist::CanOpenForReading(file)) return false;
    return Run(
        [this, file]
        {
            controller_.JamPlay(file);
            // True only when the transport reports kPlaying right after JamPlay returns on the
            // controller's thread.
            return controller_.GetState() == CMainController::kPlaying;
        });
}
void CControllerRemoteTarget::ShowWindow()
{
    Run([&] { controller_.OnJamCommand("/show"); });
}
void CControllerRemoteTarget::HideWindow()
{
    Run([&] { controller_.OnJamCommand("/hide"); });
}

void CControllerRemoteTarget::Terminate()
{
    Run([&] { controller_.Exit(); });
    // Runs on the calling client thread after Run returns, whether or not the exit operation
    // finished in time.
    if (onTerminate) onTerminate();
}

std::string CControllerRemoteTarget::WorkFile()
{
    return Run([&] { return controller_.GetCurrentFile(); });
}
void CControllerRemoteTarget::SetWorkFile(const std::string& file)
{
    Run([&] { controller_.SetCurrentFile(file); });
}
void CControllerRemoteTarget::ClearCommandLineFileMark()
{
    Run([&] { controller_.ClearCommandLineFileMark(); });
}
void CControllerRemoteTarget::LoadWorkFileTag()
{
    Run(
        [&]
        {
            controller_.LoadFileInfo();
            controller_.UpdateTransportDisplay();
        });
}
// Gives nullopt both when the controller holds no tag and when the call did not run in time.
std::optional<CId3Tag> CControllerRemoteTarget::WorkFileTag()
{
    return Run(
        [&]() -> std::optional<CId3Tag>
        {
            if (!controller_.HasCurrentTag()) return std::nullopt;
            return controller_.GetCurrentTag();
        });
}
void CControllerRemoteTarget::PrepareRecorder()
{
    Run(
        [&]
        {
            // A running transport owns the engines; the recorder is set up again when it stops.
            if (controller_.GetState() == CMainController::kStopped)
                controller_.RestartInputMonitor();
        });
}
void CControllerRemoteTarget::RefreshControls()
{
    Run([&] { controller_.UpdateTransportDisplay(); });
}

void CControllerRemoteTarget::SetTagBoxText(const std::string& text)
{
    if (onTagBoxText)
        onTagBoxText(text);
    else
        std::fprintf(stderr, "tessaro: %s\n", text.c_str());
}

void CControllerRemoteTarget::SetStartPosition(unsigned seconds)
{
    // Seconds above the largest int are clamped before the cast, so the position never turns
    // negative: 4294967295 becomes 2147483647.
    Run([&]
        { controller_.SetPosition(static_cast<int>(std::min<unsigned>(seconds, 0x7fffffff))); });
}
void CControllerRemoteTarget::SeekPlayerToStart()
{
    Run([&] { controller_.Rewind(); });
}
std::string CControllerRemoteTarget::TotalLengthText()
{
    // Computed afresh: the window's timer does not run while it is minimized.
    return Run(
        [&]
        {
            controller_.UpdateTransportDisplay();
            return controller_.Display().totalLength;
        });
}
std::vector<std::string> CControllerRemoteTarget::DropoutTimes()
{
    return Run([&] { return controller_.DropoutTimes(); });
}

std::string CControllerRemoteTarget::PositionText()
{
    return Run(
        [&]
        {
            controller_.UpdateTransportDisplay();
            return controller_.Display().position;
        });
}
CAudioFormat CControllerRemoteTarget::RecordingFormat()
{
    return Run([&] { return controller_.GetCurrentFormat(); });
}
bool CControllerRemoteTarget::SetRecordingFormat(const CAudioFormat& format)
{
    return Run([this, format] { return controller_.SetRecordingFormat(format); });
}
void CControllerRemoteTarget::SetAppend(bool on)
{
    // On maps to record mode 2 (append) and off to mode 1.
    Run([&] { controller_.SetRecordMode(on ? 2 : 1); });
}
void CControllerRemoteTarget::SetShuffleMode(bool on)
{
    Run([&] { controller_.SetShuffle(on); });
}
void CControllerRemoteTarget::SetLoop(bool on)
{
    Run([&] { controller_.SetLoop(on); });
}
void CControllerRemoteTarget::SetRenderMono(bool on)
{
    Run([&] { controller_.SetRenderMono(on); });
}
void CControllerRemoteTarget::SetLrPlay(bool on)
{
    Run([&] { controller_.SetLrPlay(on); });
}
int CControllerRemoteTarget::PlaylistCount()
{
    return Run([&] { return controller_.Playlist().itemCount; });
}
int CControllerRemoteTarget::CurrentIndex()
{
    return Run([&] { return controller_.Playlist().currentIndex; });
}
void CControllerRemoteTarget::SetCurrentIndex(int index)
{
    Run([&] { controller_.Playlist().currentIndex = index; });
}
int CControllerRemoteTarget::RunLength()
{
    return Run([&] { return controller_.Playlist().activeCount; });
}
void CControllerRemoteTarget::SetRunLength(int count)
{
    Run([&] { controller_.Playlist().activeCount = count; });
}
int CControllerRemoteTarget::JamIndex()
{
    return Run([&] { return controller_.Playlist().jamIndex; });
}
// Clients count rows from 1, while the playlist counts items from 0. Row 0, or a row past the
// list, therefore gives the empty text that ItemName returns outside the list.
std::string CControllerRemoteTarget::PlaylistItemName(int row)
{
    return Run([&] { return controller_.Playlist().ItemName(row - 1); });
}
std::string CControllerRemoteTarget::PlaylistItemPath(int row)
{
    return Run([&] { return controller_.Playlist().ItemPath(row - 1); });
}
void CControllerRemoteTarget::PlaylistClear()
{
    Run(
        [&]
        {
            controller_.ForgetPlaylist();
            controller_.UpdateTransportDisplay();
        });
}
IRemoteTarget::AddResult CControllerRemoteTarget::PlaylistAdd(const std::string& file)
{
    // Checked off the controller's thread, so an unreadable file is answered without taking the
    // lock.
    if (!CPlaylist::CanOpenForReading(file)) return AddResult::Unreadable;
    return Run(
        [this, file]
        {
            const int before = controller_.Playlist().itemCount;
            controller_.AddFiles(AddListText(file));
            // The outcome is judged only by whether the item count grew. Any add that leaves the
            // count unchanged, such as at the 511-item limit, reports Full.
            return controller_.Playlist().itemCount > before ? AddResult::Added : AddResult::Full;
        });
}
void CControllerRemoteTarget::PlaylistDelete(int row)
{
    Run(
        [&]
        {
            // Converts the client's 1-based row to the playlist's 0-based index.
            controller_.DeleteItem(row - 1);
            controller_.UpdateTransportDisplay();
        });
}
void CControllerRemoteTarget::PlaylistShuffle()
{
    Run([&] { controller_.ShufflePlaylist(); });
}

IRemoteTarget::Volume CControllerRemoteTarget::GetVolume()
{
    if (readVolume) return Run([&] { return readVolume(); });
    // With nothing bound, VOLUME reports position 0 in the range 0 to 100.
    return {kUnboundMinimum, kUnboundMinimum, kUnboundMaximum};
}

void CControllerRemoteTarget::SetVolume(int value)
{
    // Without onVolume nothing is handed to the controller's thread and the command changes
    // nothing.
    if (onVolume) Run([&] { onVolume(value); });
}

bool CControllerRemoteTarget::TakeTimedOut()
{
    // Reading and clearing in one atomic step means a time-out is reported to exactly one caller.
    return timedOut_.exchange(false);
}

void CControllerRemoteTarget::ConnectVolumeFader(CMixerFader& fader)
{
    // Both lambdas hold the fader by reference, which is why the fader must outlive the target.
    readVolume = [&fader]
    {
        // A disabled fader answers exactly as an unbound slider does.
        if (!fader.Enabled()) return Volume{kUnboundMinimum, kUnboundMinimum, kUnboundMaximum};
        // No window follows the change notices here: the mixer is asked afresh each time, so
        // a level set by another program shows.
        fader.OnControlChange();
        return Volume{fader.Position(), fader.RangeMin(), fader.RangeMax()};
    };
    onVolume = [&fader](int position) { fader.SetPosition(position); };
}

// target_ is declared before server_, so it is fully built before the server is given a reference
// to it.
CRemoteControl::CRemoteControl(CMainController& controller) : target_(controller), server_(target_)
{
}

CRemoteControl::~CRemoteControl()
{
    // The destructor body runs before the members are destroyed, so the server stops while the
    // target it calls still exists.
    server_.Stop();
}

int CRemoteControl::ApplySettings(const CSettingsStore& settings)
{
    // A missing "Run_TCP" key reads as 0 and stops the host.
    if (settings.GetInt("Run_TCP", 0) == 0)
    {
        server_.Stop();
        return 0;
    }
    return Start(RemoteServerOptions::FromSettings(settings));
}

int CRemoteControl::ApplySettings(const AppSettings& settings, bool loopbackOnly)
{
    // Stopping first, unconditionally, means a changed port, password or address rule takes effect
    // through a fresh start.
    server_.Stop();
    if (settings.runTcp == 0) return 0;
    RemoteServerOptions o;
    o.port = settings.tcpPort;
    o.loopbackOnly = loopbackOnly;
    o.dialogue.requirePassword = settings.requirePassword != 0;
    o.dialogue.password = settings.password;
    o.dialogue.passwordUnreadable = settings.PasswordUnreadable();
    o.dialogue.echoplex = settings.echoplex != 0;
    o.advertiseLan = settings.advertiseLan != 0;
    o.advertiseTo = CLanAdvertiser::DestinationFromEnvironment();
    return Start(o);
}

int CRemoteControl::Start(const RemoteServerOptions& options)
{
    return server_.Start(options);
}

void CRemoteControl::Stop()
{
    server_.Stop();
}
