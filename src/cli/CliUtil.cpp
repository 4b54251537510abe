/*
 * Shared helpers for the terminal commands. They explain why a file will not open as audio, refuse
 * inputs with no audio, escape file-supplied text before printing it, and pick options and
 * positional arguments out of the argument list. Numbers and seven-number format texts are checked
 * with a "command: reason" message followed by the usage line, and bad command lines end with exit
 * code 2 through UsageError. The printing message sink flattens each message onto one stderr line
 * and answers every question no.
 */
#include "cli/CliUtil.h"

#include "core/RegularFile.h"
#include "core/TerminalText.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sys/file.h>
#include <sys/stat.h>

std::string OpenFailureReason(const std::string& path, int rc)
{
    const std::string name = EscapeForTerminal(path);
    struct stat st
    {
    };
    // Only a missing path gets its own wording; any other stat failure is reported with the
    // system's error text.
    if (::stat(path.c_str(), &st) != 0)
        return errno == ENOENT ? name + " does not exist" : name + ": " + std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return name + " is a folder, not an audio file";
    // Pipes and devices are rejected here, before anything opens them.
    if (!S_ISREG(st.st_mode))
        return name + " is not a regular file (a pipe or a device), so it is not read";
    CFileHandle f(OpenRegularFile(path, O_RDONLY));
    if (!f.IsOpen()) return name + " cannot be read: " + std::strerror(errno);
    // The file object locks what it opens; a lock held elsewhere means another operation
    // (a recording, a playback, a conversion) has the file.
    if (::flock(f.Get(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        return name + " is in use by another operation; try again when it has finished";
    // Bytes 4 to 7 reading "ftyp" mark an MP4 container; a file shorter than 12 bytes counts as
    // not MP4.
    char head[12] = {};
    const bool mp4 = ::pread(f.Get(), head, sizeof head, 0) == static_cast<ssize_t>(sizeof head) &&
                     std::memcmp(head + 4, "ftyp", 4) == 0;
    // This result does not depend on the file, so it is reported before any content-based reason.
    if (rc == OPEN_MP3_BUSY) return "another MP3 file is open in this program";
    if (mp4)
        return rc == OPEN_NO_AUDIO_TRACK ? name + " holds no AAC audio track"
                                         : name + " is damaged: its MP4 container cannot be read";
    // Checked after the MP4 test, which an empty file can never pass.
    if (st.st_size == 0) return name + " is empty";
    return name + " is damaged or not an audio file this program reads";
}

void ExplainOpenFailure(const char* command, const std::string& path)
{
    CAudioFile probe;
    const int rc = probe.Open(path, MODE_WAVE_READ);
    // A file that opens prints nothing.
    if (rc == 0) return;
    std::fprintf(stderr, "%s: %s\n", command, OpenFailureReason(path, rc).c_str());
}

bool RefuseSilentInput(const char* command, const std::string& path)
{
    CAudioFile probe;
    // An open failure is not treated as silence here; false lets the caller go on to its own
    // report.
    if (probe.Open(path, MODE_WAVE_READ) != 0) return false; // the tool reports that itself
    bool audio = false;
    // Plain wave files know their length up front; other modes decide by trying to read one frame.
    if (probe.GetMode() == MODE_WAVE_READ)
    {
        audio = probe.GetLength() > 0;
    }
    else
    {
        // Decoded formats may not know their length; one decoded frame settles it.
        uint32_t frame = 0;
        audio = probe.ReadFrames32(&frame, 1) == 1;
    }
    if (audio) return false;
    std::fprintf(stderr, "%s: %s holds no audio; nothing was written\n", command,
                 EscapeForTerminal(path).c_str());
    return true;
}

std::string TagPanelForTerminal(const std::optional<CId3Tag>& tag, const std::string& separator)
{
    // Without a tag, TagPanelText's own wording is returned as is, with no escaping added here.
    if (!tag) return TagPanelText(tag);
    const std::string lines[] = {
        "Artist: " + EscapeForTerminal(tag->GetArtist()),
        "Title: " + EscapeForTerminal(tag->GetTitle()),
        "Album: " + EscapeForTerminal(tag->GetAlbum()),
        "Genre: " + EscapeForTerminal(tag->GetGenreName()),
        "Comment: " + EscapeForTerminal(tag->GetComment()),
        "Year: " + EscapeForTerminal(tag->GetYear()),
    };
    std::string out;
    // The separator goes only between lines: with "; " the result reads "Artist: A; Title: B; …".
    for (const auto& line : lines)
        out += (out.empty() ? "" : separator) + line;
    return out;
}

void PrintWrote(const std::string& name)
{
    std::printf("Wrote %s\n", EscapeForTerminal(name).c_str());
}

std::optional<std::string> OptionValue(const std::vector<std::string>& args,
                                       const std::string& name)
{
    // Stopping one short of the end means a name given as the last argument has no value and
    // yields nullopt; the first occurrence wins, and the next argument is taken whatever it is.
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == name) return args[i + 1];
    return std::nullopt;
}

bool HasFlag(const std::vector<std::string>& args, const std::string& name)
{
    return std::find(args.begin(), args.end(), name) != args.end();
}

std::vector<std::string> Positionals(const std::vector<std::string>& args,
                                     const std::vector<std::string>& withValue)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < args.size(); ++i)
    {
        // Every argument starting with "--" is an option; one listed in withValue also consumes
        // the next argument, so {"--eq", "p.eq", "in.wav"} yields {"in.wav"}.
        if (args[i].rfind("--", 0) == 0)
        {
            if (std::find(withValue.begin(), withValue.end(), args[i]) != withValue.end()) ++i;
            continue;
        }
        out.push_back(args[i]);
    }
    return out;
}

