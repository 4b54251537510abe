#include "effects/ExcerptTool.h"

#include "convert/WorkFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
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

int CExcerptTool::CreateExcerptFile(const std::string& working, const std::string& target,
                                    const EffectCallbacks& cb)
{
    CAudioFile in;
    if (in.Open(working, MODE_WAVE_READ) != 0)
    {
        cb.Error("Error opening input file.");
        return kEffectInputError;
    }
    const int code = in.GetFormatCode();
    in.Close();
    if (code == kUnknownFormatCode)
    {
        cb.Error("Error: Unknown/Unsupported file format.");
        return kEffectRefused;
    }
    CSafeOutput safe(target);
    CAudioFile out;
    out.SetFormatCode(code);
    if (!safe.IsValid() || out.Open(safe.Path(), MODE_WAVE_WRITE) != 0) return kEffectOutputError;
    return FinishOutput(out, safe, kEffectDone);
}

int CExcerptTool::Append(const std::string& working, const std::string& source,
                         const std::string& target, double a, double b, const EffectCallbacks& cb)
{
    {
        CAudioFile probe;
        const bool readable = probe.Open(target, MODE_WAVE_READ) == 0;
        probe.Close();
        // Only a missing or empty file is made anew: anything else that will not open as
        // audio is somebody's data and is left alone (the open below then fails).
        std::error_code ec;
        const bool vacant =
            !std::filesystem::exists(target, ec) || std::filesystem::file_size(target, ec) == 0;
        if (!readable && vacant && CreateExcerptFile(working, target, cb) != kEffectDone)
        {
            cb.Error("Error: Failed to create output file.");
            return kEffectOutputError;
        }
    }

    CAudioFile probe;
    if (probe.Open(target, MODE_WAVE_READ) != 0)
    {
        cb.Error("Error opening output file. Make sure it is not open\r\nor in use by another "
                 "application.");
        return kEffectOutputError;
    }
    const int targetCode = probe.GetFormatCode();
    const WaveFormatBlock targetFormat = probe.GetFormat();
    probe.Close();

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
    if (!safe.IsValid() || !safe.CopyFromTarget() || out.Open(safe.Path(), MODE_WAVE_MODIFY) != 0)
    {
        in.Close();
        cb.Error("Error opening output file. Make sure it is not open\r\nor in use by another "
                 "application.");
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
    if (createNew) CreateExcerptFile(workingFile, excerptFile, cb);
    if (crossFade)
        cb.Info("Function not yet supported.");
    else
        Append(workingFile, workingFile, excerptFile, inPoint, outPoint, cb);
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
