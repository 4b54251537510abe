// tessaro-cli: the file jobs of Tessaro from a terminal.
#include "cli/Commands.h"
#include "convert/WorkFile.h"
#include "core/CancelSignal.h"

#include <cstdio>
#include <cstring>

namespace
{
struct Command
{
    const char* name;
    int (*run)(const CliArgs&);
    const char* usage;
};

constexpr Command kCommands[] = {
    {"info", CmdInfo, "info FILE"},
    {"convert", CmdConvert, "convert IN OUT \"<seven numbers>\""},
    {"resample", CmdResample, "resample IN OUT RATE"},
    {"batch", CmdBatch, "batch IN... --out DIR --format \"<seven numbers>\" [--jobs N]"},
    {"tag", CmdTag,
     "tag FILE [--artist A] [--title T] [--album A] [--year Y] [--comment C] [--track N] [--genre "
     "N]"},
    {"posteq", CmdPostEq, "posteq IN [OUT] [--profile FILE.teq] [--overwrite]"},
    {"eq-profile", CmdEqProfile, "eq-profile show|new FILE.teq"},
    {"pitch", CmdPitch,
     "pitch IN [OUT] (--ratio R | --interval S | --cents C) [--quality Q] [--overwrite]"},
    {"tempo", CmdTempo, "tempo IN [OUT] --tempo T [--quality Q] [--no-pitch-correction]"},
    {"reverse", CmdReverse, "reverse IN [OUT]"},
    {"taper", CmdTaper,
     "taper FILE [--lead-in MS | --no-lead-in] [--lead-out MS | --no-lead-out] [--silence MS | "
     "--no-silence]"},
    {"excerpt", CmdExcerpt, "excerpt WORK EXCERPT --in S --out S [--create]"},
    {"extract", CmdExtract,
     "extract IN FOLDER [--dead-time FRAMES] [--interval FRAMES] [--start-track N]"},
    {"tone", CmdWriteTone, "tone FILE [--seconds N] [--freq HZ] [--format \"<seven numbers>\"]"},
    {"play", CmdPlay,
     "play FILE [--from SECONDS] [--device NAME] [--eq PROFILE.teq] [--lr] [--mono] [--meters]"},
    {"record", CmdRecord,
     "record FILE --seconds N [--format \"<seven numbers>\"] [--device NAME] [--append] "
     "[--record-eq PROFILE.teq] [--invert-left] [--meters]"},
    {"devices", CmdDevices, "devices"},
};

int Usage()
{
    std::fprintf(stderr, "usage: tessaro-cli COMMAND ...\ncommands:\n");
    for (const auto& c : kCommands)
        std::fprintf(stderr, "  tessaro-cli %s\n", c.usage);
    return 2;
}

// The file jobs stop cleanly on Ctrl-C or SIGTERM: they remove their temporary files and
// exit with 130. The others keep the default (or, like play and record, their own).
bool StopsOnSignal(const char* command)
{
    static constexpr const char* kJobs[] = {"convert", "resample", "posteq",  "pitch",   "tempo",
                                            "reverse", "taper",    "excerpt", "extract", "batch"};
    for (const char* job : kJobs)
        if (std::strcmp(command, job) == 0) return true;
    return false;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) return Usage();
    // Work files of runs that were killed (their process is gone) are of no use to anyone.
    CWorkFile::RemoveStale();
    if (StopsOnSignal(argv[1])) CCancelSignal::Install();
    for (const auto& c : kCommands)
    {
        if (std::strcmp(argv[1], c.name) == 0) return c.run(CliArgs(argv + 2, argv + argc));
    }
    return Usage();
}
