#pragma once
#include "core/AutoResetEvent.h"
#include "core/CommandIds.h"
#include "core/CommandSink.h"
#include "core/WorkerThread.h"
#include "devices/SampleCallback.h"
#include "display/FftAnalyzer.h"
#include "display/LevelMeterModel.h"
#include "display/PlotFeed.h"
#include "display/SignalPlot.h"
#include "display/SignalVector.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>

class CEqualizerUnit;

// The main window's check boxes that steer the live path.
struct LiveFlags
{
    bool recordEq = false;
    bool leftPhaseInvert = false;
    bool lrPlay = false;
    bool renderAsMono = false;
    bool scopeVisible = false;
    bool spectrumVisible = false;
};

// The live options of a run without windows (a command, a headless controller). As with the
// main window's check boxes, the recording options act on a recording only and the playing
// options on playback only.
struct LiveOptions
{
    bool equalizeRecording = false;
    bool invertLeft = false;
    bool lrDifference = false;
    bool mono = false;
};
LiveFlags LiveFlagsFor(const LiveOptions& options, bool forRecord);

// What the live path needs from the main window (the controller implements it).
class ILiveSignalHost
{
public:
    virtual ~ILiveSignalHost() = default;
    // Audio worker threads, read once per buffer; never blocks.
    virtual LiveFlags GetLiveFlags() const = 0;
    // Player's worker with the player's lock held; never blocks and never calls into the
    // player other than its state and position. True while the player holds its file:
    // playing, draining, or paused (a seek while paused refills the queue, and that refill is
    // no end of play).
    virtual bool IsPlayerPlaying() const = 0;
    virtual int GetPlayerPosition() const = 0;
    // Player's worker; never blocks: the transport display picks it up.
    virtual void SetPosition(int seconds) = 0;
};

// The per-buffer hooks between the audio engines and the rest of the program, and the display
// thread. The record hook equalizes (when asked), inverts the left channel (when asked) and
// feeds the displays and meters; the play display hook feeds the displays and meters with the
// samples now sounding; the play processing hook reports position and end of play, equalizes
// and applies the L-R and mono effects. The display thread plots whenever new data came.
//
// Hooks run on one engine worker at a time and allocate nothing. The display thread publishes
// every plot in ScopeFeed() and SpectrumFeed(), which live as long as the path: windows pull
// from those on their own timers. The meters the path feeds and further plot targets are set
// from the owner's thread at any time; a setter returns once a feed or plot that may still use
// the previous objects has ended, so those may be destroyed right after it.
class CLiveSignalPath
{
public:
    static constexpr int kScopePoints = 1024;
    static constexpr int kSpectrumPoints = 512;
    static constexpr int kSpectrumBins = 256;
    static constexpr double kVectorScale = 16384.0;
    static constexpr int kScopeFullScale8 = 83;
    static constexpr int kScopeFullScale16 = 18000;
    static constexpr int kSpectrumFullScale = 2500;
    static constexpr int kCmdEndOfPlay = cmd::kEndOfPlay;
    static constexpr Rgb kScopeColour = MakeRgb(16, 200, 200); // 13158416
    static constexpr Rgb kSpectrumColour = MakeRgb(255, 0, 0); // 255
    static constexpr double kScopeOffset = 0.0;
    static constexpr double kSpectrumOffset = -0.98;
    static constexpr int kDisplayWaitMs = 50;
    static constexpr int kMeterStep8 = 4; // every 4th frame, except...
    static constexpr int kMeterStepStereo16 = 8;
    static constexpr int kMaxBlockFrames = 1024; // scratch for a buffer's partial last block

    // host and commands may be null (no flags set, nothing posted); they must outlive the path.
    CLiveSignalPath(ILiveSignalHost* host, ICommandSink* commands);
    ~CLiveSignalPath();
    CLiveSignalPath(const CLiveSignalPath&) = delete;
    CLiveSignalPath& operator=(const CLiveSignalPath&) = delete;

