#pragma once
#include "convert/FirFilter.h"
#include "dsp/RealFft.h"

#include <vector>

// Changes a stream's rate by L/M: inserts L - 1 zeros after every input sample, low-pass
// filters with a CFirFilter of 100 * L + 1 taps and keeps every M-th sample, in blocks of
// the filter's block length. The decimation phase and the filter history run on across
// calls, so a stream can be fed block by block. Processing allocates nothing. One thread
// at a time.
//
// The arithmetic is that of the filter's overlap-add blocks, but only the kept samples are
// computed, and only from the non-zero inputs (polyphase form; pure interpolation by fast
// convolution of each phase): the same values to rounding at a fraction of the work.
class CResampler
{
public:
    static constexpr int kTapsPerFactor = 100;
    static constexpr int kOutputSpare = 128;

    // L or M below 1 become 1. cutoff in cycles per sample at the input rate, typically 0.45.
    CResampler(int interpolation, int decimation, double cutoff);
    CResampler(const CResampler&) = delete;
    CResampler& operator=(const CResampler&) = delete;

    // B: the number of input samples to pass per Process call.
    int GetBlockLength() const { return blockLength_; }
    int GetInterpolation() const { return l_; }
    int GetDecimation() const { return m_; }
    const CFirFilter& GetFilter() const { return filter_; }

    // Feeds n input samples (B, or fewer on the final call of a stream; more than B are
    // not taken) and returns the number of output samples now at the start of GetOutput().
    // Only complete filter blocks produce output: interpolated samples of a block that is
    // not complete when the call ends are dropped, and a shorter call ends the stream's
    // history (a later call starts from silence, keeping the decimation phase).
    int Process(const double* values, int n);
    const double* GetOutput() const { return output_.data(); }
    // Output samples one call can give at most.
    int GetOutputRoom() const { return outputRoom_; }

private:
    int InterpolateByTransform(int span, int inputs);

    int l_;
    int m_;
    CFirFilter filter_;
    int blockLength_ = 0;
    int countdown_ = 0;
    int historyLength_ = 0; // inputs kept from earlier calls
    int phaseLength_ = 0;
    std::vector<double> phases_;  // per phase r: taps h[r + tL], reversed, zero-led
    std::vector<double> history_; // historyLength_ older inputs, then this call's
    std::vector<double> output_;
    int outputRoom_ = 0;

    // Pure interpolation (M = 1) filters each call's inputs by fast convolution, one
    // inverse transform per phase.
    bool byTransform_ = false;
    int transformSize_ = 0;
    CRealFft<double> forward_;      // the inputs' spectrum stays in its bins
    CRealFft<double> inverse_;      // one phase's product at a time
    std::vector<double> phaseBins_; // per phase: its spectrum / F, bins 0..F/2 as (re, im)
};

// The factors for converting rate `in` to rate `out`: the first pair i, j (1..19 each, i
// the outer loop) with (in * i) / j == out in integer division. False when none exists or
// a rate is not positive.
bool FindResampleFactors(int in, int out, int& interpolation, int& decimation);
