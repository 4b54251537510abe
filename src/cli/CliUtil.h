#pragma once
#include "core/MessageSink.h"
#include "core/ParseNumber.h"
#include "files/AudioFile.h"
#include "files/AudioFormat.h"
#include "files/Id3Tag.h"

#include <cstdio>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

// Why path does not open as audio now (open result rc), in words a user can act on: missing,
// not a regular file, in use by another operation, unreadable, or damaged.
std::string OpenFailureReason(const std::string& path, int rc);
// Prints "command: <reason>" to stderr when path does not open as audio; nothing otherwise.
void ExplainOpenFailure(const char* command, const std::string& path);
// True when path opens and yields no audio at all; says so on stderr ("nothing was written").
bool RefuseSilentInput(const char* command, const std::string& path);

// The main window's tag panel for a terminal, its lines joined by separator. Each field is the
// file's own text and is escaped on its own, so a line break inside a field cannot pose as
// another field's line.
std::string TagPanelForTerminal(const std::optional<CId3Tag>& tag, const std::string& separator);

// "Wrote NAME" on standard output, the name escaped as every line quoting a name is.
void PrintWrote(const std::string& name);

// Value of "--name VALUE" in args, if present.
std::optional<std::string> OptionValue(const std::vector<std::string>& args,
                                       const std::string& name);
bool HasFlag(const std::vector<std::string>& args, const std::string& name);
// Arguments that are neither options nor option values (options listed in withValue take one).
std::vector<std::string> Positionals(const std::vector<std::string>& args,
                                     const std::vector<std::string>& withValue);

// Prints "usage: tessaro-cli USAGE" to stderr and returns 2, the exit code of every bad
// command line.
int UsageError(const std::string& usage);

// Prints "COMMAND: WHAT takes a number from LO to HI, not "TEXT"" and the usage line (COMMAND
// is the first word of usage); returns false.
bool ReportBadNumber(const std::string& what, const std::string& lo, const std::string& hi,
                     const std::string& text, const std::string& usage);
// A bound as the message prints it.
template <typename T> std::string BoundText(T v)
{
    if constexpr (std::is_integral_v<T>)
        return std::to_string(v);
    else
    {
        char text[32];
        std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
        return text;
    }
}

// A number the user typed as WHAT: the whole text must be a number in [lo, hi]. False after
// printing why and the usage line; value is then unchanged.
template <typename T>
bool NumberArgument(const std::string& text, const std::string& what, T lo, T hi, T& value,
                    const std::string& usage)
{
    const std::optional<T> v = ParseNumber<T>(text, lo, hi);
    if (!v) return ReportBadNumber(what, BoundText(lo), BoundText(hi), text, usage);
    value = *v;
    return true;
}

// "--name VALUE": when the option is given, VALUE must be a number in [lo, hi]; value keeps
// its default when the option is absent. False after printing why (also for an option
// without a value) and the usage line.
template <typename T>
bool NumberOption(const std::vector<std::string>& args, const std::string& name, T lo, T hi,
                  T& value, const std::string& usage)
{
    if (const auto text = OptionValue(args, name))
        return NumberArgument(*text, name, lo, hi, value, usage);
    if (HasFlag(args, name)) return ReportBadNumber(name, BoundText(lo), BoundText(hi), "", usage);
    return true;
}

// "<seven numbers>" as WHAT: exactly seven whole numbers separated by blanks, each within
// what its field can hold, so that every format text this program prints or stores is taken
// back; the format must also be one a file can be written in (mono or stereo, rate up to
// 384000 Hz). False after printing why and the usage line; format is then unchanged.
bool FormatArgument(const std::string& text, const std::string& what, CAudioFormat& format,
                    const std::string& usage);
// "--name \"<seven numbers>\"" as FormatArgument; format keeps its default when the option is
// absent. False after printing why (also for an option without a value) and the usage line.
bool FormatOption(const std::vector<std::string>& args, const std::string& name,
                  CAudioFormat& format, const std::string& usage);

// What the dialogs would show, printed to stderr one line per message ("caption: text");
// questions are answered no.
class CPrintingMessageSink : public IMessageSink
{
public:
    void ErrorDialog(const std::string& message, const std::string& caption, int) override;
    void MessageBox(const std::string& text, const std::string& caption) override;
    bool AskYesNo(const std::string& text, const std::string& caption) override;
};
