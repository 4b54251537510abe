#include "effects/ExcerptTool.h"

#include "convert/WorkFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <vector>

namespace
{
constexpr int kUnknownFormatCode = 31;

// Copies whole frames by their width; a frame is never split or reinterpreted.
uint32_t ReadAligned(CAudioFile& f, int align, std::vector<uint32_t>& buf, uint32_t frames)
{
    switch (align)
    {
    case 1:
        return f.ReadBytes(reinterpret_cast<uint8_t*>(buf.data()), frames);
    case 2:
        return f.ReadWords(reinterpret_cast<uint16_t*>(buf.data()), frames);
    case 4:
        return f.ReadFrames32(buf.data(), frames);
    default:
        return 0;
    }
}

uint32_t WriteAligned(CAudioFile& f, int align, const std::vector<uint32_t>& buf, uint32_t frames)
{
    switch (align)
    {
    case 1:
        return f.WriteBytes(reinterpret_cast<const uint8_t*>(buf.data()), frames);
    case 2:
        return f.WriteWords(reinterpret_cast<const uint16_t*>(buf.data()), frames);
    case 4:
        return f.WriteFrames32(buf.data(), frames);
    default:
        return 0;
    }
}

uint32_t FrameAt(double rate, double seconds)
{
    const double f = std::trunc(rate * seconds);
    if (!(f > 0)) return 0;
    return f >= 4294967295.0 ? 4294967295u : static_cast<uint32_t>(f);
}
} // namespace

std::string CExcerptTool::PointText(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%7.2lf", seconds);
    return text;
}

namespace
{
// The standard format code of the working file, after saying why there is none.
std::optional<int> WorkingFormatCode(const std::string& working, const EffectCallbacks& cb)
{
    CAudioFile in;
    if (in.Open(working, MODE_WAVE_READ) != 0)
    {
        cb.Error("Error opening input file.");
        return std::nullopt;
    }
    const int code = in.GetFormatCode();
    if (code == kUnknownFormatCode)
    {
        cb.Error("Error: Unknown/Unsupported file format.");
        return std::nullopt;
    }
    return code;
}
} // namespace

int CExcerptTool::CreateExcerptFile(const std::string& working, const std::string& target,
                                    const EffectCallbacks& cb)
{
    const auto code = WorkingFormatCode(working, cb);
    if (!code) return kEffectRefused;
    CSafeOutput safe(target);
    CAudioFile out;
    out.SetFormatCode(*code);
    if (!safe.IsValid() || out.Open(safe.Path(), MODE_WAVE_WRITE) != 0) return kEffectOutputError;
    return FinishOutput(out, safe, kEffectDone);
}

int CExcerptTool::Append(const std::string& working, const std::string& source,
                         const std::string& target, double a, double b, const EffectCallbacks& cb,
                         bool createNew)
{
    bool create = createNew;
    if (!create)
    {
        CAudioFile probe;
        const bool readable = probe.Open(target, MODE_WAVE_READ) == 0;
        probe.Close();
        // Only a missing or empty file is made anew: anything else that will not open as
        // audio is somebody's data and is left alone (the open below then fails).
        std::error_code ec;
        create = !readable && (!std::filesystem::exists(target, ec) ||
                               std::filesystem::file_size(target, ec) == 0);
    }

    int targetCode = kUnknownFormatCode;
    WaveFormatBlock targetFormat{};
    if (create)
    {
        // A new excerpt file takes the standard format of the working file. It is made in
        // the same temporary file as the piece, so that what was there before stays until
        // the whole new file replaces it.
        const auto code = WorkingFormatCode(working, cb);
        if (!code)
        {
            cb.Error("Error: Failed to create output file.");
            return kEffectOutputError;
        }
        targetCode = *code;
    }
    else
    {
        CAudioFile probe;
        if (probe.Open(target, MODE_WAVE_READ) != 0)
        {
            cb.Error("Error opening output file. Make sure it is not open\r\nor in use by "
                     "another application.");
            return kEffectOutputError;
        }
        targetCode = probe.GetFormatCode();
        targetFormat = probe.GetFormat();
    }

    CAudioFile in;
    if (in.Open(source, MODE_WAVE_READ) != 0)
    {
        cb.Error("Failed to open input file.");
        return kEffectInputError;
    }
    const int sourceCode = in.GetFormatCode();
    const WaveFormatBlock format = in.GetFormat();
    // Two formats outside the standard table share one code; their frames only fit together
    // when channels, bits and rate agree as well.
    const bool sameFormat =
        sourceCode == targetCode &&
        (sourceCode != kUnknownFormatCode || (format.channels == targetFormat.channels &&
                                              format.bitsPerSample == targetFormat.bitsPerSample &&
                                              format.samplesPerSec == targetFormat.samplesPerSec &&
                                              format.blockAlign == targetFormat.blockAlign));
    if (!sameFormat)
    {
        in.Close();
        cb.Error("Error: Excerpt file format doesn't match input file format.");
        return kEffectRefused;
    }

    const double rate = format.samplesPerSec;
    const int align = format.blockAlign;
    const uint32_t start = FrameAt(rate, a);
    const uint32_t end = FrameAt(rate, b);
    const uint32_t length = in.GetLength();
    // The piece is appended to a copy that replaces the excerpt file once it is whole: an
    // interrupted append leaves the compilation as it was.
    CSafeOutput safe(target);
    CAudioFile out;
    bool opened = safe.IsValid();
    if (create)
    {
        out.SetFormatCode(targetCode);
        opened = opened && out.Open(safe.Path(), MODE_WAVE_WRITE) == 0;
    }
    else
        opened = opened && safe.CopyFromTarget() && out.Open(safe.Path(), MODE_WAVE_MODIFY) == 0;
    if (!opened)
    {
        in.Close();
        cb.Error(create ? "Error: Failed to create output file."
                        : "Error opening output file. Make sure it is not open\r\nor in use by "
                          "another application.");
        return kEffectOutputError;
    }
    int rc = kEffectDone;
    // An in point past the end of the file gives nothing, not a copy from its start.
    if (start < length)
    {
        in.Seek(start);
        std::vector<uint32_t> buf(kCopyFrames);
        for (uint64_t pos = start; pos < end; pos += kCopyFrames)
        {
            cb.ProgressOf(pos - start, end - start);
            if (cb.Cancelled())
            {
                rc = kEffectCancelled;
                break;
            }
            uint32_t got = ReadAligned(in, align, buf, kCopyFrames);
            if (got == 0) break;
            if (pos + got >= end) got = static_cast<uint32_t>(end - pos);
            if (WriteAligned(out, align, buf, got) != got)
            {
                cb.Error("Error: Failed to write output file.");
                rc = kEffectWriteError;
                break;
            }
        }
    }
    in.Close();
    const bool failedBefore = rc != kEffectDone;
    rc = FinishOutput(out, safe, rc);
    if (rc == kEffectWriteError && !failedBefore) cb.Error("Error: Failed to write output file.");
    return rc;
}

