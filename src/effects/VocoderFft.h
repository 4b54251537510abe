#pragma once
#include <cstddef>
#include <vector>

// The phase vocoder's transform: a real-input FFT of n points (a power of two, 4..8192),
// done as a complex FFT of n/2 points. Neither direction scales. The vocoder only ever
// transforms real frames and keeps the real part of its resynthesis, so half the points
// of a full complex transform would be wasted work.
class CVocoderFft
{
public:
    explicit CVocoderFft(int n);

    int Size() const { return n_; }

    // X[k] = sum_t x[t] e^(-2 pi i k t / n), k = 0..n/2. x has n values; re, im n/2 + 1.
    void Forward(const float* x, float* re, float* im);

    // y[t] = sum_k Y[k] e^(+2 pi i k t / n) over the Hermitian completion of Y[0..n/2]
    // (the imaginary parts of Y[0] and Y[n/2] are ignored). y has n values.
    void InverseReal(const float* re, const float* im, float* y);

private:
    void Transform(float* re, float* im, const float* twIm) const;

    int n_;
    int half_; // complex points
    std::vector<int> bitrev_;
    std::vector<float> twRe_;    // all stages, concatenated
    std::vector<float> twIm_;    // forward sign
    std::vector<float> twImInv_; // inverse sign
    std::vector<float> splitRe_; // e^(-2 pi i k / n), k = 0..n/2
    std::vector<float> splitIm_;
    std::vector<float> zr_, zi_;
};
