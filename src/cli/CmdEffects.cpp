// The file effects and the track extractor from a terminal: pitch, tempo, reverse, taper,
// excerpt and extract.
#include "cli/CliJob.h"
#include "cli/CliUtil.h"
#include "cli/Commands.h"
#include "convert/TrackExtractor.h"
#include "core/CancelSignal.h"
#include "core/MessageSink.h"
#include "core/TerminalText.h"
#include "effects/ExcerptTool.h"
#include "effects/PitchEffect.h"
#include "effects/ReverseEffect.h"
#include "effects/TaperEffect.h"
#include "effects/TempoEffect.h"

#include <cstdio>
#include <string>

namespace
{
// Excerpt points: a day is far beyond any file the tool can cut.
constexpr double kMaxPointSeconds = 24.0 * 3600;

// Exit codes: 0 done (or nothing to do), 1 failed, 130 cancelled. An input that did not open
// gets its reason (in use, damaged, ...) after the tool's own message.
int ExitFor(int rc, const char* command, const std::string& input)
{
    // Done and no change both exit 0, so a shift too small to apply is not a failure; an input
    // error prints its reason and then joins every other failure at 1, and only a cancel gives
    // 130.
    if (rc == kEffectDone || rc == kEffectNoChange) return 0;
    if (rc == kEffectInputError) ExplainOpenFailure(command, input);
    return rc == kEffectCancelled ? 130 : 1;
}
} // namespace

int CmdPitch(const CliArgs& args)
{
    static const char* usage =
        "pitch IN [OUT] (--ratio R | --interval S | --cents C) [--quality Q] [--overwrite]";
    const auto pos = Positionals(args, {"--ratio", "--interval", "--cents", "--quality"});
    const auto ratio = OptionValue(args, "--ratio");
    const auto interval = OptionValue(args, "--interval");
    const auto cents = OptionValue(args, "--cents");
    // Each has_value() counts as 0 or 1, so "--ratio 1.5 --cents 10" sums to 2 and is a usage
    // error, as is giving none of the three.
    const int shifts = ratio.has_value() + interval.has_value() + cents.has_value();
    if (pos.empty() || pos.size() > 2 || shifts != 1) return UsageError(usage);
    CPitchEffect effect;
    effect.input = pos[0];
    effect.overwrite = HasFlag(args, "--overwrite");
    if (pos.size() == 2)
    {
        // Both names and --overwrite: one of the two would be ignored.
        if (effect.overwrite)
        {
            std::fprintf(stderr, "pitch: --overwrite rewrites IN itself; give either OUT or "
                                 "--overwrite, not both\n");
            return UsageError(usage);
        }
        effect.output = pos[1];
    }
    // Set before parsing so that it stands when --quality is absent.
    effect.quality = CPitchEffect::kPageQuality;
    // Neutral starting values; only the one belonging to the option given is read below.
    double r = 1.0, semitones = 0.0, c = 0.0;
    if (!NumberOption(args, "--quality", CPitchEffect::kMinQuality, CPitchEffect::kMaxQuality,
                      effect.quality, usage) ||
        !NumberOption(args, "--ratio", static_cast<double>(CPitchEffect::kMinRatio),
                      static_cast<double>(CPitchEffect::kMaxRatio), r, usage) ||
        !NumberOption(args, "--interval", -CPitchEffect::kMaxInterval, CPitchEffect::kMaxInterval,
                      semitones, usage) ||
        !NumberOption(args, "--cents", -CPitchEffect::kMaxInterval * 100,
                      CPitchEffect::kMaxInterval * 100, c, usage))
        return 2;
    // Cents go through the semitone conversion divided by 100: -31.77 cents becomes -0.3177
    // semitones. Only this path sets anyShift; --ratio and --interval leave it as the effect has
    // it.
    if (cents)
    {
        // Fine tuning (A440 to A432 is -31.77 cents): every shift is applied, however small.
        effect.ratio = CPitchEffect::RatioFromInterval(c / 100);
        effect.anyShift = c != 0;
    }
    else
        effect.ratio = ratio ? static_cast<float>(r) : CPitchEffect::RatioFromInterval(semitones);
    // The interval is worked back from the ratio, so a shift given as --ratio is also shown in
    // semitones.
    std::printf("Pitch ratio %s (%s semitones), quality %d\n",
                CPitchEffect::RatioText(effect.ratio).c_str(),
                CPitchEffect::IntervalText(CPitchEffect::IntervalFromRatio(effect.ratio)).c_str(),
                effect.quality);
    // An input refused here exits 1, before any job or output file is made.
    if (RefuseSilentInput("pitch", effect.input)) return 1;
    CCliJob job;
    const int rc = effect.Run(job.Callbacks());
    // The message names the option that was used: the cents path reports a zero shift, the other
    // two the tolerance around 1.
    if (rc == kEffectNoChange)
        std::printf(cents ? "A shift of 0 cents: nothing to do.\n"
                          : "Ratio within 0.05 of 1: nothing to do.\n");
    else if (rc == kEffectDone)
        PrintWrote(effect.overwrite
                       ? effect.input
                       : (effect.output.empty()
                              ? DerivedOutputName(effect.input, CPitchEffect::kOutputSuffix)
                              : effect.output));
    return ExitFor(rc, "pitch", effect.input);
}

