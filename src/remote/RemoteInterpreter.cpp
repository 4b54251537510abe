/*
 * Carries out one command line from a remote client against the program behind target_ and builds
 * the text the client gets back; the return value says whether the connection stays open.
 * Interpret holds lock_ for the whole line, so lines from different clients reach the target one
 * at a time. It splits the line into tokens, matches the first token case-insensitively, and
 * either calls the target directly or hands the tokens to Goto, Show, Playlist, SetFormat or
 * OnOff, which append to the same reply. The target's timed-out mark is cleared before the work
 * and checked after it; when set, it replaces the whole reply.
 */
#include "RemoteInterpreter.h"

#include <fnmatch.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>

#include "core/ParseNumber.h"
#include "core/TokenScanner.h"
#include "remote/RemoteTarget.h"

namespace
{
// Compares whole tokens without regard to letter case, so "stop", "Stop" and "STOP" all match the
// word STOP.
bool Is(const std::string& token, const char* word)
{
    return ::strcasecmp(token.c_str(), word) == 0;
}

// Numbers typed by clients: a token that is not a whole decimal number counts as 0, as a
// missing number does.
int Number(const std::string& token)
{
    return ParseNumber<int>(token).value_or(0);
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Measures the text with a first vsnprintf on a null buffer, then formats into a string of exactly
// that size; a negative count, meaning the format failed, gives an empty string.
std::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first vsnprintf uses up the argument list it reads, so it gets a copy and the second
    // call still has the original.
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    // out.size() + 1 lets vsnprintf write its terminating zero into the string's own terminator
    // place, so no byte of the text is cut off.
    if (n > 0) std::vsnprintf(out.data(), out.size() + 1, format, args);
    va_end(args);
    return out;
}

namespace replies
{
// Every reply the language sends, named once; the texts are the wire protocol, byte for byte.
constexpr const char* kOk = "00 OK\r\n";
constexpr const char* kOkRecord = "00 OK RECORD\r\n";
constexpr const char* kOkWorkFile = "00 OK WorkFile = ";
constexpr const char* kOkVolume = "00 OK VOLUME CURRENT = %d, MIN = %d, MAX = %d\r\n";
constexpr const char* kFormat = "00 Format: ";
constexpr const char* kOnOffNow = "00 %s: %s %d (0=OFF, 1=ON).\r\n";
constexpr const char* kLength = "00 LENGTH: ";
constexpr const char* kPosition = "00 POSITION: ";
constexpr const char* kId3 = "00 ID3: Artist = ";
constexpr const char* kPlaylistItems = "%d playlist items.\r\n";
constexpr const char* kPlaylistRow = "%4d: ";
constexpr const char* kDropouts = "%d dropouts.\r\n";
constexpr const char* kStopped = "01 State: STOPPED\r\n";
constexpr const char* kPlaying = "02 State: PLAYING ";
constexpr const char* kPlayingFromList = "03 State: PLAYING ";
constexpr const char* kJamPlaying = "04 State: JAM-PLAYING ";
constexpr const char* kRecording = "08 State: RECORDING\r\n";
constexpr const char* kNoId3 = "10 ID3: No ID3 Data available.\r\n";
constexpr const char* kSetfileMissing = "100 SETFILE: Missing parameter(s)\r\n";
constexpr const char* kGotoMissing = "100 GOTO: Missing parameter(s)\r\n";
constexpr const char* kDirMissing = "100 DIR: Insufficient number of parameters\r\n";
constexpr const char* kOnOffMissing = "100 %s: Insufficient number of parameters.\r\n";
constexpr const char* kPlaylistMissing = "100 PLAYLIST: Insufficient number of parameters.\r\n";
constexpr const char* kSetformatMissing = "100 SETFORMAT: Insufficient number of parameters.\r\n";
constexpr const char* kVolumeInvalid = "101 VOLUME: Invalid parameter(s)\r\n";
constexpr const char* kShowInvalid = "101 SHOW: Invalid parameter(s)\r\n";
constexpr const char* kPlaylistDeleteRange = "101 PLAYLIST DELETE: Argument out of range.\r\n";
constexpr const char* kPlaylistInvalid = "101 PLAYLIST: Invalid parameter value or option\r\n";
constexpr const char* kShuffleTooFew = "102 SHUFFLE: Playlist must have at least two items.\r\n";
constexpr const char* kUnknownCommand = "102 UNKNOWN COMMAND: \"";
constexpr const char* kRecordNotStopped =
    "200 RECORD: Unreachable state, must be stopped first.\r\n";
constexpr const char* kGotoNoPlaylist = "200 GOTO: Unreachable state. No playlist loaded.\r\n";
constexpr const char* kGotoRange = "201 GOTO: Parameter out of range.\r\n";
constexpr const char* kSetformatNotStopped =
    "201 SETFORMAT: Invalid state, must be in STOP first.\r\n";
constexpr const char* kShuffleState = "202 SHUFFLE: Invalid state, must be STOPPED or PLAYING.";
// Replies for a command that did nothing although it was well formed.
constexpr const char* kPlayCannotPlay = "101 PLAY: Cannot play the file.\r\n";
constexpr const char* kPlaylistAddUnreadable = "101 PLAYLIST ADD: Cannot read the file.\r\n";
constexpr const char* kPlaylistAddFull = "201 PLAYLIST ADD: The playlist is full.\r\n";
constexpr const char* kRecordFailed = "201 RECORD: Failed to record.\r\n";
constexpr const char* kSetformatInvalid = "101 SETFORMAT: Invalid parameter(s)\r\n";
constexpr const char* kSetformatNotRecordable = "101 SETFORMAT: Not a recordable format.\r\n";
// The program did not carry the command out in time (%s: the command word, upper case).
constexpr const char* kTimedOut = "203 %s: Timed out, the program did not answer in time.\r\n";
} // namespace replies

// Returned by HelpText and appended to the reply when the line's first token is "?" or "help".
constexpr const char* kHelp = "   *** Tessaro Remote Command Summary ***\r\n\r\n"
                              "EXIT        QUIT       PLAY <file>   STOP\r\n"
                              "NEXT        PREV       GOTO <index>  REPLAY\r\n"
                              "SHOW        SHOW <option>            HIDE\r\n"
                              "SETFORMAT   GETFORMAT  RECORD        SETAPPEND\r\n"
                              "SETSHUFFLE  SHUFFLE    SETLOOP       SETMONO\r\n"
                              "SETLR       TERMINATE  PLAYLIST <option>\r\n"
                              "REWIND      VOLUME <value>\r\n\r\n";
} // namespace