int UsageError(const std::string& usage)
{
    std::fprintf(stderr, "usage: tessaro-cli %s\n", usage.c_str());
    return 2;
}

bool ReportBadNumber(const std::string& what, const std::string& lo, const std::string& hi,
                     const std::string& text, const std::string& usage)
{
    // With no space in usage, the whole text is the command name.
    const std::string command = usage.substr(0, usage.find(' '));
    std::fprintf(stderr, "%s: %s takes a number from %s to %s, not \"%s\"\n", command.c_str(),
                 what.c_str(), lo.c_str(), hi.c_str(), text.c_str());
    // Only the message matters here; the exit code comes from the caller.
    UsageError(usage);
    return false;
}

namespace
{
constexpr int kMaxWriteRate = 384000;

// The fields of the seven-number text and what each can hold: every text this program prints
// (info, the recording format) or stores (the format list) lies within them. Whether a
// command can write that format is a separate question (WritableFormatProblem).
struct FormatField
{
    const char* name;
    int lo, hi;
};
constexpr int kIntMax = std::numeric_limits<int>::max();
constexpr FormatField kFormatFields[7] = {
    {"encode type", 0, 4}, {"channels", 1, 65535}, {"bits", 1, 65535},  {"block align", 0, 65535},
    {"rate", 1, kIntMax},  {"quality", -1, 9},     {"kbps", 0, kIntMax}};

// The seven numbers of text, or nothing when it is not exactly seven whole numbers within
// their fields.
std::optional<CAudioFormat> ParseFormatText(const std::string& text)
{
    int values[7] = {};
    int count = 0;
    for (size_t at = 0;;)
    {
        at = text.find_first_not_of(" \t", at);
        if (at == std::string::npos) break;
        // A last token with no blank after it ends at the text's end, because npos is clamped to
        // the size.
        const size_t end = std::min(text.find_first_of(" \t", at), text.size());
        // An eighth token fails before it is parsed.
        if (count == 7) return std::nullopt;
        // Each token is checked against the range of the field at its position; "0 3 16 4 44100 -1
        // 128" parses, since 3 channels lie in 1..65535, and is only refused later as unwritable.
        const auto v = ParseNumber<int>(std::string_view(text).substr(at, end - at),
                                        kFormatFields[count].lo, kFormatFields[count].hi);
        if (!v) return std::nullopt;
        values[count++] = *v;
        at = end;
    }
    if (count != 7) return std::nullopt;
    return CAudioFormat(values[0], values[1], values[2], values[3], values[4], values[5],
                        values[6]);
}

// Why no file can be written in format, or empty: mono or stereo (joint stereo for MP3) at
// a rate the converters and the recorder handle. Bits and encoding are the command's own
// question.
std::string WritableFormatProblem(const CAudioFormat& format)
{
    // Channel count 18 is accepted as joint stereo alongside mono and stereo.
    if (format.channels != 1 && format.channels != 2 && format.channels != 18)
        return "files are written mono or stereo (channels 1, 2 or 18 for joint stereo), not " +
               std::to_string(format.channels);
    // A rate of exactly 384000 is still allowed.
    if (format.sampleRate > kMaxWriteRate)
        return "files are written at rates up to " + std::to_string(kMaxWriteRate) + " Hz, not " +
               std::to_string(format.sampleRate);
    return {};
}
} // namespace

