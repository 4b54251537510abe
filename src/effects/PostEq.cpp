#include "effects/PostEq.h"

#include "eq/EqualizerUnit.h"

#include <algorithm>
#include <cstdio>

namespace
{
constexpr const char* kSuffix = "_newEQ.wav";
constexpr uint8_t kSilence8 = 128;

void RunBlock(CEqualizerUnit& unit, CFrameBlock& block)
{
    switch (block.Layout())
    {
    case SampleLayout::Mono8: unit.ProcessMono8(block.Bytes()); break;
    case SampleLayout::Stereo8: unit.ProcessStereo8(block.Bytes()); break;
    case SampleLayout::Mono16: unit.ProcessMono16(block.Words()); break;
    case SampleLayout::Stereo16: unit.ProcessStereo16(block.Words()); break;
    case SampleLayout::None: break;
    }
}

// Fills frames [from, capacity) with silence.
void PadWithSilence(CFrameBlock& block, uint32_t from)
{
    const uint32_t channels = static_cast<uint32_t>(ChannelsOf(block.Layout()));
    const size_t start = static_cast<size_t>(from) * channels;
    const size_t end = static_cast<size_t>(block.Capacity()) * channels;
    if (block.Layout() == SampleLayout::Mono8 || block.Layout() == SampleLayout::Stereo8)
        std::fill(block.Bytes() + start, block.Bytes() + end, kSilence8);
    else
        std::fill(block.Words() + start, block.Words() + end, int16_t{0});
}
} // namespace

std::string PostEqOutputName(const std::string& input) { return DerivedOutputName(input, kSuffix); }

int PostEqualize(CEqualizerUnit* unit, const std::string& input, const std::string& output, bool overwrite,
                 const EffectCallbacks& callbacks)
{
    if (unit == nullptr)
    {
        callbacks.Error(kPostEqNoUnitText);
        return kEffectRefused;
    }
    unit->ResetFilterHistory();

    CAudioFile in;
    if (in.Open(input, MODE_WAVE_READ) != 0)
    {
        callbacks.Error(kPostEqInputText);
        return kEffectInputError;
    }
    if (overwrite && in.GetMode() == MODE_MP3_READ)
    {
        in.Close();
        callbacks.Error(kPostEqMp3InPlaceText);
        return kEffectRefused;
    }
    const uint32_t total = in.GetLength();
    const WaveFormatBlock format = in.GetFormat();
    const SampleLayout layout = LayoutOf(format);
    // Checked before any output exists: a format the chain cannot take would otherwise
    // leave an empty file that looks like a finished run.
    if (layout == SampleLayout::None)
    {
        in.Close();
        callbacks.Error(kPostEqFormatText);
        return kEffectRefused;
    }
    const uint32_t blockFrames = static_cast<uint32_t>(unit->GetBlockLength());
    unit->SetSampleRate(static_cast<int>(format.samplesPerSec));

    // Written beside the final file and renamed over it when complete; with overwrite the
    // run starts from a copy of the input, so the original is never left half processed.
    if (overwrite) in.Close();
    CSafeOutput target(overwrite ? input : output);
    CAudioFile out;
    CAudioFile* writer = &out;
    if (!overwrite)
    {
        out.SetFormat(MakeWaveFormat(format.channels, static_cast<int>(format.samplesPerSec), format.bitsPerSample));
        if (!target.IsValid() || out.Open(target.Path(), MODE_WAVE_WRITE) != 0)
        {
            in.Close();
            callbacks.Error(kPostEqOutputText);
            return kEffectOutputError;
        }
    }
    else
    {
        if (!target.IsValid() || !target.CopyFromTarget() || in.Open(target.Path(), MODE_WAVE_MODIFY) != 0)
        {
            callbacks.Error(kPostEqReadWriteText);
            return kEffectOutputError;
        }
        in.Seek(0);
        writer = &in;
    }

    CFrameBlock block(layout, blockFrames);
    int result = kEffectDone;
    uint64_t position = 0;
    while (position < total)
    {
        callbacks.Progress(static_cast<int>(position * 100 / total));
        if (callbacks.Cancelled())
        {
            result = kEffectCancelled;
            break;
        }
        const uint32_t got = block.Read(in, blockFrames);
        if (got < blockFrames) PadWithSilence(block, got);
        RunBlock(*unit, block);
        if (overwrite) in.Seek(static_cast<uint32_t>(position));
        if (block.Write(*writer, blockFrames) != blockFrames)
        {
            result = kEffectWriteError;
            break;
        }
        if (got < blockFrames) break;
        position += blockFrames;
    }

    if (!overwrite) in.Close();
    result = FinishOutput(*writer, target, result);
    if (result == kEffectWriteError) callbacks.Error(kPostEqWriteText);
    if (result == kEffectDone) callbacks.Progress(100);
    return result;
}