CRemoteInterpreter::CRemoteInterpreter(IRemoteTarget& target) : target_(target) {}

const char* CRemoteInterpreter::HelpText()
{
    return kHelp;
}

bool CRemoteInterpreter::Interpret(std::string_view line, std::string& reply)
{
    reply.clear();
    std::lock_guard lock(lock_);

    Tokens t;
    std::string token;
    // At most kMaxTokens tokens are taken, each capped at kMaxTokenLength + 1 bytes; a negative
    // result from GetToken ends the scan early.
    for (int n = 0; n < kMaxTokens; ++n)
    {
        if (CTokenScanner::GetToken(line, n, token, kMaxTokenLength + 1) < 0) break;
        t.push_back(token);
    }
    // An empty or blank line gets an empty reply and keeps the connection open.
    if (t.empty()) return true;
    target_.TakeTimedOut(); // a mark left by an earlier line is not this line's

    const std::string& word = t[0];
    const size_t count = t.size();
    // handled false makes the reply the unknown-command text further down; keepOpen is cleared
    // only by EXIT and QUIT.
    bool handled = true;
    bool keepOpen = true;

    if (Is(word, "EXIT") || Is(word, "QUIT"))
    {
        // The reply stays empty here, so the caller gets false with nothing to send for this line.
        keepOpen = false;
    }
    else if (Is(word, "STOP"))
    {
        target_.Stop();
        reply += replies::kOk;
    }
    else if (Is(word, "PLAY"))
    {
        if (count < 2)
        {
            // Without a file name PLAY calls Play on the target; with one it asks JamPlay to play
            // that file, and a refusal gets its own reply.
            target_.Play();
            reply += replies::kOk;
        }
        else
        {
            reply += target_.JamPlay(t[1]) ? replies::kOk : replies::kPlayCannotPlay;
        }
    }
    else if (Is(word, "NEXT"))
    {
        target_.Next();
        reply += replies::kOk;
    }
    else if (Is(word, "PREV"))
    {
        target_.Prev();
        reply += replies::kOk;
    }
    else if (Is(word, "REPLAY"))
    {
        target_.Replay();
        reply += replies::kOk;
    }
    else if (Is(word, "GOTO"))
    {
        handled = Goto(t, reply);
    }
    else if (Is(word, "SHOW"))
    {
        handled = Show(t, reply);
    }
    else if (Is(word, "SETFILE"))
    {
        if (count < 2)
        {
            reply += replies::kSetfileMissing;
        }
        else
        {
            // The player is stopped first, and the tag is loaded and the recorder prepared only
            // after SetWorkFile, so both run after the work file has changed.
            target_.Stop();
            target_.SetWorkFile(t[1]);
            target_.ClearCommandLineFileMark();
            target_.LoadWorkFileTag();
            target_.PrepareRecorder();
            reply += replies::kOk;
        }
    }
    else if (Is(word, "GETFILE"))
    {
        reply += replies::kOkWorkFile + target_.WorkFile() + "\r\n";
    }
    else if (Is(word, "RECORD"))
    {
        // Show reports state 0 as STOPPED, 1 as PLAYING and 2 as RECORDING; recording starts only
        // from 0.
        if (target_.TransportState() != 0)
        {
            reply += replies::kRecordNotStopped;
        }
        else
        {
            reply += target_.Record() ? replies::kOkRecord : replies::kRecordFailed;
        }
    }
    else if (Is(word, "HIDE"))
    {
        target_.HideWindow();
        reply += replies::kOk;
    }
    else if (Is(word, "GETFORMAT"))
    {
        CAudioFormat format = target_.RecordingFormat();
        reply += replies::kFormat + format.GetDescription() + "  { " + format.GetText() + " }\r\n";
    }
    else if (Is(word, "SETFORMAT"))
    {
        handled = SetFormat(t, reply);
    }
    else if (Is(word, "SETAPPEND"))
    {
        OnOff(t, "SETAPPEND", "Append mode now", &IRemoteTarget::SetAppend, reply);
    }
    else if (Is(word, "SETSHUFFLE"))
    {
        OnOff(t, "SETSHUFFLE", "Shuffle mode now", &IRemoteTarget::SetShuffleMode, reply);
    }
    else if (Is(word, "SHUFFLE"))
    {
        const int state = target_.TransportState();
        // The item count is checked before the state, so a one-item playlist gets the "at least
        // two items" reply whatever the state.
        if (target_.PlaylistCount() < 2)
        {
            reply += replies::kShuffleTooFew;
        }
        else if (state != 0 && state != 1)
        {
            reply += replies::kShuffleState;
        }
        else
        {
            target_.PlaylistShuffle();
            reply += replies::kOk;
        }
    }
    else if (Is(word, "TERMINATE"))
    {
        // TERMINATE appends nothing, so the client gets an empty reply although the command counts
        // as handled.
        target_.Terminate();
    }
    else if (Is(word, "SETMONO"))
    {
        OnOff(t, "SETMONO", "RenderMono mode now", &IRemoteTarget::SetRenderMono, reply);
    }
    else if (Is(word, "SETLOOP"))
    {
        OnOff(t, "SETLOOP", "Playlist loop mode now", &IRemoteTarget::SetLoop, reply);
    }
    else if (Is(word, "SETLR"))
    {
        OnOff(t, "SETLR", "(L-R) playback mode now", &IRemoteTarget::SetLrPlay, reply);
    }
    else if (Is(word, "PLAYLIST"))
    {
        handled = Playlist(t, reply);
    }
    else if (Is(word, "REWIND"))
    {
        // While recording REWIND is not a command: the client gets the unknown-command reply.
        if (target_.TransportState() == 2)
        {
            // With handled false the line falls through to the unknown-command reply, which quotes
            // its tokens back.
            handled = false;
        }
        else
        {
            target_.SetStartPosition(0);
            target_.SeekPlayerToStart();
            reply += replies::kOk;
        }
    }
    else if (Is(word, "VOLUME"))
    {
        if (count >= 2)
        {
            // Position 0 is the loudest, so a value that is not a number must not read as 0.
            const std::optional<int> value = ParseNumber<int>(t[1]);
            if (!value)
                reply += replies::kVolumeInvalid;
            else
            {
                target_.SetVolume(*value);
                reply += replies::kOk;
            }
        }
        else
        {
            // With no value VOLUME only reports, e.g. current 5, minimum 0, maximum 10 gives "00
            // OK VOLUME CURRENT = 5, MIN = 0, MAX = 10".
            const IRemoteTarget::Volume v = target_.GetVolume();
            reply += Format(replies::kOkVolume, v.current, v.minimum, v.maximum);
        }
    }
    else if (Is(word, "DIR"))
    {
        // A folder that cannot be listed gives an empty listing, so the reply is empty too.
        if (count < 2)
            reply += replies::kDirMissing;
        else
            reply += DirListing(t[1]);
    }
    else
    {
        handled = false;
    }

    // A line whose work did not finish in time has not done what its reply would say; the
    // commands that answer nothing (TERMINATE) still answer nothing.
    if (target_.TakeTimedOut() && !reply.empty())
    {
        // The command word is upper-cased for the message, e.g. "goto 3" that timed out replies
        // "203 GOTO: Timed out, the program did not answer in time.", and anything already in the
        // reply is dropped.
        std::string upper = word;
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        reply = Format(replies::kTimedOut, upper.c_str());
        return keepOpen;
    }

    // "?" and "help" reach this point with handled false from the final else of the dispatch; this
    // branch is tested first, so they get the summary instead of the unknown-command reply.
    if (Is(word, "?") || Is(word, "help"))
    {
        reply += kHelp;
    }
    else if (!handled)
    {
        // Each token is echoed with a trailing space, so "foo bar" replies 102 UNKNOWN COMMAND:
        // "foo bar " with the space kept before the closing quote.
        reply += replies::kUnknownCommand;
        for (const std::string& s : t)
            reply += s + " ";
        reply += "\"\r\n";
    }
    return keepOpen;
}