    // Owner's thread, any time (the unit lives as long as the path).
    void SetEqualizerUnit(CEqualizerUnit* unit) { eq_.store(unit); }
    // Owner's thread, any time; may wait for a feed in progress (a fraction of a millisecond).
    void SetMeters(ILevelMeterInput* left, ILevelMeterInput* right);
    // Owner's thread, any time; may wait for a plot in progress. Never call it from a plot.
    void SetPlotTargets(ISignalPlot* scope, ISignalPlot* spectrum);

    // The hooks for the engines.
    SampleCallback RecordHook();
    SampleCallback PlayDisplayHook();
    SampleCallback PlayProcessingHook();

    // The hooks themselves (engine worker threads).
    void OnRecordBuffer(uint8_t* buffer, uint32_t frames, SampleLayout kind);
    void OnPlayDisplayBuffer(uint8_t* buffer, uint32_t frames, SampleLayout kind);
    void OnPlayProcessBuffer(uint8_t* buffer, uint32_t frames, SampleLayout kind);

    // Owner's thread. Start does nothing without a host or while running; Stop returns once
    // the thread has ended (within one wait).
    void StartDisplayThread();
    void StopDisplayThread();
    bool IsDisplayThreadRunning() const { return displayThread_.IsRunning(); }
    // One pass of the display thread: waits up to waitMs for new data and plots it. True when
    // something was plotted. For the display thread and for runs that pump by hand.
    bool PlotPending(int waitMs);

    CSignalVector& ScopeVector() { return scope_; }
    CSignalVector& SpectrumInput() { return spectrumIn_; }
    CSignalVector& SpectrumOutput() { return spectrumOut_; }
    // The latest plots, for windows to pull.
    const CPlotFeed& ScopeFeed() const { return scopeFeed_; }
    const CPlotFeed& SpectrumFeed() const { return spectrumFeed_; }
    int GetScopeFullScale() const { return scopeFullScale_.load(std::memory_order_relaxed); }
    int GetSpectrumFullScale() const { return spectrumFullScale_.load(std::memory_order_relaxed); }

private:
    enum class Source
    {
        Record,
        Play
    };
    void FeedDisplays(const uint8_t* buffer, uint32_t frames, SampleLayout kind, Source source,
                      const LiveFlags& flags);
    void FeedMeters(const uint8_t* buffer, uint32_t frames, SampleLayout kind);
    // Latches the meters' clip lamps for input at full scale.
    void NoteClips(const uint8_t* buffer, uint32_t frames, SampleLayout kind);
    void EqualizerPass(uint8_t* buffer, uint32_t frames, SampleLayout kind);
    LiveFlags Flags() const;

    ILiveSignalHost* host_;
    ICommandSink* commands_;
    std::atomic<CEqualizerUnit*> eq_{nullptr};
    std::atomic<ILevelMeterInput*> leftMeter_{nullptr};
    std::atomic<ILevelMeterInput*> rightMeter_{nullptr};
    std::atomic<ISignalPlot*> scopePlot_{nullptr};
    std::atomic<ISignalPlot*> spectrumPlot_{nullptr};

    CSignalVector scope_{kScopePoints, kVectorScale, 0.0};
    CSignalVector spectrumIn_{kSpectrumPoints, kVectorScale, 0.0};
    CSignalVector spectrumOut_{kSpectrumBins, kVectorScale, 0.0};
    std::atomic<int> scopeFullScale_{kScopeFullScale16};
    std::atomic<int> spectrumFullScale_{kSpectrumFullScale};
    CSpectrumAnalyzer analyzer_;
    // Set while a hook feeds the vectors, analyzer and meters, whose state belongs to one
    // feeder at a time; a second engine arriving meanwhile skips its display feed.
    std::atomic<bool> feeding_{false};
    // Set while the display thread plots into the targets.
    std::atomic<bool> plotting_{false};
    CPlotFeed scopeFeed_{kScopePoints};
    CPlotFeed spectrumFeed_{kSpectrumBins};
    alignas(
        int16_t) std::array<uint8_t, size_t{kMaxBlockFrames} * 4> tail_{}; // handed out as int16_t*
    std::atomic<bool> tailBusy_{false};

    CAutoResetEvent displayEvent_;
    CWorkerThread displayThread_;
};
