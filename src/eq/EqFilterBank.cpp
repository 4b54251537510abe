#include "eq/EqFilterBank.h"

#include "eq/EqControls.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>

CEqFilterBank::CEqFilterBank() : response_(kResponsePoints, 1.0) {}

int CEqFilterBank::UsedBands(const EqProfile& p, int sampleRate)
{
    const int count = std::clamp(p.bandCount, 0, EqProfile::kMaxBands);
    const int half = sampleRate / 2;
    int used = 0;
    while (used < count && p.bandFrequency[static_cast<size_t>(used)] < half)
        ++used;
    return used;
}

void CEqFilterBank::BuildResponse(int sampleRate)
{
    std::fill(response_.begin(), response_.end(), 1.0);
    if (sampleRate <= 0) return; // no rate to place bands by: flat
    const int used = UsedBands(profile_, sampleRate);
    const int64_t last = kResponsePoints - 1;
    int64_t j = 0;
    double g = 1.0;
    for (int band = 0; band < used; ++band)
    {
        const int64_t f = profile_.bandFrequency[static_cast<size_t>(band)];
        // 64-bit so that no frequency below half the rate can overflow; negative
        // frequencies (only from a record nobody checked) stay at bin 0.
        const int64_t b =
            std::clamp<int64_t>(int64_t{kResponsePoints} * f * 2 / sampleRate, 0, last);
        const double gain =
            BandGainLinear(profile_.rangeDb, profile_.bandPosition[static_cast<size_t>(band)]);
        const int64_t d = b - j;
        if (d > 0)
        {
            for (int64_t t = 0; t <= d; ++t)
                response_[static_cast<size_t>(j + t)] =
                    g + (gain - g) / static_cast<double>(d) * static_cast<double>(t);
        }
        else if (d == 0)
        {
            // Two bands on one bin: the later band's gain is what that bin ends up with.
            response_[static_cast<size_t>(j)] = gain;
        }
        // d < 0 only for bands out of order; such a band moves the start back, as before.
        j = b;
        g = gain;
    }
    for (int64_t i = j; i <= last; ++i)
        response_[static_cast<size_t>(i)] = g;
}

void CEqFilterBank::Design()
{
    filter_.DesignFromResponse(response_, kOrder);
    filter_.PrepareConvolver();
}

void CEqFilterBank::Redesign()
{
    filter_.DesignFromResponse(response_, kOrder);
    filter_.PrepareConvolverKeepTail();
}

double CEqFilterBank::AmplitudeAt(std::span<const double> taps, double cyclesPerSample)
{
    // The sum of h[k] e^(-i w k), the phasor turned by one step per tap.
    const double w = 2.0 * M_PI * cyclesPerSample;
    const std::complex<double> step(std::cos(w), -std::sin(w));
    std::complex<double> turn(1.0, 0.0);
    std::complex<double> sum(0.0, 0.0);
    for (double h : taps)
    {
        sum += h * turn;
        turn *= step;
    }
    return std::abs(sum);
}