// Calls the target's setter through the member pointer and reports the value set, e.g. "SETLOOP 3"
// sets loop mode on and replies "00 SETLOOP: Playlist loop mode now 1 (0=OFF, 1=ON).".
void CRemoteInterpreter::OnOff(const Tokens& t, const char* word, const char* text,
                               void (IRemoteTarget::*set)(bool), std::string& reply)
{
    if (t.size() < 2)
    {
        reply += Format(replies::kOnOffMissing, word);
        return;
    }
    // The lowest bit decides, so 2 means off and 3 on.
    const int value = Number(t[1]) & 1;
    (target_.*set)(value != 0);
    reply += Format(replies::kOnOffNow, word, text, value);
}

// Always returns true: every outcome, including bad input, has its own reply.
bool CRemoteInterpreter::Goto(const Tokens& t, std::string& reply)
{
    if (t.size() < 2)
    {
        reply += replies::kGotoMissing;
        return true;
    }
    const int items = target_.PlaylistCount();
    if (items < 1)
    {
        reply += replies::kGotoNoPlaylist;
        return true;
    }
    const int index = Number(t[1]);
    // The client counts items from 1; a token that is not a number reads as 0 and so gets the
    // out-of-range reply.
    if (index < 1 || index > items)
    {
        reply += replies::kGotoRange;
        return true;
    }
    // SetCurrentIndex takes the index from 0 while PlaylistItemPath takes it from 1, as Show's
    // listing does; stopping comes first and Play last, after the new file and start position are
    // in place.
    target_.Stop();
    target_.SetCurrentIndex(index - 1);
    target_.SetRunLength(items);
    target_.SetWorkFile(target_.PlaylistItemPath(index));
    target_.SetStartPosition(0);
    target_.LoadWorkFileTag();
    target_.Play();
    reply += replies::kOk;
    return true;
}

