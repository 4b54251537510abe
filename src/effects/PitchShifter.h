#pragma once
#include "effects/VocoderFft.h"

#include <memory>
#include <vector>

// A short-time Fourier transform phase vocoder that shifts the pitch of one channel without
// changing its length. Every sample that goes in comes out again, n samples later, so a
// stream can be fed in blocks of any size. The program keeps exactly two instances (left or
// only channel, right channel) for its whole run, shared by the pitch and tempo tools, which
// flush them with silence before each file.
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

    // Consumes count samples of in and writes count samples to out (the two may be the same
    // buffer). ratio is new/old pitch; frameSize a power of two in 4..8192; oversampling in
    // 1..frameSize; sampleRate in Hz. Arguments out of range give silence.
    void Shift(float ratio, long count, int frameSize, int oversampling, float sampleRate, const float* in,
               float* out);

private:
    void Setup(int frameSize, int oversampling);
    void ProcessFrame(float ratio, float sampleRate);

    int n_ = 0;
    int osamp_ = 0;
    int step_ = 0;
    int latency_ = 0;
    int rover_ = 0;
    std::unique_ptr<CVocoderFft> fft_;
    std::vector<float> window_;      // Hann window
    std::vector<float> synthScale_;  // window / ((n/2) * oversampling), for the overlap-add
    std::vector<float> expected_;    // expected phase advance per bin, reduced to (-pi, pi]
    std::vector<float> inFifo_, outFifo_, outAccum_, frame_;
    std::vector<float> specRe_, specIm_;
    std::vector<float> lastPhase_, sumPhase_;
    std::vector<float> anaMag_, anaFreq_, synMag_, synFreq_;
};
