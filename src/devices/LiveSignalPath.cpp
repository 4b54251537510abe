/*
 * Works inside the engine's sample callbacks. The record hook equalizes, phase-inverts and
 * clip-checks captured buffers, and the play processing hook equalizes and applies the difference
 * or mono mix. The record and play display hooks feed the scope, spectrum and level meters, and
 * displayEvent_ wakes PlotPending, which hands the results to the plot targets from the display
 * thread or a caller pumping by hand. Audio-side code never waits: it takes feeding_, plotting_ or
 * tailBusy_ through CTryFlag and skips that work when another thread holds the flag. Setters swap
 * pointers first and then wait for the flag to clear.
 */
#include "devices/LiveSignalPath.h"

#include "eq/EqualizerUnit.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <thread>

namespace
{
constexpr int kSilence8 = 128;

// memcpy lets a 16-bit sample sit at any byte address in the buffer.
int16_t Load16(const uint8_t* p)
{
    int16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void Store16(uint8_t* p, int16_t v)
{
    std::memcpy(p, &v, sizeof v);
}

// Takes a flag for the length of a scope; a second taker finds it set and backs off. The
// flag is taken in sequentially consistent order, so that a setter that swaps a pointer and
// then finds the flag clear knows every later taker reads the new pointer.
class CTryFlag
{
public:
    // owned_ is true only for the taker whose exchange found the flag false, and only that taker
    // clears it again.
    explicit CTryFlag(std::atomic<bool>& flag) : flag_(flag), owned_(!flag.exchange(true)) {}
    ~CTryFlag()
    {
        if (owned_) flag_.store(false);
    }
    CTryFlag(const CTryFlag&) = delete;
    CTryFlag& operator=(const CTryFlag&) = delete;
    bool Owned() const { return owned_; }

private:
    std::atomic<bool>& flag_;
    bool owned_;
};
// Waits until whoever holds the flag lets go of it. Holders never block, so this is short.
void WaitUntilClear(const std::atomic<bool>& flag)
{
    while (flag.load())
        std::this_thread::sleep_for(std::chrono::microseconds(100));
}
} // namespace

// Record-only flags are set only for a record path and play-only flags only for a play path, so
// one LiveOptions serves both directions.
LiveFlags LiveFlagsFor(const LiveOptions& options, bool forRecord)
{
    LiveFlags flags;
    flags.recordEq = forRecord && options.equalizeRecording;
    flags.leftPhaseInvert = forRecord && options.invertLeft;
    flags.lrPlay = !forRecord && options.lrDifference;
    flags.renderAsMono = !forRecord && options.mono;
    return flags;
}

CLiveSignalPath::CLiveSignalPath(ILiveSignalHost* host, ICommandSink* commands)
    : host_(host), commands_(commands)
{
}

CLiveSignalPath::~CLiveSignalPath()
{
    StopDisplayThread();
}

void CLiveSignalPath::SetMeters(ILevelMeterInput* left, ILevelMeterInput* right)
{
    // Both pointers are stored before the wait. Once feeding_ is seen clear, any feed that starts
    // afterwards loads the new meters.
    leftMeter_.store(left);
    rightMeter_.store(right);
    // A feed that took the flag before the swap may still hold the previous meters.
    WaitUntilClear(feeding_);
}

void CLiveSignalPath::SetPlotTargets(ISignalPlot* scope, ISignalPlot* spectrum)
{
    scopePlot_.store(scope);
    spectrumPlot_.store(spectrum);
    // Same pattern as SetMeters, against PlotPending's use of the plot pointers.
    WaitUntilClear(plotting_);
}

SampleCallback CLiveSignalPath::RecordHook()
{
    // The callback captures this, so it must not be called after this object is destroyed.
    return [this](uint8_t* b, uint32_t f, SampleLayout k) { OnRecordBuffer(b, f, k); };
}

SampleCallback CLiveSignalPath::PlayDisplayHook()
{
    return [this](uint8_t* b, uint32_t f, SampleLayout k) { OnPlayDisplayBuffer(b, f, k); };
}

SampleCallback CLiveSignalPath::PlayProcessingHook()
{
    return [this](uint8_t* b, uint32_t f, SampleLayout k) { OnPlayProcessBuffer(b, f, k); };
}

LiveFlags CLiveSignalPath::Flags() const
{
    // Without a host, every flag keeps its LiveFlags default.
    return host_ ? host_->GetLiveFlags() : LiveFlags{};
}

void CLiveSignalPath::EqualizerPass(uint8_t* buffer, uint32_t frames, SampleLayout kind)
{
    CEqualizerUnit* eq = eq_.load();
    const uint32_t frameBytes = BytesPerFrame(kind);
    // A/B: a bypassed unit is left out, and the audio passes as it came.
    if (!eq || eq->IsBypassed() || frameBytes == 0) return;
    // The block length is read from the unit on each call, so a changed block size takes effect at
    // the next buffer.
    const int blockLength = eq->GetBlockLength();
    if (blockLength <= 0) return;
    const auto block = static_cast<uint32_t>(blockLength);

    auto process = [eq, kind](uint8_t* p)
    {
        switch (kind)
        {
        case SampleLayout::Mono8:
            eq->ProcessMono8(p);
            break;
        case SampleLayout::Stereo8:
            eq->ProcessStereo8(p);
            break;
        case SampleLayout::Mono16:
            eq->ProcessMono16(reinterpret_cast<int16_t*>(p));
            break;
        case SampleLayout::Stereo16:
            eq->ProcessStereo16(reinterpret_cast<int16_t*>(p));
            break;
        default:
            break;
        }
    };
    uint32_t k = 0;
    // Whole blocks are processed in place. For example, 5000 frames in 1024-frame blocks leaves k
    // = 4096 and rest = 904.
    for (; k + block <= frames; k += block)
        process(buffer + static_cast<size_t>(k) * frameBytes);

    // Engine buffers are whole blocks; should one ever end in part of a block, that part is
    // processed in a silence-padded copy rather than letting the block routine run past the end.
    const uint32_t rest = frames - k;
    // A block longer than kMaxBlockFrames gets no padded copy, so its remaining frames pass
    // through unprocessed.
    if (rest == 0 || block > static_cast<uint32_t>(kMaxBlockFrames)) return;
    CTryFlag scratch(tailBusy_);
    // When another thread is using tail_, this call leaves its tail unprocessed rather than
    // waiting.
    if (!scratch.Owned()) return;
    uint8_t* tail = tail_.data();
    // Padding is the layout's silence, 128 for 8-bit and 0 for 16-bit, and only the rest frames
    // are copied back afterwards.
    std::memset(tail, IsEightBit(kind) ? kSilence8 : 0, static_cast<size_t>(block) * frameBytes);
    std::memcpy(tail, buffer + static_cast<size_t>(k) * frameBytes,
                static_cast<size_t>(rest) * frameBytes);
    process(tail);
    std::memcpy(buffer + static_cast<size_t>(k) * frameBytes, tail,
                static_cast<size_t>(rest) * frameBytes);
}

void CLiveSignalPath::FeedDisplays(const uint8_t* b, uint32_t frames, SampleLayout kind,
                                   Source source, const LiveFlags& flags)
{
    if (flags.scopeVisible)
    {
        // The scope takes at most kScopePoints frames from the start of the buffer.
        const uint32_t n = std::min<uint32_t>(frames, kScopePoints);
        for (uint32_t i = 0; i < n; ++i)
        {
            double v = 0.0;
            switch (kind)
            {
            case SampleLayout::Mono8:
                v = b[i] - 128;
                break;
            case SampleLayout::Stereo8:
                // Both 8-bit channels are summed about their midpoint. For example, bytes 200 and
                // 100 give 44.
                v = b[2 * i] + b[2 * i + 1] - 256;
                break;
            case SampleLayout::Mono16:
                v = Load16(b + 2 * i);
                break;
            case SampleLayout::Stereo16:
            {
                const int l = Load16(b + 4 * i), r = Load16(b + 4 * i + 2);
                // Record shows left minus half of right, and play shows the two halves summed.
                // With l=1000 and r=600, record gives 700 and play gives 800.
                v = source == Source::Record ? l - r / 2 : r / 2 + l / 2;
                break;
            }
            default:
                break;
            }
            scope_.SetValue(static_cast<int>(i), v);
        }
    }
    if (flags.spectrumVisible)
    {
        // Engine buffers hold at least 2048 frames; a shorter one is padded with zeros.
        const uint32_t n = std::min<uint32_t>(frames, kSpectrumPoints);
        // All kSpectrumPoints inputs are written every time, so positions past the buffer become
        // zero instead of keeping old values.
        for (uint32_t i = 0; i < kSpectrumPoints; ++i)
        {
            double v = 0.0;
            if (i < n)
            {
                switch (kind)
                {
                case SampleLayout::Mono8:
                    v = (b[i] - 128) * 128.0;
                    break;
                case SampleLayout::Stereo8:
                    // Stereo 8-bit uses only the left channel, scaled by 128 toward the 16-bit
                    // range.
                    v = (b[2 * i] - 128) * 128.0;
                    break;
                case SampleLayout::Mono16:
                    v = Load16(b + 2 * i);
                    break;
                case SampleLayout::Stereo16:
                {
                    // Half the right channel in whole sample steps, as the scope always took it.
                    const int halfRight = Load16(b + 4 * i + 2) / 2;
                    v = Load16(b + 4 * i) - halfRight;
                    break;
                }
                default:
                    break;
                }
            }
            spectrumIn_.SetValue(static_cast<int>(i), v);
        }
        analyzer_.Analyze(spectrumIn_, spectrumOut_, true);
    }
    // The display thread is woken only when a scope or spectrum was actually fed.
    if (flags.scopeVisible || flags.spectrumVisible) displayEvent_.Set();
}

void CLiveSignalPath::FeedMeters(const uint8_t* b, uint32_t frames, SampleLayout kind)
{
    ILevelMeterInput* left = leftMeter_.load();
    ILevelMeterInput* right = rightMeter_.load();
    switch (kind)
    {
    case SampleLayout::Mono8:
        // Meters see every kMeterStep8-th frame, and a mono layout feeds only the left meter.
        if (left)
            for (uint32_t i = 0; i < frames; i += kMeterStep8)
                left->FeedSample8(b[i]);
        break;
    case SampleLayout::Stereo8:
        for (uint32_t i = 0; i < frames; i += kMeterStep8)
        {
            if (left) left->FeedSample8(b[2 * i]);
            if (right) right->FeedSample8(b[2 * i + 1]);
        }
        break;
    case SampleLayout::Mono16:
        if (left)
            for (uint32_t i = 0; i < frames; i += kMeterStep8)
                left->FeedSample(Load16(b + 2 * i));
        break;
    case SampleLayout::Stereo16:
        // Stereo 16-bit is the only layout stepped by kMeterStepStereo16.
        for (uint32_t i = 0; i < frames; i += kMeterStepStereo16)
        {
            if (left) left->FeedSample(Load16(b + 4 * i));
            if (right) right->FeedSample(Load16(b + 4 * i + 2));
        }
        break;
    default:
        break;
    }
}

void CLiveSignalPath::OnRecordBuffer(uint8_t* buffer, uint32_t frames, SampleLayout kind)
{
    if (!buffer || BytesPerFrame(kind) == 0) return;
    const LiveFlags flags = Flags();
    // Equalization happens before the flag is taken, so a recording is equalized even when its
    // displays are skipped.
    if (flags.recordEq) EqualizerPass(buffer, frames, kind);

    // Only the feed that owns the flag stores the full scales, together with the displays it
    // fills.
    CTryFlag feeding(feeding_);
    if (feeding.Owned())
    {
        scopeFullScale_.store(IsEightBit(kind) ? kScopeFullScale8 : kScopeFullScale16,
                              std::memory_order_relaxed);
        spectrumFullScale_.store(kSpectrumFullScale, std::memory_order_relaxed);
    }
    // 8-bit left samples are mirrored about 128 before anything sees them.
    if (kind == SampleLayout::Stereo8 && flags.leftPhaseInvert)
        for (uint32_t i = 0; i < frames; ++i)
            buffer[2 * i] = static_cast<uint8_t>(256 - buffer[2 * i]);
    // Displays see the 8-bit buffer after its inversion but the 16-bit buffer before its
    // inversion, which only follows this call.
    if (feeding.Owned()) FeedDisplays(buffer, frames, kind, Source::Record, flags);
    // The meters and clip checks that follow see the inverted 16-bit left channel.
    if (kind == SampleLayout::Stereo16 && flags.leftPhaseInvert)
    {
        for (uint32_t i = 0; i < frames; ++i)
        {
            // -32768 has no positive twin; it becomes the loudest positive sample, not itself.
            const int l = Load16(buffer + 4 * i);
            Store16(buffer + 4 * i,
                    static_cast<int16_t>(std::min(-l, int{std::numeric_limits<int16_t>::max()})));
        }
    }
    if (feeding.Owned()) FeedMeters(buffer, frames, kind);
    // Clips are noted on every buffer, whether or not this call owned feeding_.
    NoteClips(buffer, frames, kind);
}

void CLiveSignalPath::NoteClips(const uint8_t* b, uint32_t frames, SampleLayout kind)
{
    // Every sample, not the meters' sparse picks: one sample at full scale is enough.
    const int channels = ChannelsOf(kind);
    ILevelMeterInput* meters[2] = {leftMeter_.load(), rightMeter_.load()};
    bool clipped[2] = {false, false};
    for (uint32_t i = 0; i < frames * static_cast<uint32_t>(channels); ++i)
    {
        bool full = false;
        if (IsEightBit(kind))
            full = b[i] == 0 || b[i] == 255;
        else
        {
            const int16_t v = Load16(b + 2 * i);
            full = v == std::numeric_limits<int16_t>::max() ||
                   v == std::numeric_limits<int16_t>::min();
        }
        // Samples are walked interleaved, and i modulo channels picks the channel. In stereo,
        // sample 7 belongs to the right channel.
        clipped[i % static_cast<uint32_t>(channels)] |= full;
    }
    for (int c = 0; c < channels; ++c)
        if (clipped[c] && meters[c]) meters[c]->NoteClip();
}

void CLiveSignalPath::OnPlayDisplayBuffer(uint8_t* buffer, uint32_t frames, SampleLayout kind)
{
    if (!buffer || BytesPerFrame(kind) == 0) return;
    CTryFlag feeding(feeding_);
    // When another feed holds the flag, the play displays and meters skip this buffer entirely.
    if (!feeding.Owned()) return;
    const LiveFlags flags = Flags();
    scopeFullScale_.store(IsEightBit(kind) ? kScopeFullScale8 : kScopeFullScale16,
                          std::memory_order_relaxed);
    spectrumFullScale_.store(kSpectrumFullScale, std::memory_order_relaxed);
    FeedDisplays(buffer, frames, kind, Source::Play, flags);
    FeedMeters(buffer, frames, kind);
}

void CLiveSignalPath::OnPlayProcessBuffer(uint8_t* buffer, uint32_t frames, SampleLayout kind)
{
    // While the host reports that the player is not playing, each refill posts kCmdEndOfPlay and
    // leaves the buffer untouched.
    if (!host_ || !host_->IsPlayerPlaying())
    {
        // Posted on every idle refill until the owner closes the player.
        if (commands_) commands_->PostCommand(kCmdEndOfPlay, 0);
        return;
    }
    host_->SetPosition(host_->GetPlayerPosition());
    if (!buffer || BytesPerFrame(kind) == 0) return;
    EqualizerPass(buffer, frames, kind);
    // Mono layouts stop after equalization, because both mixes need two channels.
    if (kind != SampleLayout::Stereo8 && kind != SampleLayout::Stereo16) return;

    const LiveFlags flags = Flags();
    if (kind == SampleLayout::Stereo8)
    {
        for (uint32_t i = 0; flags.lrPlay && i < frames; ++i)
        {
            const int l = buffer[2 * i] - 128, r = buffer[2 * i + 1] - 128;
            // Each channel is halved before subtracting so the result stays in range. With l=100
            // and r=-100 the result is 100, stored as 228.
            const auto d = static_cast<uint8_t>(l / 2 - r / 2 + 128);
            buffer[2 * i] = buffer[2 * i + 1] = d;
        }
        // With both flags set, the mono mix runs on the difference already written, so both
        // channels stay about equal to it.
        for (uint32_t i = 0; flags.renderAsMono && i < frames; ++i)
        {
            // The 8-bit mono mix halves the raw bytes. For example, 200 and 100 give 150.
            const auto m = static_cast<uint8_t>(buffer[2 * i] / 2 + buffer[2 * i + 1] / 2);
            buffer[2 * i] = buffer[2 * i + 1] = m;
        }
        return;
    }
    for (uint32_t i = 0; flags.lrPlay && i < frames; ++i)
    {
        const int l = Load16(buffer + 4 * i), r = Load16(buffer + 4 * i + 2);
        // Halving first avoids overflow: l=32767 and r=-32768 give 16383 + 16384 = 32767.
        const auto d = static_cast<int16_t>(l / 2 - r / 2);
        Store16(buffer + 4 * i, d);
        Store16(buffer + 4 * i + 2, d);
    }
    for (uint32_t i = 0; flags.renderAsMono && i < frames; ++i)
    {
        const int l = Load16(buffer + 4 * i), r = Load16(buffer + 4 * i + 2);
        const auto m = static_cast<int16_t>(l / 2 + r / 2);
        Store16(buffer + 4 * i, m);
        Store16(buffer + 4 * i + 2, m);
    }
}

bool CLiveSignalPath::PlotPending(int waitMs)
{
    // Returns false without plotting when nothing was fed within waitMs.
    if (!displayEvent_.Wait(waitMs)) return false;
    const int scopeScale = GetScopeFullScale();
    const int spectrumScale = GetSpectrumFullScale();
    // The feeds are plotted outside the flag on every signalled wake, before any check for another
    // plotter.
    scopeFeed_.Plot(scope_, kScopeOffset, kScopeColour, scopeScale);
    spectrumFeed_.Plot(spectrumOut_, kSpectrumOffset, kSpectrumColour, spectrumScale);
    // One plotter at a time: the display thread, or an owner pumping by hand.
    CTryFlag plotting(plotting_);
    // When another plotter holds the flag, the feeds were still drawn and true is returned.
    if (!plotting.Owned()) return true;
    if (ISignalPlot* scope = scopePlot_.load())
        scope->Plot(scope_, kScopeOffset, kScopeColour, scopeScale);
    if (ISignalPlot* spectrum = spectrumPlot_.load())
        spectrum->Plot(spectrumOut_, kSpectrumOffset, kSpectrumColour, spectrumScale);
    return true;
}

void CLiveSignalPath::StartDisplayThread()
{
    // Without a host no thread starts, and a start while one is already running does nothing.
    if (!host_ || displayThread_.IsRunning()) return;
    displayThread_.Start(
        [this](const CWorkerThread::CRun& run)
        {
            // Each pass waits at most kDisplayWaitMs, so a stop request is seen within about that
            // time plus one plot.
            while (!run.StopRequested())
                PlotPending(kDisplayWaitMs);
        });
}

void CLiveSignalPath::StopDisplayThread()
{
    // The destructor calls this as well, so the thread cannot outlive the members it plots from.
    displayThread_.Stop();
}