bool CRemoteInterpreter::Show(const Tokens& t, std::string& reply)
{
    // SHOW without an option shows the window instead of reporting.
    if (t.size() < 2)
    {
        target_.ShowWindow();
        reply += replies::kOk;
        return true;
    }
    const std::string& option = t[1];
    if (Is(option, "playlist"))
    {
        const int items = target_.PlaylistCount();
        reply += Format(replies::kPlaylistItems, items);
        // Rows are numbered from 1 with the number padded to four places, e.g. "   3: " before the
        // third path.
        for (int r = 1; r <= items; ++r)
            reply += Format(replies::kPlaylistRow, r) + target_.PlaylistItemPath(r) + "\r\n";
        reply += replies::kOk;
    }
    else if (Is(option, "state"))
    {
        const int state = target_.TransportState();
        if (state == 0)
        {
            reply += replies::kStopped;
        }
        else if (state == 1)
        {
            const int run = target_.RunLength();
            const int jam = target_.JamIndex();
            // With no playlist run and no jam index a single file is playing; with a run the reply
            // names item current + 1 of the run; with a jam index the next item is jam + 2, e.g.
            // jam index 0 reports "next item is 2 of N".
            if (run < 1 && jam < 0)
            {
                reply += std::string(replies::kPlaying) + target_.WorkFile() + "\r\n";
            }
            else if (run > 0 && jam < 0)
            {
                const int current = target_.CurrentIndex();
                reply += std::string(replies::kPlayingFromList) +
                         target_.PlaylistItemName(current + 1) +
                         Format(" from PLAYLIST, item %d of %d\r\n", current + 1, run);
            }
            else if (run < 1 && jam >= 0)
            {
                reply += replies::kJamPlaying + target_.WorkFile() +
                         Format(" during PLAYLIST, next item is %d of %d\r\n", jam + 2,
                                target_.PlaylistCount());
            }
            // A playlist run with a jam index set is not a state the program reaches; it
            // reports nothing then.
        }
        else if (state == 2)
        {
            reply += replies::kRecording;
        }
    }
    else if (Is(option, "length"))
    {
        reply += replies::kLength + target_.TotalLengthText() + "\r\n";
    }
    else if (Is(option, "id3"))
    {
        const std::optional<CId3Tag> tag = target_.WorkFileTag();
        if (!tag)
        {
            reply += replies::kNoId3;
        }
        else
        {
            // The genre number is cut to its low 7 bits (0 to 127) before the name lookup, and the
            // track byte is read as signed, so a stored 0xFF prints as -1.
            reply += replies::kId3 + tag->GetArtist() + ", Title = " + tag->GetTitle() +
                     ", Genre = " + CId3Tag::GenreName(tag->GetGenre() & 0x7F) +
                     ", Year = " + tag->GetYear() + ", Comment = " + tag->GetComment() +
                     ", Album = " + tag->GetAlbum() +
                     Format(", Track = %d\r\n",
                            static_cast<int>(static_cast<signed char>(tag->GetTrack())));
        }
    }
    else if (Is(option, "position"))
    {
        reply += replies::kPosition + target_.PositionText() + "\r\n";
    }
    else if (Is(option, "dropouts"))
    {
        // Laid out as the playlist: the count, one numbered place a line, then OK.
        const std::vector<std::string> times = target_.DropoutTimes();
        reply += Format(replies::kDropouts, static_cast<int>(times.size()));
        for (size_t i = 0; i < times.size(); ++i)
            reply += Format(replies::kPlaylistRow, static_cast<int>(i + 1)) + times[i] + "\r\n";
        reply += replies::kOk;
    }
    else
    {
        // Always returns true, so an unknown option gets the SHOW invalid reply, not the
        // unknown-command one.
        reply += replies::kShowInvalid;
    }
    return true;
}

