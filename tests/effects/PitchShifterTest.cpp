#include "effects/PitchShifter.h"
#include "effects/VocoderFft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace
{
constexpr double kPi = 3.141592653589793;

// A plain transcription of the vocoder's frame steps, in double, with the textbook
// recurrence FFT: the fast shifter must give the same samples.
class ReferenceShifter
{
public:
    ReferenceShifter(int n, int o) : n_(n), o_(o), step_(n / o), latency_(n - n / o), rover_(latency_)
    {
        inFifo_.assign(n, 0);
        outFifo_.assign(n, 0);
        work_.assign(2 * n, 0);
        lastPhase_.assign(n / 2 + 1, 0);
        sumPhase_.assign(n / 2 + 1, 0);
        outAccum_.assign(2 * n, 0);
        anaMag_.assign(n, 0);
        anaFreq_.assign(n, 0);
        synMag_.assign(n, 0);
        synFreq_.assign(n, 0);
    }

    void Shift(double r, double fs, const std::vector<double>& in, std::vector<double>& out)
    {
        out.resize(in.size());
        for (size_t i = 0; i < in.size(); ++i)
        {
            inFifo_[rover_] = in[i];
            out[i] = outFifo_[rover_ - latency_];
            if (++rover_ >= n_)
            {
                rover_ = latency_;
                Frame(r, fs);
            }
        }
    }

private:
    void Fft(int sign)
    {
        const int n = n_;
        for (int i = 2; i < 2 * n - 2; i += 2)
        {
            int j = 0;
            for (int bitm = 2; bitm < 2 * n; bitm <<= 1)
            {
                if (i & bitm) j++;
                j <<= 1;
            }
            if (i < j)
            {
                std::swap(work_[i], work_[j]);
                std::swap(work_[i + 1], work_[j + 1]);
            }
        }
        for (int le = 2, s = 1; le <= n; le <<= 1, ++s)
        {
            const int le2 = le;
            double ur = 1, ui = 0;
            const double arg = kPi / (le2 >> 1);
            const double wr = std::cos(arg), wi = sign * std::sin(arg);
            for (int j = 0; j < le2; j += 2)
            {
                for (int i = j; i < 2 * n; i += 2 * le2)
                {
                    const int k = i + le2;
                    const double tr = work_[k] * ur - work_[k + 1] * ui;
                    const double ti = work_[k] * ui + work_[k + 1] * ur;
                    work_[k] = work_[i] - tr;
                    work_[k + 1] = work_[i + 1] - ti;
                    work_[i] += tr;
                    work_[i + 1] += ti;
                }
                const double t = ur * wr - ui * wi;
                ui = ur * wi + ui * wr;
                ur = t;
            }
        }
    }

    void Frame(double r, double fs)
    {
        const int n = n_, half = n / 2;
        const double binHz = fs / n, omega = 2 * kPi * step_ / n;
        auto w = [&](int k) { return 0.5 - 0.5 * std::cos(2 * kPi * k / n); };
        for (int k = 0; k < n; ++k)
        {
            work_[2 * k] = inFifo_[k] * w(k);
            work_[2 * k + 1] = 0;
        }
        Fft(-1);
        for (int k = 0; k <= half; ++k)
        {
            const double re = work_[2 * k], im = work_[2 * k + 1];
            const double mag = 2 * std::sqrt(re * re + im * im);
            const double phase = std::atan2(im, re);
            double d = phase - lastPhase_[k];
            lastPhase_[k] = phase;
            d -= k * omega;
            long qpd = static_cast<long>(d / kPi);
            qpd = qpd >= 0 ? qpd + (qpd & 1) : qpd - (qpd & 1);
            d -= kPi * qpd;
            anaFreq_[k] = (k + o_ * d / (2 * kPi)) * binHz;
            anaMag_[k] = mag;
        }
        std::fill(synMag_.begin(), synMag_.end(), 0);
        std::fill(synFreq_.begin(), synFreq_.end(), 0);
        for (int j = 0; j <= half; ++j)
        {
            const int idx = static_cast<int>(static_cast<float>(j) / static_cast<float>(r));
            if (idx <= half)
            {
                synMag_[j] += anaMag_[idx];
                synFreq_[j] = r * anaFreq_[idx];
            }
        }
        for (int j = 0; j <= half; ++j)
        {
            double d = (synFreq_[j] - j * binHz) / binHz;
            d = 2 * kPi * d / o_;
            d += j * omega;
            sumPhase_[j] += d;
            work_[2 * j] = synMag_[j] * std::cos(sumPhase_[j]);
            work_[2 * j + 1] = synMag_[j] * std::sin(sumPhase_[j]);
        }
        for (int k = n + 2; k < 2 * n; ++k) work_[k] = 0;
        Fft(1);
        for (int k = 0; k < n; ++k) outAccum_[k] += 2 * w(k) * work_[2 * k] / (half * o_);
        for (int k = 0; k < step_; ++k) outFifo_[k] = outAccum_[k];
        for (int k = 0; k < n; ++k) outAccum_[k] = outAccum_[k + step_];
        for (int k = 0; k < latency_; ++k) inFifo_[k] = inFifo_[k + step_];
    }

    int n_, o_, step_, latency_, rover_;
    std::vector<double> inFifo_, outFifo_, work_, lastPhase_, sumPhase_, outAccum_, anaMag_, anaFreq_, synMag_,
        synFreq_;
};

std::vector<float> NoisyTone(size_t count, uint32_t seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> noise(-0.1f, 0.1f);
    std::vector<float> v(count);
    for (size_t i = 0; i < count; ++i)
        v[i] = 0.4f * static_cast<float>(std::sin(2 * kPi * 523.0 * i / 44100.0)) + noise(gen);
    return v;
}
} // namespace

