#pragma once
#include "dsp/RealFft.h"

#include <vector>

// A short-time Fourier transform phase vocoder that shifts the pitch of one channel without
// changing its length. Every sample that goes in comes out again, Lag() samples later, so a
// stream can be fed in blocks of any size. The program keeps exactly two instances (left or
// only channel, right channel) for its whole run, shared by the pitch and tempo tools, which
// flush them with silence before each file.
//
// Each frame's spectrum is cut into the regions of its peaks (one partial each); a region
// moves as a whole to where its partial's shifted frequency falls and is turned by one phase
// that runs on at the shifted frequency. Moving whole regions keeps the shape of each
// partial's spectral lobe and the phase relations between its bins, so partials keep their
// level and stay centred in the frame instead of being torn into pulses at the frame edges.
class CPitchShifter
{
public:
    static constexpr int kMaxFrame = 8192;

    CPitchShifter();
    CPitchShifter(const CPitchShifter&) = delete;
    CPitchShifter& operator=(const CPitchShifter&) = delete;

    // The process-wide instance for channel 0 (left or mono) or 1 (right).
    // User-interface thread only; the file tools never run at the same time.
    static CPitchShifter& ForChannel(int channel);

    // Samples between an input sample going in and its shifted counterpart coming out.
    static int Lag(int frameSize) { return frameSize; }

    // Samples still to go in before the next frame is processed; 0 right after a frame, and
    // before the first use. Feeding this many after a flush puts the frames of the next file
    // at the same places whatever came before, so a file always gives the same result.
    int SamplesToFrameBoundary() const { return step_ ? (n_ - rover_) % step_ : 0; }

    // Consumes count samples of in and writes count samples to out (the two may be the same
    // buffer). ratio is new/old pitch; frameSize a power of two in 4..8192; oversampling in
    // 1..frameSize; sampleRate in Hz. Arguments out of range give silence.
    void Shift(float ratio, long count, int frameSize, int oversampling, float sampleRate,
               const float* in, float* out);

private:
    void Setup(int frameSize, int oversampling);
    void ProcessFrame(float ratio);

    int n_ = 0;
    int osamp_ = 0;
    int step_ = 0;
    int latency_ = 0;
    int rover_ = 0;
    CRealFft<float> fft_;           // planned in Setup, so frames never allocate
    std::vector<float> window_;     // Hann window
    std::vector<float> synthScale_; // window / (n * overlap-add gain)
    std::vector<float> inFifo_, outFifo_, outAccum_;
    std::vector<float> anaRe_, anaIm_, lastRe_, lastIm_; // this and the previous frame's spectrum
    std::vector<float> synRe_, synIm_, lastSynRe_, lastSynIm_;
    std::vector<float> power_;
    std::vector<int> peaks_, regionStart_;
    std::vector<double> peakFreq_;
};
