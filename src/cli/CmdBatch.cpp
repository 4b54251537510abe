// batch: the batch converter from a terminal, several files at once.
#include "cli/CliUtil.h"
#include "cli/Commands.h"
#include "cli/ProgressLine.h"
#include "convert/BatchConverter.h"
#include "core/CancelSignal.h"
#include "core/JobCallbacks.h"
#include "core/TerminalText.h"

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <unistd.h>

namespace
{
constexpr int kMaxJobs = 64;

// What the batch says: the log's lines on standard output, the progress line on standard
// error, and the conversions' messages (from their own threads) on standard error. One lock
// keeps the progress line and the messages from writing over each other.
class CBatchOutput : public IMessageSink
{
public:
    CBatchOutput() : line_(STDERR_FILENO) {}

    // The log comes in pieces ("[1] a.wav => a.mp3: " and later its result); whole lines are
    // printed as they complete.
    void Log(const std::string& text)
    {
        std::lock_guard lock(mutex_);
        for (char c : text)
        {
            if (c == '\r') continue;
            if (c != '\n')
            {
                pending_ += c;
                continue;
            }
            PrintLocked(pending_);
            pending_.clear();
        }
    }
    // The rest of a line the batch left unfinished (the entry under way when it was stopped).
    void EndLog(const std::string& last = {})
    {
        std::lock_guard lock(mutex_);
        if (!pending_.empty()) PrintLocked(pending_);
        pending_.clear();
        if (!last.empty()) PrintLocked(last);
        line_.Clear();
    }
    void Progress(int done, int count)
    {
        std::lock_guard lock(mutex_);
        line_.Update(ProgressPosition(static_cast<uint64_t>(done), static_cast<uint64_t>(count)));
    }

    void ErrorDialog(const std::string& message, const std::string& caption, int) override
    {
        Message(caption, message);
    }
    void MessageBox(const std::string& text, const std::string& caption) override
    {
        Message(caption, text);
    }
    bool AskYesNo(const std::string& text, const std::string& caption) override
    {
        Message(caption, text);
        return false;
    }

private:
    void PrintLocked(const std::string& line)
    {
        line_.Clear();
        // Names come from the command line and from files: they must not drive the terminal.
        std::printf("%s\n", EscapeForTerminal(line).c_str());
        std::fflush(stdout);
    }
    void Message(const std::string& caption, const std::string& text)
    {
        std::lock_guard lock(mutex_);
        line_.Clear();
        printing_.ErrorDialog(text, caption, 0);
    }

    std::mutex mutex_;
    CProgressLine line_;
    CPrintingMessageSink printing_;
    std::string pending_;
};
} // namespace

// batch IN... --out DIR --format "<seven numbers>" [--jobs N]: converts every IN into DIR,
// N at once (one per core by default). Exits 0 when every file was converted or already
// there, 1 when any failed, 130 when stopped by Ctrl-C or SIGTERM.
int CmdBatch(const CliArgs& args)
{
    static const char* usage = "batch IN... --out DIR --format \"<seven numbers>\" [--jobs N]";
    const auto inputs = Positionals(args, {"--out", "--format", "--jobs"});
    const auto folder = OptionValue(args, "--out");
    if (inputs.empty() || !folder || !OptionValue(args, "--format")) return UsageError(usage);
    CAudioFormat format;
    if (!FormatOption(args, "--format", format, usage)) return 2;
    int jobs = 0;
    if (!NumberOption(args, "--jobs", 1, kMaxJobs, jobs, usage)) return 2;
    std::error_code ec;
    if (!std::filesystem::is_directory(*folder, ec))
    {
        std::fprintf(stderr, "batch: %s is not a folder\n", EscapeForTerminal(*folder).c_str());
        return 1;
    }

    CBatchOutput out;
    CBatchConverter engine;
    engine.inputs = inputs;
    engine.outputFormat = format;
    engine.folder = *folder;
    engine.sameFolder = false;
    engine.jobs = jobs;
    engine.sink = &out;
    engine.cancel = CCancelSignal::Flag();
    engine.log = [&out](const std::string& text) { out.Log(text); };
    engine.progress = [&out](int done, int count) { out.Progress(done, count); };
    const int rc = engine.Run();
    if (rc == CBatchConverter::kBatchStopped)
    {
        out.EndLog(std::string(CBatchConverter::kHaltedText).substr(2));
        return CCancelSignal::kExitCode;
    }
    out.EndLog();
    if (rc != CBatchConverter::kBatchDone) return 1;
    // Skipped files (already there) count as done: running a batch again finishes it.
    return engine.Completed() + engine.Skipped() == static_cast<int>(inputs.size()) ? 0 : 1;
}