bool FormatArgument(const std::string& text, const std::string& what, CAudioFormat& format,
                    const std::string& usage)
{
    const std::string command = usage.substr(0, usage.find(' '));
    const auto parsed = ParseFormatText(text);
    if (!parsed)
    {
        std::string ranges;
        // This builds the hint, for example "encode type 0..4, channels 1..65535, …, rate 1 or
        // more".
        for (const auto& f : kFormatFields)
            ranges += std::string(ranges.empty() ? "" : ", ") + f.name + " " +
                      std::to_string(f.lo) +
                      (f.hi == kIntMax ? " or more" : ".." + std::to_string(f.hi));
        // The user's text is escaped before it is echoed back.
        std::fprintf(stderr,
                     "%s: %s takes seven whole numbers, for example \"%s\" (%s), not \"%s\"\n",
                     command.c_str(), what.c_str(), CAudioFormat::kDefaultText, ranges.c_str(),
                     EscapeForTerminal(text).c_str());
        UsageError(usage);
        return false;
    }
    if (const std::string problem = WritableFormatProblem(*parsed); !problem.empty())
    {
        std::fprintf(stderr, "%s: %s \"%s\": %s\n", command.c_str(), what.c_str(),
                     EscapeForTerminal(text).c_str(), problem.c_str());
        UsageError(usage);
        return false;
    }
    // format is written only after both checks pass.
    format = *parsed;
    return true;
}

bool FormatOption(const std::vector<std::string>& args, const std::string& name,
                  CAudioFormat& format, const std::string& usage)
{
    if (const auto text = OptionValue(args, name))
        return FormatArgument(*text, name, format, usage);
    // A bare option name with no value goes through the parser with empty text, so it fails with
    // the full hint.
    if (HasFlag(args, name)) return FormatArgument("", name, format, usage);
    return true;
}

namespace
{
void PrintMessage(const std::string& caption, const std::string& text)
{
    std::string flat;
    // Line breaks become blanks and carriage returns are dropped, so each message stays on one
    // line.
    for (char c : text)
    {
        if (c == '\r') continue;
        flat += c == '\n' ? ' ' : c;
    }
    // Messages quote names and tags taken from files.
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), EscapeForTerminal(flat).c_str());
}
} // namespace

// The display time in seconds has no meaning on a terminal and is ignored.
void CPrintingMessageSink::ErrorDialog(const std::string& message, const std::string& caption, int)
{
    PrintMessage(caption, message);
}

void CPrintingMessageSink::MessageBox(const std::string& text, const std::string& caption)
{
    PrintMessage(caption, text);
}

bool CPrintingMessageSink::AskYesNo(const std::string& text, const std::string& caption)
{
    PrintMessage(caption, text);
    // No one can answer on stderr, so every question gets no.
    return false;
}
