#pragma once
#include <complex>
#include <cstddef>

// The program's one discrete Fourier transform: a real-input transform of a fixed size on
// FFTW, in double (filters, resampler, spectrum display) or single precision (vocoder).
//
// The object owns its plans and two aligned arrays: n time samples and n/2 + 1 spectrum
// bins. Plans are made when the object is constructed (or copied), never by a transform,
// so Forward and Inverse allocate nothing and may run on an audio path. Plan creation is
// serialised process-wide: objects may be made on any thread. One object serves one
// thread at a time; different objects may transform concurrently.
template <typename Real> class CRealFft
{
public:
    using Complex = std::complex<Real>;

    // n time samples (n >= 1; powers of two are the fast sizes). n <= 0 makes an empty
    // object whose transforms do nothing.
    explicit CRealFft(int n = 0);
    ~CRealFft();
    // A copy plans afresh for the same size and takes the other's array contents.
    CRealFft(const CRealFft& other);
    CRealFft& operator=(const CRealFft& other);
    CRealFft(CRealFft&& other) noexcept;
    CRealFft& operator=(CRealFft&& other) noexcept;

    int Size() const { return n_; }
    int BinCount() const { return n_ > 0 ? n_ / 2 + 1 : 0; }

    // Size() samples.
    Real* Time() { return time_; }
    const Real* Time() const { return time_; }
    // BinCount() bins, bin k at frequency k / n cycles per sample.
    Complex* Bins() { return bins_; }
    const Complex* Bins() const { return bins_; }

    // Bins = sum_t Time[t] e^(-2 pi i k t / n), not scaled. Time() is left as it was.
    void Forward();
    // Time[t] = sum over the Hermitian completion of Bins() of Bins[k] e^(+2 pi i k t / n),
    // not scaled (a round trip multiplies by n). The imaginary parts of bin 0 and, for even
    // n, bin n/2 are ignored. Bins() is used as scratch and holds garbage afterwards.
    void Inverse();

private:
    void Plan(int n);
    void Release();

    int n_ = 0;
    Real* time_ = nullptr;
    Complex* bins_ = nullptr;
    void* forward_ = nullptr; // FFTW plans, typed in the source
    void* inverse_ = nullptr;
};

extern template class CRealFft<double>;
extern template class CRealFft<float>;
