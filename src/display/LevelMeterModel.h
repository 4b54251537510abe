#pragma once
#include <atomic>
#include <cstdint>

// What the live signal path feeds a level meter with.
class ILevelMeterInput
{
public:
    virtual ~ILevelMeterInput() = default;
    // Audio feeding thread; never blocks.
    virtual void FeedSample(int16_t s) = 0;
    // Audio feeding thread; never blocks. 128 is silence.
    virtual void FeedSample8(uint8_t x) = 0;
    // Audio feeding thread; never blocks: an input sample reached full scale.
    virtual void NoteClip() {}
};

// The measurement and needle ballistics of one analogue level meter, without the window.
// One thread feeds samples, one refresh thread ticks every 50 ms and the owner may change the
// block length or clear the target from its own thread; the words they share are atomics.
class CLevelMeterModel : public ILevelMeterInput
{
public:
    static constexpr int kDefaultBlockLength = 512;
    static constexpr int kReferenceLevel = 18022; // sample magnitude read as 0 dB
    static constexpr double kFloorDb = -50.0;     // quieter blocks leave the needle at rest
    static constexpr int kIdleTicksBeforeFall = 10;
    static constexpr double kFallKeep = 0.5;  // fraction of the distance kept per falling tick
    static constexpr double kRiseStep = 0.35; // fraction of the distance covered per rising tick
    static constexpr int k8BitGain = 220;
    static constexpr int kTickMs = 50;
    static constexpr int kFirstTickDelayMs = 500;

    // Face geometry: a 210 × 115 picture, the pivot 105 pixels below its bottom edge.
    static constexpr int kFaceWidth = 210;
    static constexpr int kFaceHeight = 115;
    static constexpr int kInnerRadius = 105;
    static constexpr int kOuterRadius = 178;
    static constexpr double kAngleAtZero = 2.007;
    static constexpr double kAngleAtFull = 1.134;

    void FeedSample(int16_t s) override;
    // (x − 128) × 220, so that an 8-bit peak reads like a 16-bit one.
    void FeedSample8(uint8_t x) override;

    // Starts a new block of n samples from the next sample on (count and DC estimate reset,
    // target cleared); the running sum and peak carry over. n below 1 is ignored. Any thread.
    void SetBlockLength(int n);
    int GetBlockLength() const;
    // Any thread.
    void ClearTarget() { target_.store(0, std::memory_order_relaxed); }

    // The clip lamp: lit by a sample at full scale, it stays lit until the user clears it.
    void NoteClip() override { clipped_.store(true, std::memory_order_relaxed); }
    void ClearClip() { clipped_.store(false, std::memory_order_relaxed); }
    bool IsClipped() const { return clipped_.load(std::memory_order_relaxed); }
    // The lamp as last drawn (the refresh thread's Tick counts it drawn).
    bool IsClipDrawn() const { return clipDrawn_.load(std::memory_order_relaxed); }

    // One needle tick (refresh thread): counts an idle tick, drops the target after more than
    // kIdleTicksBeforeFall of them, moves the position. True when the needle or the clip lamp
    // must be redrawn; the new position and lamp then count as drawn.
    bool Tick();

    int GetTarget() const { return target_.load(std::memory_order_relaxed); }
    int GetPosition() const { return position_.load(std::memory_order_relaxed); }
    int GetDrawnPosition() const { return drawn_.load(std::memory_order_relaxed); }
    int GetIdleTicks() const { return idleTicks_.load(std::memory_order_relaxed); }

    // Needle position (percent of the scale) for a block peak; 0 below kFloorDb.
    static int TargetForPeak(double peak);
    // Needle position (percent, unrounded) for a level in dB re kReferenceLevel; the face's
    // printed scale is laid out with it.
    static double ScalePosition(double db);
    // Block length the owner sets for a sample rate: 64, 128, 256 or 512.
    static int BlockLengthForRate(int sampleRate);

    struct Line
    {
        int x0, y0, x1, y1;
    };
    // The needle from the face's bottom edge outwards, in client pixels.
    static Line NeedleLine(int position);

private:
    // Feeding thread only.
    int blockLength_ = kDefaultBlockLength;
    int blockCount_ = 0;
    int64_t runningSum_ = 0; // wide, so that long blocks of loud samples cannot overflow it
    int dcEstimate_ = 0;
    double blockPeak_ = 0.0;

    std::atomic<int> pendingBlockLength_{0};
    std::atomic<int> target_{0};
    std::atomic<int> idleTicks_{0};
    std::atomic<int> position_{0};
    std::atomic<int> drawn_{0};
    std::atomic<bool> clipped_{false};
    std::atomic<bool> clipDrawn_{false};
};
