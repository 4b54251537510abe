#include "dsp/RealFft.h"

#include <fftw3.h>

#include <algorithm>
#include <mutex>
#include <new>
#include <utility>

namespace
{
// FFTW's planner keeps global state; only its execute calls are thread-safe. Never
// destroyed: transforms held by objects of static storage (the pitch shifters) are released
// at exit after a function-local mutex first used later than they were made would be gone.
std::mutex& PlannerLock()
{
    static std::mutex* lock = new std::mutex;
    return *lock;
}

// FFTW_ESTIMATE: measured plans (and wisdom files) did not pay for the sizes used here —
// the 2048-point pair of the equalizer ran no faster after half a second of measuring,
// and a first run would pay that for every size. Estimated plans also leave the arrays
// alone while planning and give the same arithmetic on every run.
constexpr unsigned kPlanFlags = FFTW_ESTIMATE;

template <typename Real> struct Fftw;

template <> struct Fftw<double>
{
    using Plan = fftw_plan;
    static double* AllocReal(size_t n) { return fftw_alloc_real(n); }
    static std::complex<double>* AllocComplex(size_t n)
    {
        return reinterpret_cast<std::complex<double>*>(fftw_alloc_complex(n));
    }
    static void Free(void* p) { fftw_free(p); }
    static Plan Forward(int n, double* in, std::complex<double>* out)
    {
        return fftw_plan_dft_r2c_1d(n, in, reinterpret_cast<fftw_complex*>(out), kPlanFlags);
    }
    static Plan Inverse(int n, std::complex<double>* in, double* out)
    {
        return fftw_plan_dft_c2r_1d(n, reinterpret_cast<fftw_complex*>(in), out, kPlanFlags);
    }
    static void Execute(void* plan) { fftw_execute(static_cast<Plan>(plan)); }
    static void Destroy(void* plan) { fftw_destroy_plan(static_cast<Plan>(plan)); }
};

template <> struct Fftw<float>
{
    using Plan = fftwf_plan;
    static float* AllocReal(size_t n) { return fftwf_alloc_real(n); }
    static std::complex<float>* AllocComplex(size_t n)
    {
        return reinterpret_cast<std::complex<float>*>(fftwf_alloc_complex(n));
    }
    static void Free(void* p) { fftwf_free(p); }
    static Plan Forward(int n, float* in, std::complex<float>* out)
    {
        return fftwf_plan_dft_r2c_1d(n, in, reinterpret_cast<fftwf_complex*>(out), kPlanFlags);
    }
    static Plan Inverse(int n, std::complex<float>* in, float* out)
    {
        return fftwf_plan_dft_c2r_1d(n, reinterpret_cast<fftwf_complex*>(in), out, kPlanFlags);
    }
    static void Execute(void* plan) { fftwf_execute(static_cast<Plan>(plan)); }
    static void Destroy(void* plan) { fftwf_destroy_plan(static_cast<Plan>(plan)); }
};
} // namespace

template <typename Real> CRealFft<Real>::CRealFft(int n)
{
    Plan(n);
}

template <typename Real> CRealFft<Real>::~CRealFft()
{
    Release();
}

template <typename Real> CRealFft<Real>::CRealFft(const CRealFft& other)
{
    Plan(other.n_);
    if (n_ > 0)
    {
        std::copy_n(other.time_, n_, time_);
        std::copy_n(other.bins_, BinCount(), bins_);
    }
}

template <typename Real> CRealFft<Real>& CRealFft<Real>::operator=(const CRealFft& other)
{
    if (this != &other)
    {
        if (n_ != other.n_)
        {
            Release();
            Plan(other.n_);
        }
        if (n_ > 0)
        {
            std::copy_n(other.time_, n_, time_);
            std::copy_n(other.bins_, BinCount(), bins_);
        }
    }
    return *this;
}

template <typename Real>
CRealFft<Real>::CRealFft(CRealFft&& other) noexcept
    : n_(std::exchange(other.n_, 0)), time_(std::exchange(other.time_, nullptr)),
      bins_(std::exchange(other.bins_, nullptr)), forward_(std::exchange(other.forward_, nullptr)),
      inverse_(std::exchange(other.inverse_, nullptr))
{
}

template <typename Real> CRealFft<Real>& CRealFft<Real>::operator=(CRealFft&& other) noexcept
{
    if (this != &other)
    {
        Release();
        n_ = std::exchange(other.n_, 0);
        time_ = std::exchange(other.time_, nullptr);
        bins_ = std::exchange(other.bins_, nullptr);
        forward_ = std::exchange(other.forward_, nullptr);
        inverse_ = std::exchange(other.inverse_, nullptr);
    }
    return *this;
}

template <typename Real> void CRealFft<Real>::Plan(int n)
{
    n_ = 0;
    if (n <= 0) return;
    using F = Fftw<Real>;
    const size_t bins = static_cast<size_t>(n) / 2 + 1;
    std::lock_guard guard(PlannerLock());
    time_ = F::AllocReal(static_cast<size_t>(n));
    bins_ = F::AllocComplex(bins);
    if (time_ == nullptr || bins_ == nullptr)
    {
        F::Free(time_);
        F::Free(bins_);
        time_ = nullptr;
        bins_ = nullptr;
        throw std::bad_alloc();
    }
    std::fill_n(time_, n, Real(0));
    std::fill_n(bins_, bins, Complex(0));
    forward_ = F::Forward(n, time_, bins_);
    inverse_ = F::Inverse(n, bins_, time_);
    if (forward_ == nullptr || inverse_ == nullptr)
    {
        // FFTW plans every size it can allocate for; a missing plan is an exhausted heap.
        if (forward_) F::Destroy(forward_);
        if (inverse_) F::Destroy(inverse_);
        F::Free(time_);
        F::Free(bins_);
        forward_ = inverse_ = nullptr;
        time_ = nullptr;
        bins_ = nullptr;
        throw std::bad_alloc();
    }
    n_ = n;
}

template <typename Real> void CRealFft<Real>::Release()
{
    using F = Fftw<Real>;
    if (time_ == nullptr && forward_ == nullptr) return;
    std::lock_guard guard(PlannerLock());
    if (forward_) F::Destroy(forward_);
    if (inverse_) F::Destroy(inverse_);
    F::Free(time_);
    F::Free(bins_);
    forward_ = inverse_ = nullptr;
    time_ = nullptr;
    bins_ = nullptr;
    n_ = 0;
}

template <typename Real> void CRealFft<Real>::Forward()
{
    if (forward_) Fftw<Real>::Execute(forward_);
}

template <typename Real> void CRealFft<Real>::Inverse()
{
    if (inverse_) Fftw<Real>::Execute(inverse_);
}

template class CRealFft<double>;
template class CRealFft<float>;
