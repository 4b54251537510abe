#pragma once
#include "dsp/RealFft.h"

#include <vector>

// A short-time Fourier transform phase vocoder that changes the pitch of one or two channels
// by a ratio and their length by a stretch factor, each without the other. The program keeps
// one process-wide instance for the pitch and tempo tools, which start it afresh for each file.
//
// Each frame's spectrum is cut into the regions of its peaks (one partial each); a region
// moves as a whole to where its partial's shifted frequency falls and is turned by one phase
// that runs on at the shifted frequency over the synthesis step. Moving whole regions keeps
// the shape of each partial's spectral lobe and the phase relations between its bins
// (vertical coherence), so partials keep their level and stay centred in the frame. Frames are
// taken from the input every synthesis step / stretch samples and laid down every synthesis
// step, so a tempo change needs no resampling and no shift at all.
//
// Stereo: the peaks, their frequencies and every region's turn come from both channels
// together (the turn from their sum) and are applied to both, so the channels keep the phase
// relation they had and the image and the mono sum survive.
//
// Attacks: a frame in which most of the spectrum rises at once is a transient; while it lies
// in the frame's first half, regions keep their analysis phases (with a pitch shift, also their
// move), so the attack is rebuilt where it was instead of being spread over the frame.
class CPitchShifter
{
public:
    static constexpr int kMaxFrame = 8192;
    static constexpr int kMaxChannels = 2;

    CPitchShifter();
    CPitchShifter(const CPitchShifter&) = delete;
    CPitchShifter& operator=(const CPitchShifter&) = delete;

    // The process-wide instance of the file tools. User-interface thread or one job at a time.
    static CPitchShifter& Shared();

    // Samples between an input sample going in and its shifted counterpart coming out of Shift.
    static int Lag(int frameSize) { return frameSize; }

    // Starts a stream afresh: channels 1..2, ratio new/old pitch, stretch output length over
    // input length (0.25..4), frameSize a power of two in 4..8192, oversampling (frames per
    // frame length at the output) in 1..frameSize, sampleRate in Hz. The output lines up with
    // the input: output sample t stands for input sample t / stretch. False when an argument
    // is out of range; the stream then gives nothing.
    bool Start(int channels, float ratio, double stretch, int frameSize, int oversampling,
               float sampleRate);
    // Takes count samples of each channel (null: silence).
    void Push(const float* const* in, long count);
    // Output samples ready per channel.
    long Available() const
    {
        return aligned_ ? gated_ - outStart_ - static_cast<long>(outRead_)
                        : static_cast<long>(outQueue_[0].size() - outRead_);
    }
    // Moves up to max ready samples per channel to out; returns how many.
    long Pull(float* const* out, long max);

    // One channel in place, stretch 1: consumes count samples of in and writes count samples
    // to out (the two may be one buffer), Lag() samples late. Starts afresh when the frame size
    // or the oversampling changes. Arguments out of range give silence.
    void Shift(float ratio, long count, int frameSize, int oversampling, float sampleRate,
               const float* in, float* out);

private:
    bool Begin(int channels, float ratio, double stretch, int frameSize, int oversampling,
               float sampleRate, bool aligned);
    void ProcessFrame(long start);
    void Gate();
    // A peak's frequency in bins over about a quarter frame; lastStep: over the last step.
    double PeakFrequency(int bin, long start, double& lastStep) const;

    int channels_ = 0;
    int n_ = 0;
    int osamp_ = 0;
    int step_ = 0; // synthesis step
    float ratio_ = 1.0f;
    double stretch_ = 1.0;
    bool started_ = false;
    bool aligned_ = true; // drop the lead-in so the output lines up with the input
    long frames_ = 0;     // frames processed
    long inBase_ = 0;     // stream position of inBuf_[c][0]
    long dropLeft_ = 0;   // lead-in output samples still to drop
    long transientUntil_ = -1;
    // The level check of the aligned output (see Gate): output position of outQueue_[c][0],
    // the output gated so far, the windows' half-widths, the sums of squares of the output's
    // window and of the input's halves before and after the sample, their bounds, and the gain
    // of every queued output sample.
    long outStart_ = 0;
    long gated_ = 0;
    long envHalf_ = 1, inHalf_ = 1;
    double sumOut_ = 0, sumBefore_ = 0, sumAfter_ = 0;
    long outLo_ = 0, outHi_ = -1, inLo_ = 0, inMid_ = -1, inHi_ = -1;
    std::vector<float> gain_;
    CRealFft<float> fft_;
    std::vector<float> window_;     // Hann window
    std::vector<float> synthScale_; // window / (n * overlap-add gain)
    std::vector<float> inBuf_[kMaxChannels];
    std::vector<float> accum_[kMaxChannels];
    std::vector<float> outQueue_[kMaxChannels];
    size_t outRead_ = 0;
    std::vector<float> re_[kMaxChannels], im_[kMaxChannels];
    std::vector<float> synRe_[kMaxChannels], synIm_[kMaxChannels];
    std::vector<float> refRe_, refIm_, lastSynRe_, lastSynIm_, power_;
    // The reference spectra of recent frames and where they started, for a frequency
    // estimate over a longer span than one small step.
    std::vector<std::vector<float>> histRe_, histIm_;
    std::vector<long> histStart_;
    std::vector<int> peaks_, regionStart_;
    std::vector<double> peakFreq_, stepFreq_;
};