int CmdTempo(const CliArgs& args)
{
    static const char* usage =
        "tempo IN [OUT] --tempo T [--quality Q] [--no-pitch-correction]   (T: 1..8 = 25..200 %)";
    const auto pos = Positionals(args, {"--tempo", "--quality"});
    // --tempo is required; its value and range are checked by NumberOption below.
    if (pos.empty() || pos.size() > 2 || !HasFlag(args, "--tempo")) return UsageError(usage);
    CTempoEffect effect;
    effect.input = pos[0];
    if (pos.size() == 2) effect.output = pos[1];
    effect.quality = CPitchEffect::kPageQuality;
    if (!NumberOption(args, "--tempo", CTempoEffect::kMinIndex, CTempoEffect::kMaxIndex,
                      effect.tempoIndex, usage) ||
        !NumberOption(args, "--quality", CPitchEffect::kMinQuality, CPitchEffect::kMaxQuality,
                      effect.quality, usage))
        return 2;
    // Pitch correction is on unless the flag turns it off.
    effect.correctPitch = !HasFlag(args, "--no-pitch-correction");
    // The play times are worked out and printed before the input is checked, so they appear even
    // when the run is then refused.
    const auto times = CTempoEffect::PlayTimesFor(effect.input, effect.tempoIndex);
    std::printf("New tempo %s  Old playtime %s  New playtime %s\n",
                CTempoEffect::TempoText(effect.tempoIndex).c_str(), times.oldTime.c_str(),
                times.newTime.c_str());
    if (RefuseSilentInput("tempo", effect.input)) return 1;
    CCliJob job;
    // Unlike pitch and reverse, no written file name is printed; only the exit code tells the
    // result.
    return ExitFor(effect.Run(job.Callbacks()), "tempo", effect.input);
}

int CmdReverse(const CliArgs& args)
{
    // No option of reverse takes a value, so every argument that is not a flag is a file name, and
    // more than two is a usage error.
    const auto pos = Positionals(args, {});
    if (pos.empty() || pos.size() > 2) return UsageError("reverse IN [OUT]");
    CReverseEffect effect;
    effect.input = pos[0];
    if (pos.size() == 2) effect.output = pos[1];
    if (RefuseSilentInput("reverse", effect.input)) return 1;
    CCliJob job;
    const int rc = effect.Run(job.Callbacks());
    if (rc == kEffectDone)
        PrintWrote(effect.output.empty()
                       ? DerivedOutputName(effect.input, CReverseEffect::kOutputSuffix)
                       : effect.output);
    return ExitFor(rc, "reverse", effect.input);
}

int CmdTaper(const CliArgs& args)
{
    static const char* usage = "taper FILE [--lead-in MS | --no-lead-in] [--lead-out MS | "
                               "--no-lead-out] [--silence MS | --no-silence]";
    const auto pos = Positionals(args, {"--lead-in", "--lead-out", "--silence"});
    if (pos.size() != 1) return UsageError(usage);
    CTaperEffect taper;
    taper.file = pos[0];
    // The fields are references into taper, so the loop below writes straight into the effect's
    // settings.
    struct Option
    {
        const char* name;
        const char* off;
        bool& enabled;
        int& ms;
        int lo, hi;
    };
    const Option options[] = {
        {"--lead-in", "--no-lead-in", taper.leadIn, taper.leadInMs, CTaperEffect::kLeadInMinMs,
         CTaperEffect::kLeadInMaxMs},
        {"--lead-out", "--no-lead-out", taper.leadOut, taper.leadOutMs, CTaperEffect::kLeadOutMinMs,
         CTaperEffect::kLeadOutMaxMs},
        {"--silence", "--no-silence", taper.addSilence, taper.silenceMs,
         CTaperEffect::kSilenceMinMs, CTaperEffect::kSilenceMaxMs},
    };
    for (const auto& o : options)
    {
        // The off flag only clears the switch; a length given with it is still checked and stored,
        // and a bad one still exits 2.
        if (HasFlag(args, o.off)) o.enabled = false;
        if (!NumberOption(args, o.name, o.lo, o.hi, o.ms, usage)) return 2;
    }
    CCliJob job;
    // No silent-input check is made here; the effect's own result decides the exit code.
    return ExitFor(taper.Run(job.Callbacks()), "taper", taper.file);
}

