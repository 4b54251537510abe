/*
 * Drives the playlist from remote jam commands, dropped files and the playlist grid, and loads and
 * saves playlist files. Jam text is scanned for switches and a file token, and the first switch
 * matched in a fixed order picks one transport action. A list file is read by a CPlaylistReader in
 * time-bounded slices, with the rest posted to the controller's work queue; listLoads_ is bumped
 * on every clear or new load so that older queued slices do nothing. listChain_ holds the
 * identities of the nested lists being played, so a list that leads back to one already in the
 * chain, or reaches too deep, is skipped. Grid rows are numbered from 1 and items from 0, and
 * callers keep itemCount and activeCount in step with the rows themselves.
 */
#include "app/MainController.h"

#include "core/CommandIds.h"
#include "core/PathUtil.h"
#include "core/TokenScanner.h"
#include "files/AudioFile.h"

#include <sys/stat.h>

#include <algorithm>

// The controller's playlist side: jam commands, add-files, drops, the playlist window's
// events and the playlist file operations.

namespace
{
// The longest path each source keeps: jam text, add-files, drops onto the window and drops onto
// the grid.
constexpr size_t kJamPathMax = 254;
constexpr size_t kAddPathMax = 160;
constexpr size_t kDropPathMax = 126;
constexpr size_t kGridDropPathMax = 158;
// Jam text of this length or less is ignored; text longer than kJamSwitchLength counts as a switch
// with more after it.
constexpr size_t kJamMinLength = 4;
constexpr size_t kJamSwitchLength = 6;
// Checked before each add, so adding stops once the list holds 511 items.
constexpr int kLastAddIndex = 510;
// How many lists deep an entry that is a list is followed.
constexpr size_t kMaxListDepth = 8;
// A list file is read in slices of this many lines, for at most this long before other work
// (another remote client, a click) gets its turn.
constexpr size_t kListSliceLines = 2048;
constexpr auto kListSliceTime = std::chrono::milliseconds(20);

// A file's identity whatever name or link reaches it; (0, 0) when it cannot be had.
std::pair<uint64_t, uint64_t> FileIdentity(const std::string& path)
{
    struct stat st
    {
    };
    // Every path that fails stat gets (0, 0), so two such lists count as the same one in the
    // chain.
    if (::stat(path.c_str(), &st) != 0) return {0, 0};
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

bool EqualsNoCase(const std::string& a, const char* b)
{
    // Compares byte by byte ignoring ASCII case, and is true only if both strings end together:
    // "/ADD" matches "/add" but "/adds" does not.
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return i == a.size() && b[i] == '\0';
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Jam commands, add-files, drops

void CMainController::OnJamCommand(const std::string& text)
{
    if (text.size() <= kJamMinLength) return;
    auto has = [&](const char* word) { return StartupOptions::HasSwitch(text, word); };
    // The file is the first token that is not a switch: "/play song.wav" names song.wav.
    if (!StartupOptions::HasAnySwitch(text))
    {
        // With no switch at all, the text names a file that is opened after a stop but not played.
        std::string file = StartupOptions::FileToken(text);
        NormalizePath(file, kJamPathMax);
        currentFile_ = file;
        OnStop();
        LoadFileInfo();
        shell_->ShowMainWindowNormal();
        return;
    }
    const bool longText = text.size() > kJamSwitchLength;
    // Switches are tried in this order, so text carrying several acts on the first matched; "/add"
    // and "/conv" need text after them, and a bare "/add" falls through to the later tests.
    if (has("/add") && longText)
    {
        AddFiles(text);
    }
    else if (has("/conv") && longText)
    {
        shell_->ShowMainWindow();
        OnStop();
        std::string file = StartupOptions::FileToken(text);
        // "/conv" with no file opens the conversion dialog on the current file.
        if (!file.empty())
        {
            NormalizePath(file, kJamPathMax);
            currentFile_ = file;
        }
        shell_->RunConversionDialog(currentFile_);
    }
    else if (has("/stop"))
        OnStop();
    else if (has("/pause"))
        OnPause();
    else if (has("/terminate"))
        Exit();
    else if (has("/prev"))
        OnPrev();
    else if (has("/next"))
        OnNext();
    else if (has("/hide"))
    {
        playlistVisible_ = false;
        shell_->HideAllWindows();
    }
    else if (has("/rew"))
    {
        if (player_) Rewind();
    }
    else if (has("/show"))
        shell_->ShowMainWindow();
    else if (has("/rest"))
        OnReplay();
    else if (has("/play") && text.size() < kJamSwitchLength)
        OnPlay();
    else if (has("/play") && longText)
    {
        // "/play" with no file beside it (other switches only) plays the current file.
        std::string file = StartupOptions::FileToken(text);
        if (file.empty())
            OnPlay();
        else
        {
            NormalizePath(file, kJamPathMax);
            // A path that normalizing leaves empty plays nothing; a text exactly six long, such as
            // "/play " with a trailing space, matches neither "/play" test and does nothing.
            if (!file.empty()) JamPlay(file);
        }
    }
}

void CMainController::AddFiles(const std::string& text)
{
    auto& pl = playlist_;
    // When a file plays with no list, it becomes item 0 so the added files queue after it.
    if (pl.itemCount == 0 && state_ == kPlaying)
    {
        pl.AddItem(currentFile_, 0);
        pl.itemCount = 1;
        pl.activeCount = 1;
    }
    std::string token;
    // The token index rises with each pass, and the loop ends when GetToken returns a negative
    // value.
    for (int i = 0; CTokenScanner::GetToken(text, i, token) >= 0; ++i)
    {
        if (EqualsNoCase(token, "/add")) continue;
        if (pl.itemCount > kLastAddIndex) break;
        // Files that cannot be opened for reading are skipped before their path is normalized.
        if (!CPlaylist::CanOpenForReading(token)) continue;
        NormalizePath(token, kAddPathMax);
        if (token.empty()) continue;
        pl.AddItem(token, pl.itemCount);
        ++pl.itemCount;
    }
    // Only during playback do the new items join the active part of the list.
    if (state_ == kPlaying) pl.activeCount = pl.itemCount;
    pl.Renumber();
    UpdateTransportDisplay();
}

void CMainController::DropFiles(const std::vector<std::string>& paths)
{
    auto& pl = playlist_;
    const bool playing = state_ == kPlaying;
    if (playing && pl.itemCount == 0)
    {
        pl.AddItem(currentFile_, 0);
        pl.currentIndex = 0;
        pl.activeCount = 1;
        pl.itemCount = 1;
    }
    // While playing, or when a list exists, the drop is appended up to kMaxItems and the paths
    // beyond that are dropped.
    if (playing || pl.itemCount > 0)
    {
        const size_t room = static_cast<size_t>(CPlaylist::kMaxItems - pl.itemCount);
        const size_t n = std::min(paths.size(), room);
        for (size_t k = 0; k < n; ++k)
            pl.AddItem(paths[k].substr(0, kDropPathMax), pl.itemCount + static_cast<int>(k));
        // An empty drop returns before the counts change, though a playing file may already have
        // become item 0.
        if (n == 0) return;
        pl.itemCount += static_cast<int>(n);
        pl.activeCount = pl.itemCount;
        UpdateTransportDisplay();
        pl.Renumber();
        return;
    }
    // With no list and nothing playing, the drop becomes the whole list and its first item starts
    // playing.
    const size_t n = std::min(paths.size(), static_cast<size_t>(CPlaylist::kMaxItems));
    if (n == 0) return;
    for (size_t k = 0; k < n; ++k)
        pl.AddItem(paths[k].substr(0, kDropPathMax), static_cast<int>(k));
    OnStop();
    pl.itemCount = static_cast<int>(n);
    SetCurrentFileFromItem(0);
    LoadFileInfo();
    pl.activeCount = pl.itemCount;
    pl.currentIndex = 0;
    pl.Renumber();
    OnPlay();
}

void CMainController::DropFilesOnGrid(const std::vector<std::string>& paths, int row)
{
    auto& pl = playlist_;
    const size_t n =
        std::min(paths.size(), static_cast<size_t>(CPlaylist::kMaxItems - pl.itemCount));
    if (n == 0) return;
    // A drop on row 3 gives a = 2: rows open at row 3 and the first dropped file becomes item 2,
    // pushing the old item down; a drop at or past the end goes to DropFiles, which may also start
    // playback.
    const int a = std::max(row - 1, 0);
    if (a >= pl.itemCount)
    {
        DropFiles(std::vector<std::string>(paths.begin(),
                                           paths.begin() + static_cast<std::ptrdiff_t>(n)));
        return;
    }
    pl.InsertRows(a + 1, static_cast<int>(n));
    for (size_t k = 0; k < n; ++k)
    {
        std::string path = paths[k];
        NormalizePath(path, kGridDropPathMax);
        pl.AddItem(path, a + static_cast<int>(k));
    }
    pl.itemCount += static_cast<int>(n);
    pl.activeCount = pl.itemCount;
    pl.Renumber();
    UpdateTransportDisplay();
}

// ---------------------------------------------------------------------------------------------
// Playlist operations

void CMainController::ClearList()
{
    // Bumping listLoads_ makes any slice already queued for a load do nothing, so a slow load
    // cannot refill the list after it is cleared.
    ++listLoads_;
    pendingList_.reset();
    listChain_.clear();
    playlist_.Clear();
    UpdateTransportDisplay();
}

void CMainController::ForgetPlaylist()
{
    playlist_.itemCount = 0;
    playlist_.activeCount = 0;
    UpdateTransportDisplay();
}

void CMainController::SaveList(const std::string& chosen, bool m3uFilter)
{
    if (playlist_.itemCount == 0)
    {
        ShowError("Sorry, can't save an empty playlist.");
        return;
    }
    if (chosen.empty()) return;
    std::string name = chosen;
    // Only a name with no dot gains an extension: "songs" becomes "songs.m3u" under the M3U filter
    // and "songs.tpl" otherwise, while "songs.txt" stays as given and is written as TPL unless
    // KindOfName calls it M3U.
    const size_t slash = name.rfind('/');
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    std::string lower = base;
    for (auto& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Only the file's own name counts: folders on this system often hold dots.
    const bool hasDot = base.find('.') != std::string::npos;
    bool m3u = CPlaylist::KindOfName(base) == CPlaylist::FileKind::M3u;
    if (m3uFilter && !m3u && !hasDot)
    {
        name += ".m3u";
        m3u = true;
    }
    else if (!m3u && !(lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".tpl") == 0) &&
             !hasDot)
        name += ".tpl";
    const bool written = m3u ? playlist_.WriteM3u(name) : playlist_.WriteTpl(name);
    if (!written) ShowError("Failed to write the playlist.");
}

int CMainController::LoadPlaylist(const std::string& path)
{
    // A list the user opens is the first of any chain of lists it leads to.
    listChain_.assign(1, FileIdentity(path));
    return StartListLoad(path, false);
}

void CMainController::PlayPlaylistFile(const std::string& path)
{
    OnStop();
    skippedInARow_ = 0;
    StartListLoad(path, true);
}

int CMainController::StartListLoad(const std::string& path, bool play)
{
    ++listLoads_;
    pendingList_ = std::make_unique<CPlaylistReader>();
    playWhenLoaded_ = play;
    // A list that fails to open gives -1; otherwise the result is the item count, or 0 while the
    // load goes on in later slices.
    if (!pendingList_->Open(path, CPlaylist::kMaxItems))
    {
        pendingList_.reset();
        UpdateTransportDisplay();
        return -1;
    }
    return ContinueListLoad();
}

int CMainController::ContinueListLoad()
{
    if (!pendingList_) return 0;
    const auto until = std::chrono::steady_clock::now() + kListSliceTime;
    // ReadSome returns false while lines remain; each pass reads up to 2048 lines, and passes go
    // on until 20 ms have gone by.
    while (!pendingList_->ReadSome(kListSliceLines))
    {
        if (std::chrono::steady_clock::now() < until) continue;
        // The rest comes after whatever else is waiting for this thread.
        PostListWork(
            [this, load = listLoads_]
            {
                // The captured load number lets a slice posted before a clear or a newer load find
                // itself outdated and stop.
                if (load == listLoads_ && !exited_) ContinueListLoad();
            });
        return 0;
    }
    return FinishListLoad();
}

int CMainController::FinishListLoad()
{
    // Taken out first: playing the first item may start reading another list.
    const std::unique_ptr<CPlaylistReader> reader = std::move(pendingList_);
    const bool play = playWhenLoaded_;
    playWhenLoaded_ = false;
    // Apply gives the number of items taken from the reader, and only a positive count starts
    // playback.
    const int n = playlist_.Apply(*reader);
    UpdateTransportDisplay();
    if (play && n > 0)
    {
        SetCurrentFileFromItem(0);
        position_ = 0;
        OnPlay();
    }
    return n;
}

void CMainController::PostListWork(std::function<void()> work)
{
    {
        std::lock_guard lock(queueMutex_);
        // Once closing_ is set, posted work is dropped silently.
        if (closing_) return;
        QueueItem item;
        item.work = std::move(work);
        queue_.push_back(std::move(item));
    }
    // Waiters are woken after the lock is released.
    queueCv_.notify_all();
    if (options_.queueWakeup) options_.queueWakeup();
}

void CMainController::PlayListEntry()
{
    // Reached as an item of the playing list, the list chains on; played on its own, it
    // starts a chain of its own.
    const bool reached = playlist_.activeCount > 0;
    // Any active item count means the list was reached from the playing list; otherwise the chain
    // restarts here.
    if (!reached) listChain_.clear();
    const auto id = FileIdentity(currentFile_);
    // If list A names B and B names A, the chain is [A, B] when A comes up again, so A is skipped.
    if (std::find(listChain_.begin(), listChain_.end(), id) != listChain_.end() ||
        listChain_.size() >= kMaxListDepth)
    {
        // A list naming itself, or one it came from, or too deep: this item is left out and
        // the rest of the list plays.
        SkipItem();
        return;
    }
    listChain_.push_back(id);
    PlayPlaylistFile(currentFile_);
}

void CMainController::SkipItem()
{
    // A playback that never began ends at once through the queue (never by calling back into
    // the transport here): the list moves on, or we stop.
    if (playlist_.activeCount > 0 && ++skippedInARow_ > playlist_.activeCount)
    {
        skippedInARow_ = 0;
        OnStop();
        return;
    }
    PostEndOfPlay(++playerGeneration_);
}

void CMainController::ShufflePlaylist()
{
    playlist_.Shuffle();
    UpdateTransportDisplay();
}

bool CMainController::DeleteItem(int index)
{
    const bool done = playlist_.DeleteItem(index);
    UpdateTransportDisplay();
    return done;
}

bool CMainController::MoveItem(int from, int to)
{
    const int n = playlist_.itemCount;
    if (from < 0 || from >= n || to < 0 || to >= n) return false;
    // MoveRow takes 1-based rows, so items are shifted up by one.
    playlist_.MoveRow(from + 1, to + 1);
    UpdateTransportDisplay();
    return true;
}

void CMainController::PlayItem(int index)
{
    if (index < 0 || index >= playlist_.itemCount) return;
    OnStop();
    playlist_.currentIndex = index;
    playlist_.activeCount = playlist_.itemCount;
    SetCurrentFileFromItem(index);
    position_ = 0;
    LoadFileInfo();
    OnPlay();
}

int CMainController::OnGridEvent(int type, int row, int column)
{
    auto& pl = playlist_;
    // d is the item under the grid row: row 1 is item 0, and row 0 lies above the list.
    const int d = row - 1;
    const bool inList = d >= 0 && d < pl.itemCount;
    switch (type)
    {
    case 1:
        if (!inList) return 0;
        gridSelection_ = row;
        dragOrigin_ = d;
        return 4;
    case 2:
        // Rows from 1 up to the last item, in any column from 1, give 6; everything else gives 0.
        return d < pl.itemCount && column >= 1 && row >= 1 ? 6 : 0;
    case 3:
        if (!inList) return 0;
        OnStop();
        pl.currentIndex = d;
        pl.activeCount = pl.itemCount;
        SetCurrentFileFromItem(d);
        position_ = 0;
        OnPlay();
        return 0;
    case 5:
        if (!inList || column < 2) return 0;
        gridSelection_ = -1;
        return 1;
    case 8:
    {
        if (pl.itemCount == 0) return 0;
        // A release below the last row lands on the last item, and one above the first lands on
        // the first.
        const int target = std::clamp(d, 0, pl.itemCount - 1);
        if (dragOrigin_ >= 0 && dragOrigin_ < pl.itemCount && target != dragOrigin_)
            pl.MoveRow(dragOrigin_ + 1, target + 1);
        gridSelection_ = pl.currentIndex + 1;
        return 0;
    }
    case 9:
    {
        // gridSelection_ holds a row number from 1 to itemCount, or -1 when nothing is selected.
        if (pl.itemCount == 0 || gridSelection_ < 1 || gridSelection_ > pl.itemCount) return 0;
        const int f = gridSelection_;
        pl.RemoveRow(f);
        --pl.itemCount;
        // The active count shrinks with the list but never below 0.
        if (pl.activeCount > 0) --pl.activeCount;
        pl.Renumber();
        UpdateTransportDisplay();
        gridSelection_ = f;
        return 0;
    }
    case 10:
        gridSelection_ = 1;
        return 0;
    case 11:
        if (gridSelection_ < 0) return 0;
        // Moving up stops at row 1.
        gridSelection_ = gridSelection_ >= 2 ? gridSelection_ - 1 : 1;
        return 0;
    case 12:
        // Moving down stops at the last row.
        if (gridSelection_ < 0 || gridSelection_ >= pl.itemCount) return 0;
        ++gridSelection_;
        return 0;
    case 13:
    {
        if (gridSelection_ < 0) return 0;
        const int e = gridSelection_;
        OnStop();
        // The selected row e plays as item e - 1.
        pl.currentIndex = e - 1;
        pl.activeCount = pl.itemCount;
        currentFile_ = pl.ItemPath(e - 1);
        position_ = 0;
        LoadFileInfo();
        OnPlay();
        return 0;
    }
    default:
        return 0;
    }
}

void CMainController::UpdateTags(const TagProgress& progress)
{
    if (playlist_.itemCount == 0) return;
    if (!messages_ || !messages_->AskYesNo("Update all ID3 tags on this playlist?", "Tessaro"))
        return;
    OnStop();
    const int total = playlist_.itemCount;
    for (int i = 0; i < total; ++i)
    {
        // A stop between two files leaves every file whole: written or untouched.
        if (progress && !progress(i, total)) return;
        const std::string path = playlist_.ItemPath(i);
        {
            CAudioFile probe;
            // Only files that open and report MP3 read mode are tagged; every other file is left
            // untouched.
            if (probe.Open(path, MODE_WAVE_READ) != 0) continue;
            const bool mp3 = probe.GetMode() == MODE_MP3_READ;
            probe.Close();
            if (!mp3) continue;
        }
        CId3Tag tag;
        // The file's tag is read before artist and title are set from the playlist cells, with
        // item i on row i + 1.
        tag.ReadId3v1(path);
        tag.SetArtist(playlist_.Cells().GetText(i + 1, CPlaylist::kColArtist));
        tag.SetTitle(playlist_.Cells().GetText(i + 1, CPlaylist::kColTitle));
        tag.WriteId3v1(path);
    }
    // The final call reports completion, and its return value is ignored.
    if (progress) progress(total, total);
}
