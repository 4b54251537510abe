#pragma once
#include "core/MessageSink.h"
#include "files/AudioFile.h"
#include "files/AudioFormat.h"

#include <optional>
#include <string>
#include <vector>

// Why path does not open as audio now (open result rc), in words a user can act on: missing,
// not a regular file, in use by another operation, unreadable, or damaged.
std::string OpenFailureReason(const std::string& path, int rc);
// Prints "command: <reason>" to stderr when path does not open as audio; nothing otherwise.
void ExplainOpenFailure(const char* command, const std::string& path);
// True when path opens and yields no audio at all; says so on stderr ("nothing was written").
bool RefuseSilentInput(const char* command, const std::string& path);

// The format the main window shows for an open file.
CAudioFormat FormatOfOpenFile(const CAudioFile& file);

// Value of "--name VALUE" in args, if present.
std::optional<std::string> OptionValue(const std::vector<std::string>& args, const std::string& name);
bool HasFlag(const std::vector<std::string>& args, const std::string& name);
// Arguments that are neither options nor option values (options listed in withValue take one).
std::vector<std::string> Positionals(const std::vector<std::string>& args,
                                     const std::vector<std::string>& withValue);

// What the dialogs would show, printed to stderr one line per message ("caption: text");
// questions are answered no.
class CPrintingMessageSink : public IMessageSink
{
public:
    void ErrorDialog(const std::string& message, const std::string& caption, int) override;
    void MessageBox(const std::string& text, const std::string& caption) override;
    bool AskYesNo(const std::string& text, const std::string& caption) override;
};
