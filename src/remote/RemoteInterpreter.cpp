#include "RemoteInterpreter.h"

#include <fnmatch.h>
#include <strings.h>

#include <algorithm>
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
std::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(out.data(), out.size() + 1, format, args);
    va_end(args);
    return out;
}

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
    for (int n = 0; n < kMaxTokens; ++n)
    {
        if (CTokenScanner::GetToken(line, n, token, kMaxTokenLength + 1) < 0) break;
        t.push_back(token);
    }
    if (t.empty()) return true;

    const std::string& word = t[0];
    const size_t count = t.size();
    bool handled = true;
    bool keepOpen = true;

    if (Is(word, "EXIT") || Is(word, "QUIT"))
    {
        keepOpen = false;
    }
    else if (Is(word, "STOP"))
    {
        target_.Stop();
        reply += "00 OK\r\n";
    }
    else if (Is(word, "PLAY"))
    {
        if (count < 2)
            target_.Play();
        else
            target_.JamPlay(t[1]);
        reply += "00 OK\r\n";
    }
    else if (Is(word, "NEXT"))
    {
        target_.Next();
        reply += "00 OK\r\n";
    }
    else if (Is(word, "PREV"))
    {
        target_.Prev();
        reply += "00 OK\r\n";
    }
    else if (Is(word, "REPLAY"))
    {
        target_.Replay();
        reply += "00 OK\r\n";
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
            reply += "100 SETFILE: Missing parameter(s)\r\n";
        }
        else
        {
            target_.Stop();
            target_.SetWorkFile(t[1]);
            target_.ClearCommandLineFileMark();
            target_.LoadWorkFileTag();
            target_.PrepareRecorder();
            reply += "00 OK\r\n";
        }
    }
    else if (Is(word, "GETFILE"))
    {
        reply += "00 OK WorkFile = " + target_.WorkFile() + "\r\n";
    }
    else if (Is(word, "RECORD"))
    {
        if (target_.TransportState() != 0)
        {
            reply += "200 RECORD: Unreachable state, must be stopped first.\r\n";
        }
        else
        {
            target_.Record();
            reply += "00 OK RECORD\r\n";
        }
    }
    else if (Is(word, "HIDE"))
    {
        target_.HideWindow();
        reply += "00 OK\r\n";
    }
    else if (Is(word, "GETFORMAT"))
    {
        CAudioFormat format = target_.RecordingFormat();
        reply += "00 Format: " + format.GetDescription() + "  { " + format.GetText() + " }\r\n";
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
        if (target_.PlaylistCount() < 2)
        {
            reply += "102 SHUFFLE: Playlist must have at least two items.\r\n";
        }
        else if (state != 0 && state != 1)
        {
            reply += "202 SHUFFLE: Invalid state, must be STOPPED or PLAYING.";
        }
        else
        {
            target_.PlaylistShuffle();
            reply += "00 OK\r\n";
        }
    }
    else if (Is(word, "TERMINATE"))
    {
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
            handled = false;
        }
        else
        {
            target_.SetStartPosition(0);
            target_.SeekPlayerToStart();
            reply += "00 OK\r\n";
        }
    }
    else if (Is(word, "VOLUME"))
    {
        if (count >= 2)
        {
            // Position 0 is the loudest, so a value that is not a number must not read as 0.
            const std::optional<int> value = ParseNumber<int>(t[1]);
            if (!value)
                reply += "101 VOLUME: Invalid parameter(s)\r\n";
            else
            {
                target_.SetVolume(*value);
                reply += "00 OK\r\n";
            }
        }
        else
        {
            const IRemoteTarget::Volume v = target_.GetVolume();
            reply += Format("00 OK VOLUME CURRENT = %d, MIN = %d, MAX = %d\r\n", v.current,
                            v.minimum, v.maximum);
        }
    }
    else if (Is(word, "DIR"))
    {
        if (count < 2)
            reply += "100 DIR: Insufficient number of parameters\r\n";
        else
            reply += DirListing(t[1]);
    }
    else
    {
        handled = false;
    }

    if (Is(word, "?") || Is(word, "help"))
    {
        reply += kHelp;
    }
    else if (!handled)
    {
        reply += "102 UNKNOWN COMMAND: \"";
        for (const std::string& s : t)
            reply += s + " ";
        reply += "\"\r\n";
    }
    return keepOpen;
}