TEST(VocoderFftTest, MatchesDirectTransformBothWays)
{
    for (int n : {4, 8, 64, 2048})
    {
        SCOPED_TRACE(n);
        std::mt19937 gen(7);
        std::uniform_real_distribution<float> dist(-1, 1);
        std::vector<float> x(n);
        for (auto& v : x) v = dist(gen);
        CVocoderFft fft(n);
        std::vector<float> re(n / 2 + 1), im(n / 2 + 1);
        fft.Forward(x.data(), re.data(), im.data());
        double worst = 0;
        for (int k = 0; k <= n / 2; ++k)
        {
            std::complex<double> sum;
            for (int t = 0; t < n; ++t) sum += static_cast<double>(x[t]) * std::polar(1.0, -2 * kPi * k * t / n);
            worst = std::max(worst, std::abs(sum - std::complex<double>(re[k], im[k])));
        }
        EXPECT_LT(worst, 1e-3 * std::sqrt(n));

        // Back again: the Hermitian inverse of a real signal's spectrum is n times the signal.
        std::vector<float> y(n);
        fft.InverseReal(re.data(), im.data(), y.data());
        double back = 0;
        for (int t = 0; t < n; ++t) back = std::max(back, static_cast<double>(std::fabs(y[t] / n - x[t])));
        EXPECT_LT(back, 1e-5);
    }
}

TEST(PitchShifterTest, GivesTheSamplesOfThePlainFrameSteps)
{
    struct Row
    {
        const char* name;
        float ratio;
        int oversampling;
    };
    const Row rows[] = {{"fifth up, o=8", 1.4983071f, 8}, {"octave up, o=8", 2.0f, 8}, {"octave down, o=4", 0.5f, 4}, {"semitone, o=32", 1.0594631f, 32}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::vector<float> in = NoisyTone(4 * 2048, 11);
        CPitchShifter shifter;
        std::vector<float> out(in.size());
        // Fed in uneven pieces: the FIFO must make block boundaries irrelevant.
        size_t pos = 0;
        for (size_t piece : {1000u, 3u, 5000u, 2189u})
        {
            shifter.Shift(row.ratio, static_cast<long>(piece), 2048, row.oversampling, 44100.0f, in.data() + pos,
                          out.data() + pos);
            pos += piece;
        }
        ASSERT_EQ(pos, in.size());

        ReferenceShifter ref(2048, row.oversampling);
        std::vector<double> din(in.begin(), in.end()), dout;
        ref.Shift(row.ratio, 44100.0, din, dout);
        double worst = 0, peak = 0;
        for (size_t i = 0; i < in.size(); ++i)
        {
            worst = std::max(worst, std::fabs(out[i] - dout[i]));
            peak = std::max(peak, std::fabs(dout[i]));
        }
        EXPECT_GT(peak, 0.1);
        EXPECT_LT(worst, 2e-3);
    }
}

TEST(PitchShifterTest, OutputLagsInputByTheFrameSize)
{
    // The frame steps hand a sample out n samples after it went in, whatever the oversampling.
    for (int o : {4, 8, 32})
    {
        SCOPED_TRACE(o);
        CPitchShifter shifter;
        std::vector<float> in(6 * 2048, 0.0f);
        // Three unrelated tones, so that only the true lag lines the waves up.
        for (size_t i = 3000; i < in.size(); ++i)
            in[i] = static_cast<float>(0.2 * std::sin(2 * kPi * 441.0 * i / 44100.0) +
                                       0.2 * std::sin(2 * kPi * 613.0 * i / 44100.0) +
                                       0.2 * std::sin(2 * kPi * 1033.0 * i / 44100.0));
        std::vector<float> out(in.size());
        shifter.Shift(1.0f, static_cast<long>(in.size()), 2048, o, 44100.0f, in.data(), out.data());
        for (size_t i = 0; i < 2048 + 3000 - 2048; ++i) ASSERT_EQ(out[i], 0.0f) << i;
        // Best alignment of output against input.
        int bestLag = -1;
        double best = -1;
        for (int lag = 1900; lag <= 2200; ++lag)
        {
            double sum = 0;
            for (size_t i = 8000; i < in.size(); ++i) sum += out[i] * in[i - lag];
            if (sum > best) best = sum, bestLag = lag;
        }
        EXPECT_NEAR(bestLag, 2048, 1);
    }
}

TEST(PitchShifterTest, NewOversamplingStartsFromCleanState)
{
    // A shifter left mid-frame at a small step must not read its output FIFO with the old
    // position when the step grows.
    CPitchShifter shifter;
    std::vector<float> noise = NoisyTone(5000, 3);
    std::vector<float> out(noise.size());
    shifter.Shift(1.5f, 5000, 2048, 32, 44100.0f, noise.data(), out.data());
    std::vector<float> silence(4096, 0.0f), out2(4096, 1.0f);
    shifter.Shift(1.5f, 4096, 2048, 4, 44100.0f, silence.data(), out2.data());
    for (float v : out2) ASSERT_EQ(v, 0.0f);
}

TEST(PitchShifterTest, ArgumentsOutOfRangeGiveSilence)
{
    CPitchShifter shifter;
    std::vector<float> in(100, 0.5f), out(100, 1.0f);
    shifter.Shift(1.2f, 100, 1000, 4, 44100.0f, in.data(), out.data()); // not a power of two
    for (float v : out) ASSERT_EQ(v, 0.0f);
    std::fill(out.begin(), out.end(), 1.0f);
    shifter.Shift(0.0f, 100, 2048, 4, 44100.0f, in.data(), out.data());
    for (float v : out) ASSERT_EQ(v, 0.0f);
}
