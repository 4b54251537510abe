#include "effects/PostEq.h"

#include "eq/EqualizerUnit.h"

#include <algorithm>
#include <cstdio>

namespace
{
constexpr const char* kSuffix = "_newEQ.wav";
constexpr uint8_t kSilence8 = 128;

// Blocks moved per file read and write: one read and one write call per 64 blocks instead
// of one each per block (1.5 s of 44.1 kHz audio, 256 KiB of 16-bit stereo).
constexpr uint32_t kBlocksPerChunk = 64;

// Runs the chain over block `index` of the chunk.
void RunBlock(CEqualizerUnit& unit, CFrameBlock& chunk, uint32_t index, uint32_t blockFrames)
{
    const size_t offset =
        static_cast<size_t>(index) * blockFrames * static_cast<size_t>(ChannelsOf(chunk.Layout()));
    switch (chunk.Layout())
    {
    case SampleLayout::Mono8:
        unit.ProcessMono8(chunk.Bytes() + offset);
        break;
    case SampleLayout::Stereo8:
        unit.ProcessStereo8(chunk.Bytes() + offset);
        break;
    case SampleLayout::Mono16:
        unit.ProcessMono16(chunk.Words() + offset);
        break;
    case SampleLayout::Stereo16:
        unit.ProcessStereo16(chunk.Words() + offset);
        break;
    case SampleLayout::None:
        break;
    }
}

// Fills frames [from, to) with silence.
void PadWithSilence(CFrameBlock& block, uint32_t from, uint32_t to)
{
    const uint32_t channels = static_cast<uint32_t>(ChannelsOf(block.Layout()));
    const size_t start = static_cast<size_t>(from) * channels;
    const size_t end = static_cast<size_t>(to) * channels;
    if (block.Layout() == SampleLayout::Mono8 || block.Layout() == SampleLayout::Stereo8)
        std::fill(block.Bytes() + start, block.Bytes() + end, kSilence8);
    else
        std::fill(block.Words() + start, block.Words() + end, int16_t{0});
}
} // namespace

std::string PostEqOutputName(const std::string& input)
{
    return DerivedOutputName(input, kSuffix);
}

int PostEqualize(CEqualizerUnit* unit, const std::string& input, const std::string& output,
                 bool overwrite, const EffectCallbacks& callbacks)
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
        out.SetFormat(MakeWaveFormat(format.channels, static_cast<int>(format.samplesPerSec),
                                     format.bitsPerSample));
        if (!target.IsValid() || out.Open(target.Path(), MODE_WAVE_WRITE) != 0)
        {
            in.Close();
            callbacks.Error(kPostEqOutputText);
            return kEffectOutputError;
        }
    }
    else
    {
        if (!target.IsValid() || !target.CopyFromTarget() ||
            in.Open(target.Path(), MODE_WAVE_MODIFY) != 0)
        {
            callbacks.Error(kPostEqReadWriteText);
            return kEffectOutputError;
        }
        in.Seek(0);
        writer = &in;
    }

    // The file is read and written in chunks of whole blocks; the chain still takes one
    // block at a time. The block that holds the end of the data (or the first block the file
    // could not fill) is padded with silence for the chain, but only the frames read are
    // written: the output is exactly as long as the input.
    const uint32_t chunkFrames = blockFrames * kBlocksPerChunk;
    CFrameBlock chunk(layout, chunkFrames);
    int result = kEffectDone;
    uint64_t position = 0;
    while (position < total)
    {
        // Ask for the rest of the data rounded up to whole blocks, at most one chunk. A
        // decoder may give less per call, so read until the chunk is full or nothing comes.
        const uint64_t rest = (total - position + blockFrames - 1) / blockFrames * blockFrames;
        const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(chunkFrames, rest));
        uint32_t got = 0;
        while (got < want)
        {
            const size_t offset =
                static_cast<size_t>(got) * static_cast<size_t>(ChannelsOf(layout));
            void* at = layout == SampleLayout::Mono8 || layout == SampleLayout::Stereo8
                           ? static_cast<void*>(chunk.Bytes() + offset)
                           : static_cast<void*>(chunk.Words() + offset);
            const uint32_t n = ReadLayoutFrames(in, layout, at, want - got);
            if (n == 0) break;
            got += n;
        }
        const bool last = got < want;
        uint32_t blocks = got / blockFrames;
        if (last)
        {
            PadWithSilence(chunk, got, (blocks + 1) * blockFrames);
            ++blocks;
        }
        // Progress and cancelling stay per block, as the dialogs expect.
        uint32_t done = 0;
        for (; done < blocks; ++done)
        {
            callbacks.Progress(
                ProgressPosition(position + static_cast<uint64_t>(done) * blockFrames, total));
            if (callbacks.Cancelled())
            {
                result = kEffectCancelled;
                break;
            }
            RunBlock(*unit, chunk, done, blockFrames);
        }
        if (result == kEffectCancelled) break;
        const uint32_t frames = got;
        if (overwrite) in.Seek(static_cast<uint32_t>(position));
        if (chunk.Write(*writer, frames) != frames)
        {
            result = kEffectWriteError;
            break;
        }
        if (last) break;
        position += frames;
    }

    if (!overwrite) in.Close();
    result = FinishOutput(*writer, target, result);
    if (result == kEffectWriteError) callbacks.Error(kPostEqWriteText);
    if (result == kEffectDone) callbacks.Progress(JobCallbacks::kProgressRange);
    return result;
}
