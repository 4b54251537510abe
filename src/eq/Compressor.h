#pragma once
#include <atomic>
#include <mutex>
#include <vector>

// One channel's look-ahead level control: keeps the peak envelope between a floor and a
// ceiling with a smoothly moving gain, boosting quiet passages up to a maximum gain and
// pulling loud ones down. The audio comes out one block late, so that the gain can start
// to fall before a peak reaches the output.
//
// Process and the per-block setters run on the thread of the processing chain; SetMaxGain
// also runs on the user-interface thread. The setters and Process wait at most 100 ms for
// the compressor's lock and skip their work when they do not get it.
class CCompressor
{
public:
    // The factor that brings the envelope to 0.364 of its value after 441 samples.
    static constexpr double kEnvelopeDecay = 0.997711010563;
    // Attack and release are the samples over which a distance shrinks to this fraction.
    static constexpr double kTimeConstantBase = 0.364;

    CCompressor();
    CCompressor(const CCompressor&) = delete;
    CCompressor& operator=(const CCompressor&) = delete;

    void SetAttackTime(double seconds);
    void SetReleaseTime(double seconds);
    void SetMaxGain(double gain);
    void SetUpperThreshold(double amplitude);
    void SetLowerThreshold(double amplitude);
    // Resets the gain and silences the delay line. Takes no lock: call before blocks flow.
    void SetSampleRate(int rate);
    // Allocates the delay line for blocks of n samples and resets the gain.
    void SetBlockSize(int n);
    // Silences the delay line; gain and envelope stay. Takes no lock.
    void ClearDelay();
    // Processes one block of the set size in place. Allocates nothing.
    void Process(double* block);

    double GetGain() const { return gain_; }
    // The maximum gain last set; never waits (a block may hold the lock for a while).
    double GetMaxGain() const;
    int GetBlockSize() const { return blockLength_; }
    int GetAttackSamples() const { return attackSamples_; }
    int GetReleaseSamples() const { return releaseSamples_; }

private:
    int SamplesFor(double seconds) const;

    double gain_ = 1.0;
    double maxGain_ = 10.0;
    std::atomic<double> maxGainShown_{10.0}; // maxGain_ for readers without the lock
    std::vector<double> delay_;              // previous block, current block, slack
    int blockLength_ = 0;
    int sampleRate_ = 44100;
    int attackSamples_ = 882;
    int releaseSamples_ = 4410;
    double upper_ = 1.0;
    double lower_ = 0.707107;
    double envelope_ = 0.0;
    mutable std::timed_mutex lock_;
};
