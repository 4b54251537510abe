#include "convert/Resampler.h"

#include <algorithm>
#include <cstdint>

namespace
{
constexpr int kMaxFactor = 19;
} // namespace

CResampler::CResampler(int interpolation, int decimation, double cutoff)
    : l_(std::max(1, interpolation)), m_(std::max(1, decimation)),
      filter_(CFirFilter::kLowPass, kTapsPerFactor * l_, l_ < m_ ? cutoff / m_ : cutoff / l_)
{
    filter_.PrepareConvolver();
    blockLength_ = filter_.GetBlockLength();
    std::fill_n(filter_.GetBuffer(), filter_.GetFftSize(), 0.0);
    outputRoom_ = static_cast<int>(static_cast<double>(l_) / m_ * blockLength_) + kOutputSpare;
    // The spare beyond the room covers the rounding of the last kept sample of a call.
    output_.assign(static_cast<size_t>(outputRoom_) + kOutputSpare, 0.0);
}

void CResampler::FlushBlock()
{
    filter_.FilterBlock();
    double* y = filter_.GetBuffer();
    for (int i = 0; i < blockLength_; ++i)
    {
        if (countdown_ == 0)
        {
            if (outputPos_ >= outputRoom_) outputPos_ = 0;
            output_[static_cast<size_t>(outputPos_++)] = y[i];
            ++outputCount_;
            countdown_ = m_;
        }
        --countdown_;
    }
    std::fill_n(y, blockLength_, 0.0);
    blockPos_ = 0;
}

int CResampler::Process(const double* values, int n)
{
    outputCount_ = 0;
    outputPos_ = 0;
    blockPos_ = 0;
    // Samples of a block dropped by an earlier call must not leak into this one.
    if (partialLeft_) std::fill_n(filter_.GetBuffer(), blockLength_, 0.0);
    n = std::clamp(n, 0, blockLength_);
    const int l = l_;
    const int b = blockLength_;
    const double gain = static_cast<double>(l);
    double* x = filter_.GetBuffer();
    for (int k = 0; k < n; ++k)
    {
        x[blockPos_++] = gain * values[k];
        if (blockPos_ == b) FlushBlock();
        if (blockPos_ + l < b)
        {
            // The buffer already holds zeros there.
            blockPos_ += l - 1;
        }
        else
        {
            for (int z = 0; z < l - 1; ++z)
                if (++blockPos_ == b) FlushBlock();
        }
    }
    partialLeft_ = blockPos_ != 0;
    return outputCount_;
}

bool FindResampleFactors(int in, int out, int& interpolation, int& decimation)
{
    if (in <= 0 || out <= 0) return false;
    for (int i = 1; i <= kMaxFactor; ++i)
    {
        for (int j = 1; j <= kMaxFactor; ++j)
        {
            if (static_cast<int64_t>(in) * i / j == out)
            {
                interpolation = i;
                decimation = j;
                return true;
            }
        }
    }
    return false;
}
