#pragma once
#include "dsp/RealFft.h"

#include <span>
#include <vector>

// A linear-phase FIR filter applied by FFT block convolution (overlap-add).
//
// Use: design (the windowed-sinc constructor, DesignFromResponse or SetCoefficients), then
// PrepareConvolver once; then for each block write GetBlockLength() samples into
// GetBuffer() and call FilterBlock(), which leaves the filtered block in the same place.
// The tail carries the history from block to block. Filtering allocates nothing.
// One thread at a time.
class CFirFilter
{
public:
    static constexpr int kLowPass = 1;
    static constexpr int kHighPass = 2;

    // An empty filter; design it before preparing the convolver.
    CFirFilter() = default;
    // Windowed-sinc design with a Blackman window: type kLowPass or kHighPass, cutoff in
    // cycles per sample (0 to 0.5). The order is the length, less one when it is odd, and
    // the filter has order + 1 taps and a delay of order / 2 samples.
    CFirFilter(int type, int length, double cutoff);

    CFirFilter(const CFirFilter&) = default;
    CFirFilter& operator=(const CFirFilter&) = default;

    // Frequency-sampling design with a Hamming window, for the equalizer: response holds K
    // linear magnitudes for bins 0..K-1 of a (2K - 2)-point spectrum; the filter gets
    // order + 1 taps and a delay of order / 2. Sets the coefficients only: prepare the
    // convolver afterwards. Lives in FirFilterDesign.cpp.
    void DesignFromResponse(std::span<const double> response, int order);

    // Takes taps as they are (order = taps - 1). Prepare the convolver afterwards.
    void SetCoefficients(std::span<const double> taps);

    // Sizes the transform for the taps, computes the filter spectrum and zeroes the tail.
    void PrepareConvolver();
    // The same, keeping the tail when its length is unchanged (a redesign while audio flows).
    void PrepareConvolverKeepTail();

    // Block length B = FFT size - order: the samples each FilterBlock takes and gives.
    int GetBlockLength() const { return blockLength_; }
    int GetFftSize() const { return fftSize_; }
    int GetOrder() const { return order_; }
    int GetTapCount() const { return static_cast<int>(coeffs_.size()); }
    std::span<const double> GetCoefficients() const { return coeffs_; }

    // The work buffer: FFT-size doubles; the first B are the block, in and out. It stays
    // at one place from PrepareConvolver on (CopyFrom keeps it when the sizes agree).
    double* GetBuffer() { return fft_.Time(); }

    // Filters the B samples of the work buffer in place. No-op before PrepareConvolver.
    void FilterBlock();

    void ClearTail();
    // Takes the other filter's coefficients, spectrum and sizes; keeps this filter's tail
    // when the tail length stays the same, else starts from silence.
    void CopyFrom(const CFirFilter& other);

private:
    void Prepare(bool keepTail);

    int order_ = 0;
    std::vector<double> coeffs_;
    int fftSize_ = 0;
    int blockLength_ = 0;
    CRealFft<double> fft_;         // its time array is the work buffer
    std::vector<double> spectrum_; // H / M, bins 0..M/2 as (re, im) pairs
    std::vector<double> tail_;     // order_ doubles
    CRealFft<double> designFft_;   // the frequency-sampling design's transform
};