std::string CExcerptTool::Start(const EffectCallbacks& cb)
{
    if (excerptFile.empty()) return {};
    // Points that are no times, or an out point not after the in point, would append nothing
    // and still count as an excerpt.
    if (!std::isfinite(inPoint) || !std::isfinite(outPoint) || inPoint < 0 || outPoint <= inPoint)
    {
        cb.Error("Error: The out position must lie after the in position.");
        return "No action completed.";
    }
    // Appending the working file to itself would build the result from the file being replaced
    // (and "create new" would empty the source first).
    std::error_code ec;
    if (std::filesystem::equivalent(workingFile, excerptFile, ec) && !ec)
    {
        cb.Error("Error: The excerpt file must not be the working file.");
        return "No action completed.";
    }
    // A new excerpt file is made in the same temporary file as its first piece: the old file
    // stays whole until the new one replaces it.
    if (crossFade)
    {
        // The dialog unticks and disables "create new" while cross-fade is ticked.
        if (createNew) CreateExcerptFile(workingFile, excerptFile, cb);
        cb.Info("Function not yet supported.");
    }
    else
        Append(workingFile, workingFile, excerptFile, inPoint, outPoint, cb, createNew);
    ++count;
    createNew = false;
    char text[64];
    std::snprintf(text, sizeof text, "%d Excerpts performed.", count);
    return text;
}

int CExcerptTool::PreviewTransition(const EffectCallbacks& cb, const PlayFile& play)
{
    bool opened = false;
    double length = 0;
    {
        CAudioFile probe;
        opened = probe.Open(excerptFile, MODE_WAVE_READ) == 0;
        if (opened) length = probe.GetDuration();
        probe.Close();
    }
    if (!opened && !createNew)
    {
        cb.Error("Error: Can't open excerpt working file.");
        return kEffectInputError;
    }
    const double tail = length > kPreviewSeconds ? length - kPreviewSeconds : 0.0;

    CWorkFile preview(".wav");
    if (!preview.IsValid())
    {
        cb.Error("Error: Failed to create output file.");
        return kEffectOutputError;
    }
    if (createNew)
        Append(workingFile, workingFile, preview.Path(), inPoint, outPoint, cb);
    else
    {
        Append(workingFile, excerptFile, preview.Path(), tail, length, cb);
        const double b =
            inPoint + kPreviewSeconds <= outPoint ? inPoint + kPreviewSeconds : outPoint;
        Append(workingFile, workingFile, preview.Path(), inPoint, b, cb);
    }
    if (play) play(preview.Path());
    return kEffectDone;
}

void CExcerptTool::FineTune(int bar, int code)
{
    if (bar == kInBar)
    {
        if (code == kLineUp && inPoint + kFineStep < outPoint)
            inPoint += kFineStep;
        else if (code == kLineDown && inPoint > 0)
        {
            inPoint -= kFineStep;
            if (inPoint < 0) inPoint = 0;
        }
    }
    else if (bar == kOutBar)
    {
        if (code == kLineUp)
            outPoint += kFineStep;
        else if (code == kLineDown && inPoint + kFineStep < outPoint)
            outPoint -= kFineStep;
    }
}