void CRemoteInterpreter::OnOff(const Tokens& t, const char* word, const char* text,
                               void (IRemoteTarget::*set)(bool), std::string& reply)
{
    if (t.size() < 2)
    {
        reply += Format("100 %s: Insufficient number of parameters.\r\n", word);
        return;
    }
    // The lowest bit decides, so 2 means off and 3 on.
    const int value = Number(t[1]) & 1;
    (target_.*set)(value != 0);
    reply += Format("00 %s: %s %d (0=OFF, 1=ON).\r\n", word, text, value);
}

bool CRemoteInterpreter::Goto(const Tokens& t, std::string& reply)
{
    if (t.size() < 2)
    {
        reply += "100 GOTO: Missing parameter(s)\r\n";
        return true;
    }
    const int items = target_.PlaylistCount();
    if (items < 1)
    {
        reply += "200 GOTO: Unreachable state. No playlist loaded.\r\n";
        return true;
    }
    const int index = Number(t[1]);
    if (index < 1 || index > items)
    {
        reply += "201 GOTO: Parameter out of range.\r\n";
        return true;
    }
    target_.Stop();
    target_.SetCurrentIndex(index - 1);
    target_.SetRunLength(items);
    target_.SetWorkFile(target_.PlaylistItemPath(index));
    target_.SetStartPosition(0);
    target_.LoadWorkFileTag();
    target_.Play();
    reply += "00 OK\r\n";
    return true;
}

bool CRemoteInterpreter::Show(const Tokens& t, std::string& reply)
{
    if (t.size() < 2)
    {
        target_.ShowWindow();
        reply += "00 OK\r\n";
        return true;
    }
    const std::string& option = t[1];
    if (Is(option, "playlist"))
    {
        const int items = target_.PlaylistCount();
        reply += Format("%d playlist items.\r\n", items);
        for (int r = 1; r <= items; ++r)
            reply += Format("%4d: ", r) + target_.PlaylistItemPath(r) + "\r\n";
        reply += "00 OK\r\n";
    }
    else if (Is(option, "state"))
    {
        const int state = target_.TransportState();
        if (state == 0)
        {
            reply += "01 State: STOPPED\r\n";
        }
        else if (state == 1)
        {
            const int run = target_.RunLength();
            const int jam = target_.JamIndex();
            if (run < 1 && jam < 0)
            {
                reply += "02 State: PLAYING " + target_.WorkFile() + "\r\n";
            }
            else if (run > 0 && jam < 0)
            {
                const int current = target_.CurrentIndex();
                reply += "03 State: PLAYING " + target_.PlaylistItemName(current + 1) +
                         Format(" from PLAYLIST, item %d of %d\r\n", current + 1, run);
            }
            else if (run < 1 && jam >= 0)
            {
                reply += "04 State: JAM-PLAYING " + target_.WorkFile() +
                         Format(" during PLAYLIST, next item is %d of %d\r\n", jam + 2,
                                target_.PlaylistCount());
            }
            // A playlist run with a jam index set is not a state the program reaches; it
            // reports nothing then.
        }
        else if (state == 2)
        {
            reply += "08 State: RECORDING\r\n";
        }
    }
    else if (Is(option, "length"))
    {
        reply += "00 LENGTH: " + target_.TotalLengthText() + "\r\n";
    }
    else if (Is(option, "id3"))
    {
        const std::optional<CId3Tag> tag = target_.WorkFileTag();
        if (!tag)
        {
            reply += "10 ID3: No ID3 Data available.\r\n";
        }
        else
        {
            reply += "00 ID3: Artist = " + tag->GetArtist() + ", Title = " + tag->GetTitle() +
                     ", Genre = " + CId3Tag::GenreName(tag->GetGenre() & 0x7F) +
                     ", Year = " + tag->GetYear() + ", Comment = " + tag->GetComment() +
                     ", Album = " + tag->GetAlbum() +
                     Format(", Track = %d\r\n",
                            static_cast<int>(static_cast<signed char>(tag->GetTrack())));
        }
    }
    else if (Is(option, "position"))
    {
        reply += "00 POSITION: " + target_.PositionText() + "\r\n";
    }
    else
    {
        reply += "101 SHOW: Invalid parameter(s)\r\n";
    }
    return true;
}

