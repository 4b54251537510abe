#pragma once
#include <span>
#include <vector>

// Discrete Fourier transforms on split real/imaginary arrays of doubles.
//
// FftTextbook is the plain radix-2 transform with a recurrence twiddle, kept as the
// reference the fast classes are checked against. CFft and CRealFft precompute their
// tables once, so a transform allocates nothing and may run on an audio path.

// In-place forward transform (sign -1, no scaling) of n = 2^m points.
void FftTextbook(double* re, double* im, int n);
// In-place inverse transform with 1/n scaling.
void InverseFftTextbook(double* re, double* im, int n);

// Complex transform of a fixed power-of-two size, in place on split arrays.
class CFft
{
public:
    explicit CFft(int n = 0);
    int Size() const { return n_; }
    // Forward (sign -1), not scaled.
    void Forward(double* re, double* im) const;
    // Inverse (sign +1), scaled by 1/n.
    void Inverse(double* re, double* im) const;

    // Position of element k after the bit-reversal permutation.
    int Reversed(int k) const { return reversed_[static_cast<size_t>(k)]; }
    // The butterflies alone, for input already in bit-reversed order (forward sign).
    void Butterflies(double* re, double* im) const;

private:
    void Transform(double* re, double* im) const;
    void FusedStages(double* re, double* im, int h) const;
    void LastStage(double* re, double* im, int h) const;
    int n_ = 0;
    std::vector<int> swaps_;       // pairs of indices exchanged by the bit-reversal
    std::vector<int> reversed_;
    std::vector<double> twRe_;     // twiddles of the stage with half span h at [h, 2h)
    std::vector<double> twIm_;
};

// Transform of n real points (n a power of two, at least 2) through a complex one of n/2.
// The spectrum is bins 0..n/2, real and imaginary parts in arrays of n/2 + 1 doubles.
class CRealFft
{
public:
    explicit CRealFft(int n = 0);
    CRealFft(const CRealFft&) = default;
    CRealFft& operator=(const CRealFft&) = default;
    int Size() const { return n_; }
    // in: n samples. Scratch is internal, so one object serves one thread at a time.
    void Forward(const double* in, double* re, double* im);
    // re/im: bins 0..n/2 (the imaginary parts of bins 0 and n/2 are ignored); out: n
    // samples, scaled by 1/n. re and im are left unchanged.
    void Inverse(const double* re, const double* im, double* out);

private:
    int n_ = 0;
    CFft half_;
    std::vector<double> wRe_, wIm_; // e^{-2 pi i k / n}, k = 0..n/2 - 1
    std::vector<double> zRe_, zIm_; // scratch of n/2 points
    std::vector<int> reversed_;     // bit-reversed positions of the n/2-point transform
};
