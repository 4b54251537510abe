#include "effects/ReverseEffect.h"

#include "convert/FileConverter.h"
#include "convert/WorkFile.h"

#include <algorithm>
#include <filesystem>

namespace
{
constexpr int kWorkQuality = 5;

template <typename T> void ReverseFrames(T* samples, uint32_t frames, int channels)
{
    // Whole frames change places; the channels inside a frame stay in order.
    for (uint32_t k = 0; k < frames / 2; ++k)
        for (int c = 0; c < channels; ++c)
            std::swap(samples[k * channels + c], samples[(frames - 1 - k) * channels + c]);
}
} // namespace

int CReverseEffect::ReverseInto(const std::string& source, const std::string& outName,
                                const EffectCallbacks& cb)
{
    CAudioFile in;
    if (in.Open(source, MODE_WAVE_READ) != 0)
    {
        cb.Error("Unable to open input or temporary file.");
        return kEffectInputError;
    }
    const WaveFormatBlock format = in.GetFormat();
    const SampleLayout layout = LayoutOf(format);
    const uint32_t length = in.GetLength();
    CSafeOutput target(outName);
    CAudioFile out;
    out.SetFormat(format);
    if (!target.IsValid() || out.Open(target.Path(), MODE_WAVE_WRITE) != 0)
    {
        in.Close();
        cb.Error("Unable to open output file.");
        return kEffectOutputError;
    }

    int rc = kEffectDone;
    if (layout != SampleLayout::None)
    {
        CFrameBlock block(layout, kBlockFrames);
        const int channels = ChannelsOf(layout);
        // Every frame is written once: blocks from the end backwards, the last one (the
        // file's first frames) as short as what is left.
        for (uint32_t done = 0; done < length;)
        {
            cb.Progress(ProgressPosition(done, length));
            if (cb.Cancelled())
            {
                rc = kEffectCancelled;
                break;
            }
            const uint32_t want = std::min(kBlockFrames, length - done);
            in.Seek(length - done - want);
            const uint32_t got = block.Read(in, want);
            if (got != want)
            {
                rc = kEffectInputError;
                cb.Error("Unable to read input file.");
                break;
            }
            if (layout == SampleLayout::Mono8 || layout == SampleLayout::Stereo8)
                ReverseFrames(block.Bytes(), got, channels);
            else
                ReverseFrames(block.Words(), got, channels);
            if (block.Write(out, got) != got)
            {
                rc = kEffectWriteError;
                cb.Error("Unable to write output file.");
                break;
            }
            done += got;
        }
    }
    in.Close();
    const bool failedBefore = rc != kEffectDone;
    rc = FinishOutput(out, target, rc);
    if (rc == kEffectWriteError && !failedBefore) cb.Error("Unable to write output file.");
    return rc;
}

int CReverseEffect::Run(const EffectCallbacks& cb)
{
    CAudioFile probe;
    if (probe.Open(input, MODE_WAVE_READ) != 0)
    {
        cb.Error("Unable to open input file.");
        return kEffectInputError;
    }
    const int mode = probe.GetMode();
    const WaveFormatBlock format = probe.GetFormat();
    probe.Close();
    // Other layouts would give an empty file that looks like a result.
    if (LayoutOf(format) == SampleLayout::None)
    {
        cb.Error(
            "Unsupported audio format: only 8- or 16-bit mono or stereo files can be processed.");
        return kEffectRefused;
    }
    const std::string outName = output.empty() ? DerivedOutputName(input, kOutputSuffix) : output;

    if (mode == MODE_WAVE_READ) return ReverseInto(input, outName, cb);

    // Compressed input is decoded first: stepping backwards through it block by block would
    // decode the stream over and over.
    CWorkFile work(".wav");
    CFileConverter convert;
    // The decoding is the first stage of the job: its progress, no messages of its own.
    JobCallbacks decode;
    decode.progress = cb.progress;
    decode.cancel = cb.cancel;
    convert.inputName = input;
    convert.outputName = work.Path();
    convert.outputFormat =
        CAudioFormat(CAudioFormat::ENCODE_WAVE, format.channels, format.bitsPerSample,
                     format.blockAlign, static_cast<int>(format.samplesPerSec), kWorkQuality, 0);
    const int converted = work.IsValid() ? convert.Convert(decode) : CONVERT_CANT_OPEN_OUTPUT;
    if (converted == CONVERT_CANCELLED) return kEffectCancelled;
    if (converted != CONVERT_OK)
    {
        cb.Error("Failed to create temporary WAV workfile.");
        return kEffectInputError;
    }
    return ReverseInto(work.Path(), outName, cb);
}