bool CRemoteInterpreter::Playlist(const Tokens& t, std::string& reply)
{
    if (t.size() < 2)
    {
        reply += "100 PLAYLIST: Insufficient number of parameters.\r\n";
        return true;
    }
    const std::string& option = t[1];
    if (Is(option, "clear"))
    {
        target_.PlaylistClear();
        reply += "00 OK\r\n";
    }
    else if (Is(option, "add") && t.size() >= 3)
    {
        target_.PlaylistAdd(t[2]);
        reply += "00 OK\r\n";
    }
    else if (Is(option, "delete") && t.size() >= 3)
    {
        const int n = Number(t[2]);
        if (n < 1 || n > target_.PlaylistCount())
        {
            reply += "101 PLAYLIST DELETE: Argument out of range.\r\n";
        }
        else
        {
            target_.PlaylistDelete(n);
            reply += "00 OK\r\n";
        }
    }
    else
    {
        reply += "101 PLAYLIST: Invalid parameter value or option\r\n";
    }
    return true;
}

bool CRemoteInterpreter::SetFormat(const Tokens& t, std::string& reply)
{
    if (target_.TransportState() != 0)
    {
        reply += "201 SETFORMAT: Invalid state, must be in STOP first.\r\n";
        return true;
    }
    if (t.size() < 8)
    {
        reply += "100 SETFORMAT: Insufficient number of parameters.\r\n";
        return true;
    }
    const int type = Number(t[1]) & 1;
    int channels = Number(t[2]);
    if (channels != 1 && channels != 2) channels = 2;
    int bits = Number(t[3]);
    if (bits != 8 && bits != 16) bits = 16;
    const int align = ((channels & 3) * bits) / 8;
    int rate = Number(t[5]);
    if (rate < 4000 || rate > 99999) rate = 44100;
    int quality = Number(t[6]);
    if (quality < 1 || quality > 9) quality = 5;
    int kbps = Number(t[7]);
    if (kbps < 8 || kbps > 384) kbps = 128;
    target_.SetRecordingFormat(CAudioFormat(type, channels, bits, align, rate, quality, kbps));
    target_.PrepareRecorder();
    target_.RefreshControls();
    reply += "00 OK\r\n";
    return true;
}

std::string CRemoteInterpreter::DirListing(const std::string& pathToken)
{
    namespace fs = std::filesystem;
    const size_t slash = pathToken.rfind('/');
    // "dir/part" lists dir's entries starting with part; "dir/" the whole folder; a bare
    // "part" the current folder's.
    std::string folder = slash == std::string::npos ? "." : pathToken.substr(0, slash + 1);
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
    for (const char* dot : {".", ".."})
        if (::fnmatch(pattern.c_str(), dot, 0) == 0) add(dot, true);

    std::vector<std::pair<std::string, bool>> entries;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec))
    {
        const std::string name = it->path().filename().string();
        if (::fnmatch(pattern.c_str(), name.c_str(), 0) != 0) continue;
        std::error_code typeError;
        entries.emplace_back(name, it->is_directory(typeError));
    }
    std::sort(entries.begin(), entries.end());
    for (const auto& [name, isFolder] : entries)
        add(name, isFolder);
    return out;
}