bool CRemoteInterpreter::Playlist(const Tokens& t, std::string& reply)
{
    // ADD and DELETE need a third token; without it they fall to the invalid-option reply, as any
    // other option does.
    if (t.size() < 2)
    {
        reply += replies::kPlaylistMissing;
        return true;
    }
    const std::string& option = t[1];
    if (Is(option, "clear"))
    {
        target_.PlaylistClear();
        reply += replies::kOk;
    }
    else if (Is(option, "add") && t.size() >= 3)
    {
        switch (target_.PlaylistAdd(t[2]))
        {
        case IRemoteTarget::AddResult::Added:
            reply += replies::kOk;
            break;
        case IRemoteTarget::AddResult::Unreadable:
            reply += replies::kPlaylistAddUnreadable;
            break;
        case IRemoteTarget::AddResult::Full:
            reply += replies::kPlaylistAddFull;
            break;
        }
    }
    else if (Is(option, "delete") && t.size() >= 3)
    {
        const int n = Number(t[2]);
        // Items count from 1; a token that is not a number reads as 0 and gets the out-of-range
        // reply instead of deleting anything.
        if (n < 1 || n > target_.PlaylistCount())
        {
            reply += replies::kPlaylistDeleteRange;
        }
        else
        {
            target_.PlaylistDelete(n);
            reply += replies::kOk;
        }
    }
    else
    {
        reply += replies::kPlaylistInvalid;
    }
    return true;
}

