/*
 * Shared helpers for the file tools: a finished run is closed and then committed or discarded,
 * output names are derived from the input's, WAVE formats map to sample layouts, and reads and
 * writes go through the CAudioFile call whose item is one frame of that layout.
 */
#include "effects/EffectCommon.h"

int FinishOutput(CAudioFile& out, CSafeOutput& target, int rc)
{
    // Close runs on every outcome, before Commit or Discard touches the temporary file.
    const bool closed = out.Close();
    // For example, rc kEffectDone with a failed Close becomes kEffectWriteError, and the next line
    // then discards the file.
    if (rc == kEffectDone && (!closed || !target.Commit())) rc = kEffectWriteError;
    if (rc != kEffectDone) target.Discard();
    return rc;
}

std::string DerivedOutputName(const std::string& input, const std::string& suffix)
{
    const size_t slash = input.find_last_of('/');
    const size_t dot = input.find_last_of('.');
    // A dot before the last slash belongs to a folder: "a.b/song" with "_x.wav" gives
    // "a.b/song_x.wav", while "dir/song.wav" gives "dir/song_x.wav".
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? input.substr(0, dot) : input) + suffix;
}

SampleLayout LayoutOf(const WaveFormatBlock& format)
{
    const int channels = format.channels;
    const int bits = format.bitsPerSample;
    if (bits == 8 && channels == 1) return SampleLayout::Mono8;
    if (bits == 8 && channels == 2) return SampleLayout::Stereo8;
    if (bits == 16 && channels == 1) return SampleLayout::Mono16;
    if (bits == 16 && channels == 2) return SampleLayout::Stereo16;
    // Any other width or channel count, such as 24 bits or three channels, gives None, for which
    // the read and write helpers return 0.
    return SampleLayout::None;
}

uint32_t ReadLayoutFrames(CAudioFile& file, SampleLayout layout, void* buffer, uint32_t frames)
{
    // Stereo8 reads two bytes as one 16-bit word and Stereo16 reads two samples as one 32-bit
    // value, so the returned count is in frames.
    switch (layout)
    {
    case SampleLayout::Mono8:
        return file.ReadBytes(static_cast<uint8_t*>(buffer), frames);
    case SampleLayout::Stereo8:
        return file.ReadWords(static_cast<uint16_t*>(buffer), frames);
    case SampleLayout::Mono16:
        return file.ReadSamples16(static_cast<int16_t*>(buffer), frames);
    case SampleLayout::Stereo16:
        return file.ReadFrames32(static_cast<uint32_t*>(buffer), frames);
    default:
        return 0;
    }
}

uint32_t WriteLayoutFrames(CAudioFile& file, SampleLayout layout, const void* buffer,
                           uint32_t frames)
{
    if (frames == 0) return 0;
    switch (layout)
    {
    case SampleLayout::Mono8:
        return file.WriteBytes(static_cast<const uint8_t*>(buffer), frames);
    case SampleLayout::Stereo8:
        return file.WriteWords(static_cast<const uint16_t*>(buffer), frames);
    case SampleLayout::Mono16:
        return file.WriteSamples16(static_cast<const int16_t*>(buffer), frames);
    case SampleLayout::Stereo16:
        return file.WriteFrames32(static_cast<const uint32_t*>(buffer), frames);
    default:
        return 0;
    }
}

CFrameBlock::CFrameBlock(SampleLayout layout, uint32_t frames) : layout_(layout), capacity_(frames)
{
    // Only the vector of the layout's width is sized; the other stays empty.
    const size_t samples = static_cast<size_t>(frames) * static_cast<size_t>(ChannelsOf(layout));
    if (IsEightBit(layout))
        bytes_.resize(samples);
    else
        words_.resize(samples);
}

const char* ResultText(EffectResult code)
{
    switch (code)
    {
    case kEffectDone:
        return "done";
    case kEffectNoChange:
        return "nothing to change";
    case kEffectInputError:
        return "the input could not be opened or read";
    case kEffectRefused:
        return "this cannot be done to this input";
    case kEffectOutputError:
        return "the output could not be created";
    case kEffectWriteError:
        return "writing the output failed";
    case kEffectCancelled:
        return "cancelled";
    }
    // Reached only for a value outside the enumerators, since the switch has no default.
    return "unknown result";
}
