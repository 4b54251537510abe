/*
 * Reference versions for the convolution tests: CTextbookFilter filters blocks through full
 * complex transforms with an explicit overlap tail, and CTextbookResampler zero-stuffs input into
 * a block buffer, filters it with CTextbookFilter and keeps every M-th sample. The tests assert
 * that both pick the same block length as CFirFilter and CResampler, so their outputs can be
 * compared block for block.
 */
#pragma once
#include "TextbookFft.h"
#include "convert/FirFilter.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

// Overlap-add filtering exactly as the plain arithmetic goes: full complex textbook
// transforms, the spectrum multiplied and mirrored, the tail added afterwards.
class CTextbookFilter
{
public:
    explicit CTextbookFilter(std::vector<double> h) : h_(std::move(h))
    {
        const int taps = static_cast<int>(h_.size());
        // The FFT size is 2 to the power round(log2 taps) + 1, e.g. 101 taps give 2^(7 + 1) = 256
        // and a block of 156, leaving room for the taps - 1 samples of spill-over.
        m_ = 1 << (static_cast<int>(std::floor(std::log2(static_cast<double>(taps)) + 0.5)) + 1);
        b_ = m_ - taps + 1;
        hr_.assign(static_cast<size_t>(m_), 0.0);
        hi_.assign(static_cast<size_t>(m_), 0.0);
        std::copy(h_.begin(), h_.end(), hr_.begin());
        FftTextbook(hr_.data(), hi_.data(), m_);
        // The tail holds exactly m_ - b_ = taps - 1 values, the part of each result past the
        // block.
        tail_.assign(static_cast<size_t>(taps - 1), 0.0);
    }
    int BlockLength() const { return b_; }
    // Takes at most m_ values; the textbook resampler passes exactly b_.
    std::vector<double> Filter(const std::vector<double>& block)
    {
        std::vector<double> re(static_cast<size_t>(m_), 0.0), im(static_cast<size_t>(m_), 0.0);
        std::copy(block.begin(), block.end(), re.begin());
        FftTextbook(re.data(), im.data(), m_);
        // Only bins 0..m_/2 are multiplied; the upper half is then rebuilt as their complex
        // conjugates, as a real signal's spectrum requires, so the inverse result in re is real up
        // to rounding.
        for (int k = 0; k <= m_ / 2; ++k)
        {
            const double r = re[k] * hr_[k] - im[k] * hi_[k];
            const double i = re[k] * hi_[k] + im[k] * hr_[k];
            re[k] = r;
            im[k] = i;
        }
        for (int k = 1; k < m_ / 2; ++k)
        {
            re[m_ - k] = re[k];
            im[m_ - k] = -im[k];
        }
        InverseFftTextbook(re.data(), im.data(), m_);
        // The old tail is added before the new one is saved, which keeps contributions older than
        // one block when the tail is longer than the block.
        for (size_t i = 0; i < tail_.size(); ++i)
            re[i] += tail_[i];
        std::copy(re.begin() + b_, re.end(), tail_.begin());
        re.resize(static_cast<size_t>(b_));
        return re;
    }

private:
    std::vector<double> h_, hr_, hi_, tail_;
    int m_ = 0, b_ = 0;
};

// The resampler exactly as the plain arithmetic goes: zeros inserted into the filter's
// work buffer, whole blocks filtered by the textbook filter, every M-th sample kept.
class CTextbookResampler
{
public:
    CTextbookResampler(int l, int m, double cutoff)
        : l_(l), m_(m),
          filter_(
              [&]
              {
                  // The length is 100 * l, and the cut-off is divided by the larger factor, e.g. l
                  // = 3, m = 2 gives 300 and 0.15.
                  CFirFilter design(CFirFilter::kLowPass, 100 * l, l < m ? cutoff / m : cutoff / l);
                  return std::vector<double>(design.GetCoefficients().begin(),
                                             design.GetCoefficients().end());
              }()),
          buffer_(static_cast<size_t>(filter_.BlockLength()), 0.0)
    {
    }
    int BlockLength() const { return filter_.BlockLength(); }
    std::vector<double> Process(const double* values, int n)
    {
        out_.clear();
        int pos = 0;
        const int b = BlockLength();
        for (int k = 0; k < n; ++k)
        {
            // Scaling by l_ restores the level lost to the l_ - 1 zeros that follow; these need no
            // writing, because Flush leaves the buffer zeroed.
            buffer_[static_cast<size_t>(pos++)] = l_ * values[k];
            if (pos == b) pos = Flush();
            // When the zeros cannot reach the block end, they are skipped at once; otherwise they
            // are stepped one by one so the block is flushed exactly at its boundary. A call of b
            // inputs fills exactly l_ blocks, so pos ends at 0.
            if (pos + l_ < b)
                pos += l_ - 1;
            else
                for (int z = 0; z < l_ - 1; ++z)
                    if (++pos == b) pos = Flush();
        }
        return out_;
    }

private:
    int Flush()
    {
        const auto y = filter_.Filter(buffer_);
        for (double v : y)
        {
            // countdown_ persists across blocks and calls; starting at 0, it keeps the first
            // filtered sample and then every m_-th one.
            if (countdown_ == 0)
            {
                out_.push_back(v);
                countdown_ = m_;
            }
            --countdown_;
        }
        std::fill(buffer_.begin(), buffer_.end(), 0.0);
        return 0;
    }
    int l_, m_;
    CTextbookFilter filter_;
    std::vector<double> buffer_;
    std::vector<double> out_;
    int countdown_ = 0;
};
