#include "cli/CliJob.h"
#include "cli/CliUtil.h"
#include "cli/Commands.h"
#include "convert/FileConverter.h"
#include "core/CancelSignal.h"
#include "core/MessageSink.h"
#include "core/TerminalText.h"
#include "files/AudioFile.h"

#include <cstdio>
#include <string>

namespace
{
constexpr double kMaxRate = 384000;
}

// convert IN OUT "<seven numbers>": prints the result's text, exits with its code.
int CmdConvert(const CliArgs& args)
{
    static const char* usage = "convert IN OUT \"<seven numbers>\"";
    if (args.size() != 3) return UsageError(usage);
    CAudioFormat format;
    if (!FormatArgument(args[2], "the format", format, usage)) return 2;
    if (RefuseSilentInput("convert", args[0])) return CONVERT_CANT_OPEN_INPUT;
    CCliJob job;
    // The status box of the dialog repeats the command line; standard output keeps to the
    // result line.
    JobCallbacks callbacks = job.Callbacks();
    callbacks.status = nullptr;
    CFileConverter engine;
    engine.inputName = args[0];
    engine.outputName = args[1];
    engine.outputFormat = format;
    const int rc = engine.Convert(callbacks);
    std::printf("%s\n", CFileConverter::GetErrorText(rc).c_str());
    if (rc == CONVERT_CANT_OPEN_INPUT) ExplainOpenFailure("convert", args[0]);
    return rc == CONVERT_CANCELLED ? CCancelSignal::kExitCode : rc;
}

// resample IN OUT RATE: interpolates or decimates into a WAVE file at RATE.
int CmdResample(const CliArgs& args)
{
    static const char* usage = "resample IN OUT RATE";
    if (args.size() != 3) return UsageError(usage);
    double rate = 0;
    if (!NumberArgument(args[2], "RATE", 1.0, kMaxRate, rate, usage)) return 2;
    int inputRate = 0;
    {
        CAudioFile probe;
        if (probe.Open(args[0], MODE_WAVE_READ) == 0)
            inputRate = static_cast<int>(probe.GetFormat().samplesPerSec);
    }
    if (RefuseSilentInput("resample", args[0])) return CONVERT_CANT_OPEN_INPUT;
    CCliJob job;
    JobCallbacks callbacks = job.Callbacks();
    callbacks.status = nullptr;
    CFileConverter engine;
    const int rc = inputRate < rate ? engine.Interpolate(args[0], args[1], rate, callbacks)
                                    : engine.Decimate(args[0], args[1], rate, callbacks);
    std::printf("%s\n", CFileConverter::GetErrorText(rc).c_str());
    if (rc == CONVERT_CANT_OPEN_INPUT) ExplainOpenFailure("resample", args[0]);
    // The engine succeeds without writing when the rate is already the file's own.
    if (rc == CONVERT_OK && inputRate > 0 && rate >= 1.0 && rate < 2147483648.0 &&
        static_cast<int>(rate) == inputRate)
        std::printf("Nothing was written: %s is already at %d Hz.\n",
                    EscapeForTerminal(args[0]).c_str(), inputRate);
    return rc == CONVERT_CANCELLED ? CCancelSignal::kExitCode : rc;
}
