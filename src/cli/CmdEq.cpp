// posteq and eq-profile: post-equalization and equalizer profiles from a terminal.
#include "cli/CliJob.h"
#include "cli/CliUtil.h"
#include "cli/Commands.h"
#include "core/CancelSignal.h"
#include "core/MessageSink.h"
#include "effects/PostEq.h"
#include "eq/EqProfile.h"
#include "eq/EqProfileFiles.h"
#include "eq/EqualizerUnit.h"

#include "core/FileHandle.h"
#include "core/RegularFile.h"
#include "core/TerminalText.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <sys/stat.h>

namespace
{
constexpr const char* kPostEqUsage =
    "usage: tessaro-cli posteq IN [OUT] [--profile FILE.teq] [--overwrite]\n";
constexpr const char* kProfileUsage = "usage: tessaro-cli eq-profile show|new FILE.teq\n";

class CEqStderrSink : public IMessageSink
{
public:
    void ErrorDialog(const std::string& message, const std::string&, int) override
    {
        Print(message);
    }
    void MessageBox(const std::string& text, const std::string&) override { Print(text); }
    bool AskYesNo(const std::string& text, const std::string&) override
    {
        Print(text);
        return false;
    }

private:
    // The dialogs' line breaks are "\r\n"; a terminal wants "\n". Each line may quote a name
    // from a file, so it is escaped.
    static void Print(const std::string& text)
    {
        std::string line;
        for (char c : text)
        {
            if (c == '\r') continue;
            if (c != '\n')
            {
                line += c;
                continue;
            }
            std::fprintf(stderr, "%s\n", EscapeForTerminal(line).c_str());
            line.clear();
        }
        std::fprintf(stderr, "%s\n", EscapeForTerminal(line).c_str());
    }
};

// Loads a profile file into the unit; false after telling why.
bool LoadInto(CEqualizerUnit& unit, const std::string& path)
{
    const int rc = unit.LoadProfileFile(path);
    if (rc == 0) return true;
    std::fprintf(stderr, "Load failed. Reason: %d\n", rc);
    if (!unit.GetLoadProblem().empty())
        std::fprintf(stderr, "%s\n", EscapeForTerminal(unit.GetLoadProblem()).c_str());
    return false;
}

// A profile file as both show and posteq judge it: its bytes (at most one record) laid over
// the defaults, and why it cannot be used, or an empty problem. The window's loader also
// takes short files; an empty one holds nothing to load, and a field out of bounds (a peak
// level that is no number) is refused rather than quietly replaced.
struct ProfileFile
{
    bool opened = false;
    size_t bytes = 0;
    EqProfile profile;
    std::string problem;
};

ProfileFile ReadProfileFile(const std::string& path)
{
    ProfileFile f;
    // A regular file only, and never more than one record: /dev/zero or a FIFO named like a
    // profile would otherwise be read without end.
    CFileHandle in(OpenRegularFile(path, O_RDONLY));
    if (!in.IsOpen())
    {
        f.problem = "it cannot be opened as a profile file";
        return f;
    }
    f.opened = true;
    std::vector<uint8_t> bytes(kEqProfileBytes);
    size_t got = 0;
    while (got < bytes.size())
    {
        const ssize_t r = ::read(in.Get(), bytes.data() + got, bytes.size() - got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<size_t>(r);
    }
    bytes.resize(got);
    f.bytes = got;
    OverlayProfileBytes(f.profile, bytes);
    f.problem =
        got == 0 ? "The file is empty; it holds no profile." : CheckLoadedProfile(f.profile);
    return f;
}

void PrintProfile(const EqProfile& p)
{
    // The name is the file's own bytes: a crafted one must not drive the terminal.
    std::printf("name: %s\n", EscapeForTerminal(ProfileName(p)).c_str());
    std::printf("bandCount: %d\n", p.bandCount);
    std::printf("bandFrequency:");
    for (int32_t f : p.bandFrequency)
        std::printf(" %d", f);
    std::printf("\nbandPosition:");
    for (int32_t v : p.bandPosition)
        std::printf(" %d", v);
    std::printf("\nmasterGain: %.17g\n", p.masterGain);
    std::printf("rangeDb: %d\n", p.rangeDb);
    std::printf("eqEnabled: %d\n", p.eqEnabled);
    std::printf("compEnabled: %d\n", p.compEnabled);
    std::printf("compMaxGain: %.17g\n", p.compMaxGain);
    std::printf("attackSeconds: %.17g\n", p.attackSeconds);
    std::printf("releaseSeconds: %.17g\n", p.releaseSeconds);
    std::printf("compDepth: %.17g\n", p.compDepth);
    std::printf("limiterEnabled: %d\n", p.limiterEnabled);
    std::printf("limiterPeak: %.17g\n", p.limiterPeak);
    std::printf("compPeakLevel: %.17g\n", p.compPeakLevel);
}
} // namespace

int CmdPostEq(const CliArgs& args)
{
    const auto pos = Positionals(args, {"--profile"});
    const bool overwrite = HasFlag(args, "--overwrite");
    if (pos.empty() || pos.size() > 2 || (overwrite && pos.size() != 1))
    {
        std::fputs(kPostEqUsage, stderr);
        return 2;
    }
    CEqStderrSink sink;
    CEqualizerUnit unit("", &sink);
    if (auto profile = OptionValue(args, "--profile"))
    {
        if (const ProfileFile f = ReadProfileFile(*profile); f.opened && !f.problem.empty())
        {
            std::fprintf(stderr, "posteq: the profile %s is refused: %s\n",
                         EscapeForTerminal(*profile).c_str(), f.problem.c_str());
            return 1;
        }
        if (!LoadInto(unit, *profile)) return 1;
    }
    const std::string output = overwrite         ? pos[0]
                               : pos.size() == 2 ? pos[1]
                                                 : PostEqOutputName(pos[0]);
    if (RefuseSilentInput("posteq", pos[0])) return 1;
    CCliJob job;
    job.SetSink(&sink);
    const int rc = PostEqualize(&unit, pos[0], overwrite ? "" : output, overwrite, job.Callbacks());
    if (rc == kEffectCancelled) return CCancelSignal::kExitCode;
    if (rc == kEffectInputError) ExplainOpenFailure("posteq", pos[0]);
    if (rc != kEffectDone) return 1;
    std::printf("%s\n", EscapeForTerminal(output).c_str());
    return 0;
}

int CmdEqProfile(const CliArgs& args)
{
    if (args.size() != 2 || (args[0] != "show" && args[0] != "new"))
    {
        std::fputs(kProfileUsage, stderr);
        return 2;
    }
    const std::string& path = args[1];
    if (args[0] == "new")
    {
        // The defaults, named after the file as the window's Save would name it.
        std::string name = path.substr(path.find_last_of('/') + 1);
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".teq") == 0)
            name.resize(name.size() - 4);
        EqProfile p;
        SetProfileName(p, name);
        if (!WriteEqProfileFile(path, p))
        {
            struct stat st
            {
            };
            if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
                std::fprintf(stderr, "eq-profile: %s is not a regular file; nothing was written\n",
                             EscapeForTerminal(path).c_str());
            std::fprintf(stderr, "Unable to save equalizer profile information.\n");
            return 1;
        }
        return 0;
    }
    const ProfileFile f = ReadProfileFile(path);
    if (!f.opened)
    {
        std::fprintf(stderr, "Load failed. Reason: %d\n", CEqualizerUnit::kLoadCannotOpen);
        return 1;
    }
    // Shown as the loader would take it over the defaults, including a short file.
    PrintProfile(f.profile);
    if (f.bytes < kEqProfileBytes)
        std::printf("note: the file has %zu of %zu bytes\n", f.bytes, kEqProfileBytes);
    if (f.problem.empty()) return 0;
    std::printf("refused by the loader: %s\n", f.problem.c_str());
    return 1;
}