int CmdExcerpt(const CliArgs& args)
{
    static const char* usage = "excerpt WORK EXCERPT --in SECONDS --out SECONDS [--create]";
    const auto pos = Positionals(args, {"--in", "--out"});
    const auto in = OptionValue(args, "--in");
    const auto out = OptionValue(args, "--out");
    CExcerptTool tool;
    if (pos.size() != 2 || !in || !out) return UsageError(usage);
    // Both points must lie within 0 to one day; the check that --out is not before --in comes
    // after, and equal points pass it.
    if (!NumberOption(args, "--in", 0.0, kMaxPointSeconds, tool.inPoint, usage) ||
        !NumberOption(args, "--out", 0.0, kMaxPointSeconds, tool.outPoint, usage))
        return 2;
    if (tool.outPoint < tool.inPoint)
    {
        std::fprintf(stderr, "excerpt: --out must not lie before --in\n");
        return UsageError(usage);
    }
    tool.workingFile = pos[0];
    tool.excerptFile = pos[1];
    tool.createNew = HasFlag(args, "--create");
    std::printf("In Position %s  Out Position %s\n", CExcerptTool::PointText(tool.inPoint).c_str(),
                CExcerptTool::PointText(tool.outPoint).c_str());
    CCliJob job;
    // Messages are collected instead of shown during the run, then printed after it; their number
    // alone decides the exit code.
    CRecordingMessageSink recorder;
    job.SetSink(&recorder);
    const std::string status = tool.Start(job.Callbacks());
    int messages = 0;
    CPrintingMessageSink printing;
    for (const auto& e : recorder.Entries())
    {
        printing.MessageBox(e.text, e.caption);
        ++messages;
    }
    job.Print(status);
    // A cancel is checked before the messages, so a stopped run exits 130 even if it left
    // messages.
    if (CCancelSignal::Requested()) return CCancelSignal::kExitCode;
    if (messages != 0) ExplainOpenFailure("excerpt", tool.workingFile);
    return messages == 0 ? 0 : 1;
}

namespace
{
// On standard error, the progress line making way: which track a stop dropped, which stay.
void SayWhatStoppedExtractionKept(const CTrackExtractor& x, const JobCallbacks& job)
{
    // A dropped track is named first, then what stays: FirstTrack below 0 means none finished,
    // equal first and last means exactly one.
    if (!x.DroppedTrack().empty())
        job.Message("stopped; the unfinished " + x.DroppedTrack() + " was removed", "extract");
    if (x.FirstTrack() < 0)
        job.Message("no track was completed", "extract");
    else if (x.FirstTrack() == x.LastTrack())
        job.Message("track " + std::to_string(x.FirstTrack()) + " is complete and stays",
                    "extract");
    else
        job.Message("tracks " + std::to_string(x.FirstTrack()) + " to " +
                        std::to_string(x.LastTrack()) + " are complete and stay",
                    "extract");
}
} // namespace

int CmdExtract(const CliArgs& args)
{
    static const char* usage =
        "extract IN FOLDER [--dead-time FRAMES] [--interval FRAMES] [--start-track N]";
    const auto pos = Positionals(args, {"--dead-time", "--interval", "--start-track"});
    if (pos.size() != 2) return UsageError(usage);
    CTrackExtractor x;
    x.input = pos[0];
    x.folder = pos[1];
    struct Option
    {
        const char* name;
        int& value;
        int lo, hi;
    };
    const Option options[] = {
        {"--dead-time", x.deadTime, CTrackExtractor::kMinDeadTime, CTrackExtractor::kMaxDeadTime},
        {"--interval", x.interval, CTrackExtractor::kMinInterval, CTrackExtractor::kMaxInterval},
        {"--start-track", x.startTrack, CTrackExtractor::kMinTrack, CTrackExtractor::kMaxTrack},
    };
    // Each option's range is checked in turn, and the first value out of range ends the command
    // with 2.
    for (const auto& o : options)
        if (!NumberOption(args, o.name, o.lo, o.hi, o.value, usage)) return 2;
    // A track cut short by Ctrl-C would pass for a whole one among the others.
    x.keepCancelledTrack = false;
    CCliJob job;
    // Set before Run so that every progress line from the extractor carries it.
    job.SetLogPrefix("Now Extracting: ");
    const int rc = x.Run(job.Callbacks());
    // The cancelled result counts as a stop only when the signal was really requested; otherwise
    // it falls through to the failure path below.
    if (rc == CTrackExtractor::kExtractCancelled && CCancelSignal::Requested())
    {
        SayWhatStoppedExtractionKept(x, job.Callbacks());
        return CCancelSignal::kExitCode;
    }
    // Any result other than done gets the reason the input could not be opened.
    if (rc != CTrackExtractor::kExtractDone) ExplainOpenFailure("extract", x.input);
    // "No tracks extracted!" ends the dialog normally, but a run that made nothing failed.
    return rc == CTrackExtractor::kExtractDone && x.FirstTrack() >= 0 ? 0 : 1;
}