bool CRemoteInterpreter::SetFormat(const Tokens& t, std::string& reply)
{
    // The state is checked before the token count, so SETFORMAT with too few values while playing
    // gets the must-be-stopped reply.
    if (target_.TransportState() != 0)
    {
        reply += replies::kSetformatNotStopped;
        return true;
    }
    // The command word and seven values are needed: type, channels, bits, one value not read
    // below, rate, quality and kbps.
    if (t.size() < 8)
    {
        reply += replies::kSetformatMissing;
        return true;
    }
    // Every value must be a number; a number outside its range takes the default the
    // table gives it, and what comes out must be a format the recorder can write.
    int v[7] = {};
    for (size_t k = 0; k < 7; ++k)
    {
        const std::optional<int> n = ParseNumber<int>(t[k + 1]);
        if (!n)
        {
            reply += replies::kSetformatInvalid;
            return true;
        }
        v[k] = *n;
    }
    // WAVE or MP3 by the lowest bit, as ever; FLAC by its own number.
    const bool flac = v[0] == CAudioFormat::ENCODE_FLAC;
    const int type = flac ? CAudioFormat::ENCODE_FLAC : v[0] & 1;
    int channels = v[1];
    if (channels != 1 && channels != 2) channels = 2;
    int bits = v[2];
    if (bits != 8 && bits != 16 && !(flac && bits == 24)) bits = 16;
    // The block alignment is computed rather than taken from the client, e.g. 2 channels of 16
    // bits give (2 * 16) / 8 = 4 bytes.
    const int align = ((channels & 3) * bits) / 8;
    int rate = v[4];
    // A rate outside 4000 to 99999 becomes 44100, e.g. 3000 is recorded as 44100.
    if (rate < 4000 || rate > 99999) rate = 44100;
    int quality = v[5];
    // FLAC's quality is its compression level, 0 to 8.
    if (flac ? quality < 0 || quality > 8 : quality < 1 || quality > 9) quality = 5;
    int kbps = v[6];
    if (kbps < 8 || kbps > 384) kbps = 128;
    // When the target refuses the format nothing else is changed: the recorder is prepared and the
    // controls refreshed only after it accepts.
    if (!target_.SetRecordingFormat(CAudioFormat(type, channels, bits, align, rate, quality, kbps)))
    {
        reply += replies::kSetformatNotRecordable;
        return true;
    }
    target_.PrepareRecorder();
    target_.RefreshControls();
    reply += replies::kOk;
    return true;
}

// Lists the entries of one folder whose names start with the last part of the token, one per line,
// with " [Directory]" after folders and no status line; e.g. "music/ro" lists music/ entries
// matching "ro*", "ro" the current folder's, and "music/" every entry.
std::string CRemoteInterpreter::DirListing(const std::string& pathToken)
{
    namespace fs = std::filesystem;
    const size_t slash = pathToken.rfind('/');
    // "dir/part" lists dir's entries starting with part; "dir/" the whole folder; a bare
    // "part" the current folder's.
    std::string folder = slash == std::string::npos ? "." : pathToken.substr(0, slash + 1);
    // The token's last part goes into fnmatch as it is, so * and ? typed by the client also act as
    // wildcards.
    const std::string pattern =
        (slash == std::string::npos ? pathToken : pathToken.substr(slash + 1)) + "*";

    std::string out;
    auto add = [&out](const std::string& name, bool isFolder)
    {
        out += name;
        if (isFolder) out += " [Directory]";
        out += "\r\n";
    };
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return out;
    // The folder iterator does not return "." and "..", so they are offered here and, when they
    // match, come before the sorted entries; with flags 0 a pattern such as "*" also matches names
    // that begin with a dot.
    for (const char* dot : {".", ".."})
        if (::fnmatch(pattern.c_str(), dot, 0) == 0) add(dot, true);

    std::vector<std::pair<std::string, bool>> entries;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    // An error while reading the folder ends the loop, keeping the entries found so far.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec))
    {
        const std::string name = it->path().filename().string();
        if (::fnmatch(pattern.c_str(), name.c_str(), 0) != 0) continue;
        std::error_code typeError;
        // An entry whose type cannot be read is listed as a plain file.
        entries.emplace_back(name, it->is_directory(typeError));
    }
    // Sorts by name, then by the folder flag.
    std::sort(entries.begin(), entries.end());
    for (const auto& [name, isFolder] : entries)
        add(name, isFolder);
    return out;
}
