/*
 * Runs one stereo equalizer: two filter banks and two compressors between the audio chain and the
 * window. On the audio thread, ProcessBlock turns 16- or 8-bit samples into the banks' buffers,
 * filters and compresses them, applies the master gain with the limiter, converts back and feeds
 * the meters. The control methods write switches and dial values into both records through
 * StoreField without lock_. Band, load, reset and edit changes take lock_ with a timeout and
 * redesign the filters. The left record holds the switches and master gain for both channels. The
 * profile list, the selected profile and the clean_ snapshot support loading, saving and
 * IsModified.
 */
#include "eq/EqualizerUnit.h"

#include "core/FileHandle.h"
#include "core/SampleLayout.h"
#include "core/TimedLock.h"
#include "eq/EqControls.h"
#include "eq/EqProfileFiles.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <sys/stat.h>

namespace
{
using std::chrono::milliseconds;
// A lock that is not had within these waits makes the caller skip its work rather than block.
constexpr milliseconds kChainWait(100);
constexpr milliseconds kLoadWait(2000);
constexpr milliseconds kEditWait(100);

// Compressor thresholds are fractions of these sample units.
constexpr double kCompScale16 = 16383.0;
// With compPeakLevel 1.0, the upper threshold is 16383 for 16-bit samples and 63 for 8-bit ones.
constexpr double kCompScale8 = 63.0;
// The limiter's ceiling, times limiterPeak.
constexpr double kLimitScale16 = 32760.0;
constexpr double kLimitScale8 = 126.0;
constexpr int kMeterStride16 = 2;
// The meters see every second 16-bit frame and every eighth 8-bit frame.
constexpr int kMeterStride8 = 8;

// Below this master gain a profile with both stages off is taken as a mistake and loaded
// at full gain.
constexpr double kQuietMasterGain = 0.5;

uint8_t To8Stereo(double v)
{
    // Clamping to ±200 first keeps the add and the cast in range. Example: -5.7 truncates to -5
    // and gives 123, while 150 gives 278, which clamps to 255.
    const double t = std::trunc(std::clamp(v, -200.0, 200.0)) + 128.0;
    return static_cast<uint8_t>(std::clamp(t, 0.0, 255.0));
}

// The largest magnitude of a block. Four running maxima, so that the compares of
// neighbouring samples do not wait for each other and pair up in vector registers.
double BlockPeak(const double* x)
{
    static_assert(CEqualizerUnit::kBlockLength % 4 == 0);
    double p0 = 0.0, p1 = 0.0, p2 = 0.0, p3 = 0.0;
    for (int i = 0; i < CEqualizerUnit::kBlockLength; i += 4)
    {
        p0 = std::max(p0, std::fabs(x[i]));
        p1 = std::max(p1, std::fabs(x[i + 1]));
        p2 = std::max(p2, std::fabs(x[i + 2]));
        p3 = std::max(p3, std::fabs(x[i + 3]));
    }
    return std::max(std::max(p0, p1), std::max(p2, p3));
}

template <typename Sample> constexpr bool kIs8Bit = sizeof(Sample) == 1;

template <typename Sample> double ToDouble(Sample s)
{
    // 8-bit samples are unsigned and centred at 128, so 128 gives 0.0 and 0 gives -128.
    if constexpr (kIs8Bit<Sample>)
        return static_cast<double>(s) - 128.0;
    else
        return static_cast<double>(s);
}
} // namespace

CEqualizerUnit::CEqualizerUnit(std::string profileFolder, IMessageSink* sink)
    : folder_(profileFolder.empty() ? DefaultEqProfileFolder() : std::move(profileFolder)),
      sink_(sink)
{
    // DefaultEqProfileFolder already ends in '/'; a folder passed in gets one so that names join
    // onto it.
    if (folder_.back() != '/') folder_ += '/';
    // Ready to process without a window: designed for the default rate, compressors sized.
    left_.BuildResponse(sampleRate_);
    left_.Design();
    right_.BuildResponse(sampleRate_);
    right_.Design();
    leftComp_.SetBlockSize(kBlockLength);
    rightComp_.SetBlockSize(kBlockLength);
}

// ---------------------------------------------------------------- audio interface

void CEqualizerUnit::SetView(IEqualizerView* view)
{
    std::lock_guard lock(viewMutex_);
    view_ = view;
}

void CEqualizerUnit::SetSampleRate(int rate)
{
    for (CLevelMeterModel& m : outputMeters_)
        m.ClearTarget();
    sampleRate_ = rate;
    // Neither the compressors' SetSampleRate nor the designs here take lock_, so this belongs
    // before blocks flow, as the compressor's own SetSampleRate asks.
    leftComp_.SetSampleRate(rate);
    rightComp_.SetSampleRate(rate);
    left_.BuildResponse(rate);
    left_.Design();
    right_.BuildResponse(rate);
    right_.Design();
    ControlsChanged();
}

int CEqualizerUnit::TakeMasterSliderPosition()
{
    // The exchange hands each published position out once; later calls return kNoMasterPosition
    // until the next block stores a new one.
    return masterPosition_.exchange(kNoMasterPosition, std::memory_order_relaxed);
}

void CEqualizerUnit::ResetFilterHistory()
{
    auto lock = TryLockFor(lock_, kChainWait);
    if (!lock) return;
    left_.Filter().ClearTail();
    right_.Filter().ClearTail();
}

void CEqualizerUnit::ProcessStereo16(int16_t* frames)
{
    ProcessBlock<int16_t, true>(frames);
}
void CEqualizerUnit::ProcessMono16(int16_t* samples)
{
    ProcessBlock<int16_t, false>(samples);
}
void CEqualizerUnit::ProcessStereo8(uint8_t* frames)
{
    ProcessBlock<uint8_t, true>(frames);
}
void CEqualizerUnit::ProcessMono8(uint8_t* samples)
{
    ProcessBlock<uint8_t, false>(samples);
}

template <typename Sample, bool kStereo> void CEqualizerUnit::ProcessBlock(Sample* data)
{
    constexpr bool eightBit = kIs8Bit<Sample>;
    constexpr int channels = kStereo ? 2 : 1;
    const bool meters = metersShown_.load(std::memory_order_relaxed);

    auto lock = TryLockFor(lock_, kChainWait);
    // When the lock is missed, the block is left exactly as the chain passed it in.
    if (!lock) return;

    // The left record holds the switches and the gain for both channels.
    EqProfile& lp = left_.Profile();
    EqProfile& rp = right_.Profile();
    const bool eqOn = LoadField(lp.eqEnabled) != 0;
    const bool compOn = LoadField(lp.compEnabled) != 0;
    const bool limitOn = LoadField(lp.limiterEnabled) != 0;

    double* l = left_.Filter().GetBuffer();
    double* r = right_.Filter().GetBuffer();
    for (int i = 0; i < kBlockLength; ++i)
    {
        // Mono reads consecutive samples into the left buffer only; stereo reads interleaved
        // left/right pairs.
        l[i] = ToDouble(data[i * channels]);
        if constexpr (kStereo) r[i] = ToDouble(data[i * channels + 1]);
    }

    if (eqOn)
    {
        left_.Filter().FilterBlock();
        if constexpr (kStereo) right_.Filter().FilterBlock();
    }

    if (compOn)
    {
        const double scale = eightBit ? kCompScale8 : kCompScale16;
        // The setters run on every block, so dial values stored without lock_ take effect at the
        // next block. Example: for 16-bit samples, peak 1.0 and depth 0.5 give an upper threshold
        // of 16383 and a lower one of 8191.5.
        auto run = [scale](CCompressor& comp, const EqProfile& p, double* block)
        {
            const double peak = LoadField(p.compPeakLevel);
            comp.SetAttackTime(LoadField(p.attackSeconds));
            comp.SetReleaseTime(LoadField(p.releaseSeconds));
            comp.SetUpperThreshold(peak * scale);
            comp.SetLowerThreshold(peak * LoadField(p.compDepth) * scale);
            comp.SetMaxGain(LoadField(p.compMaxGain));
            comp.Process(block);
        };
        run(leftComp_, lp, l);
        // Mono uses only the left compressor with the left record.
        if constexpr (kStereo) run(rightComp_, rp, r);
    }

    // Output stage: master gain, the limiter that lowers it for good, back to samples.
    const double startGain = LoadField(lp.masterGain);
    double d = startGain;
    // Example: limiterPeak 0.995 gives a 16-bit ceiling of 0.995 * 32760 = 32596.2.
    const double ceiling = lp.limiterPeak * (eightBit ? kLimitScale8 : kLimitScale16);
    double g = d; // the factor the conversion applies to every sample of the block
    if (limitOn)
    {
        // The limiter only acts on a sample that the gain would take over the ceiling. When
        // the block's peak stays below it, which is the usual case, the gain holds for the
        // whole block; otherwise it is followed frame by frame and folded into the samples.
        const double peak = kStereo ? std::max(BlockPeak(l), BlockPeak(r)) : BlockPeak(l);
        // Example: gain 1.0 and a block peak of 40000 exceed 32596.2, so the per-sample path runs.
        if (std::fabs(d) * peak > ceiling)
        {
            for (int i = 0; i < kBlockLength; ++i)
            {
                // d only falls: a sample of 40000 sets d to about 0.815, every later sample uses
                // the lower value, and d is carried into the next block.
                if (std::fabs(d * l[i]) > ceiling) d = ceiling / std::fabs(l[i]);
                if constexpr (kStereo)
                    if (std::fabs(d * r[i]) > ceiling) d = ceiling / std::fabs(r[i]);
                l[i] *= d;
                if constexpr (kStereo) r[i] *= d;
            }
            // The lowered gain is already folded into l and r, so the conversion must not apply it
            // again.
            g = 1.0;
        }
    }
    for (int i = 0; i < kBlockLength; ++i)
    {
        if constexpr (eightBit)
        {
            if constexpr (kStereo)
            {
                data[2 * i] = To8Stereo(g * l[i]);
                data[2 * i + 1] = To8Stereo(g * r[i]);
            }
            else
            {
                data[i] = SaturatedSample8(g * l[i]);
            }
        }
        else
        {
            data[i * channels] = SaturatedSample16(g * l[i]);
            if constexpr (kStereo) data[i * channels + 1] = SaturatedSample16(g * r[i]);
        }
    }
    // The gain goes back for the next block, unless the master slider moved while this block
    // was processed: the user's value wins over the one this block started with.
    double expected = startGain;
    // The exchange succeeds only when masterGain still holds startGain. Otherwise expected
    // receives the slider's new value, and that value goes to the right record and the position.
    // Example: block starts at 1.0, limiter lowers d to 0.8, slider set to 0.5 meanwhile: d
    // becomes 0.5.
    if (!std::atomic_ref<double>(lp.masterGain).compare_exchange_strong(expected, d)) d = expected;
    StoreField(rp.masterGain, d);
    // Published on every block; TakeMasterSliderPosition reads it.
    masterPosition_.store(MasterPositionFromGain(d), std::memory_order_relaxed);

    if (meters)
    {
        // The meters read the converted output samples, after gain and limiting.
        const int stride = eightBit ? kMeterStride8 : kMeterStride16;
        for (int i = 0; i < kBlockLength; i += stride)
        {
            if constexpr (eightBit)
            {
                outputMeters_[0].FeedSample8(data[i * channels]);
                if constexpr (kStereo) outputMeters_[1].FeedSample8(data[i * channels + 1]);
            }
            else
            {
                outputMeters_[0].FeedSample(data[i * channels]);
                if constexpr (kStereo) outputMeters_[1].FeedSample(data[i * channels + 1]);
            }
        }
    }
}

// ---------------------------------------------------------------- controls

void CEqualizerUnit::Status(const std::string& text)
{
    // Holding viewMutex_ across the call keeps SetView from swapping the view out in the middle of
    // it.
    std::lock_guard lock(viewMutex_);
    if (view_) view_->ShowStatus(text);
}

void CEqualizerUnit::Flash()
{
    std::lock_guard lock(viewMutex_);
    if (view_) view_->Flash();
}

void CEqualizerUnit::ControlsChanged()
{
    std::lock_guard lock(viewMutex_);
    if (view_) view_->ControlsChanged();
}

void CEqualizerUnit::Message(const std::string& text)
{
    // With no sink, the message is dropped.
    if (sink_) sink_->MessageBox(text, kEqMessageCaption);
}

void CEqualizerUnit::RedesignLeftCopyRight()
{
    // Band settings are the same for both channels, so only the left bank is designed and the
    // right filter takes a copy. Callers hold lock_ here.
    left_.BuildResponse(sampleRate_);
    left_.Redesign();
    right_.Filter().CopyFrom(left_.Filter());
}

bool CEqualizerUnit::SetBandPosition(int band, int position, std::chrono::milliseconds lockWait)
{
    EqProfile& lp = left_.Profile();
    // The band is checked against bandCount, clamped to 32, before any lock is taken.
    if (band < 0 || band >= std::min(lp.bandCount, EqProfile::kMaxBands)) return false;
    const size_t b = static_cast<size_t>(band);
    position = std::clamp(position, 0, 100);
    auto lock = TryLockFor(lock_, lockWait);
    if (!lock) return false;
    lp.bandPosition[b] = position;
    right_.Profile().bandPosition[b] = position;
    RedesignLeftCopyRight();
    // Unlocking first keeps the view call from holding up the audio thread.
    lock.unlock();
    Status(BandStatusText(lp.bandFrequency[b], lp.rangeDb, position));
    return true;
}

void CEqualizerUnit::ShowBandStatus(int band)
{
    const EqProfile& lp = left_.Profile();
    if (band < 0 || band >= std::min(lp.bandCount, EqProfile::kMaxBands)) return;
    const size_t b = static_cast<size_t>(band);
    Status(BandStatusText(lp.bandFrequency[b], lp.rangeDb, lp.bandPosition[b]));
}

void CEqualizerUnit::SetDial(EqDial dial, double value, const std::string& status)
{
    auto both = [&](double EqProfile::*field)
    {
        // The same value goes to both records without lock_; the audio thread reads it at its next
        // block.
        StoreField(left_.Profile().*field, value);
        StoreField(right_.Profile().*field, value);
    };
    switch (dial)
    {
    case EqDial::Master:
        // The right bank takes it at the end of the next block.
        userMaster_.store(value, std::memory_order_relaxed);
        StoreField(left_.Profile().masterGain, value);
        break;
    case EqDial::CompGain:
        both(&EqProfile::compMaxGain);
        // The compressors are also told directly; each may wait up to 100 ms for its own lock.
        leftComp_.SetMaxGain(value);
        rightComp_.SetMaxGain(value);
        break;
    case EqDial::CompDepth:
        both(&EqProfile::compDepth);
        break;
    case EqDial::Attack:
        both(&EqProfile::attackSeconds);
        break;
    case EqDial::Release:
        both(&EqProfile::releaseSeconds);
        break;
    case EqDial::PeakLevel:
        both(&EqProfile::compPeakLevel);
        break;
    }
    Status(status);
}

void CEqualizerUnit::SetDialToDefault(EqDial dial)
{
    // A default-constructed record supplies the home values, for example master gain 1.0 and
    // attack 0.1 s.
    const EqProfile home;
    switch (dial)
    {
    case EqDial::Master:
        return SetDial(dial, home.masterGain, MasterGainStatusText(home.masterGain));
    case EqDial::CompGain:
        return SetDial(dial, home.compMaxGain, CompGainStatusTextFor(home.compMaxGain));
    case EqDial::CompDepth:
        return SetDial(dial, home.compDepth, CompDepthStatusTextFor(home.compDepth));
    case EqDial::Attack:
        return SetDial(dial, home.attackSeconds, AttackStatusTextFor(home.attackSeconds));
    case EqDial::Release:
        return SetDial(dial, home.releaseSeconds, ReleaseStatusTextFor(home.releaseSeconds));
    case EqDial::PeakLevel:
        return SetDial(dial, home.compPeakLevel, PeakLevelStatusTextFor(home.compPeakLevel));
    }
}

void CEqualizerUnit::SetMasterGainPosition(int position)
{
    // Only the master position is clamped here; the other dials pass their position on as given.
    const double gain = MasterGainFromPosition(std::clamp(position, 0, 100));
    SetDial(EqDial::Master, gain, MasterGainStatusText(gain));
}

void CEqualizerUnit::SetCompGainPosition(int position)
{
    SetDial(EqDial::CompGain, CompMaxGainFromPosition(position), CompGainStatusText(position));
}

void CEqualizerUnit::SetCompDepthPosition(int position)
{
    SetDial(EqDial::CompDepth, CompDepthFromPosition(position), CompDepthStatusText(position));
}

void CEqualizerUnit::SetAttackPosition(int position)
{
    SetDial(EqDial::Attack, AttackSecondsFromPosition(position), AttackStatusText(position));
}

void CEqualizerUnit::SetReleasePosition(int position)
{
    SetDial(EqDial::Release, ReleaseSecondsFromPosition(position), ReleaseStatusText(position));
}

void CEqualizerUnit::SetPeakLevelPosition(int position)
{
    SetDial(EqDial::PeakLevel, PeakLevelFromPosition(position), PeakLevelStatusText(position));
}

void CEqualizerUnit::SetLimiterEnabled(bool on)
{
    StoreField(left_.Profile().limiterEnabled, int32_t{on});
    StoreField(right_.Profile().limiterEnabled, int32_t{on});
    Status(LimiterStatusText(on));
}

void CEqualizerUnit::SetCompressorEnabled(bool on)
{
    StoreField(left_.Profile().compEnabled, int32_t{on});
    StoreField(right_.Profile().compEnabled, int32_t{on});
    Status(CompressorStatusText(on));
}

void CEqualizerUnit::SetEqEnabled(bool on)
{
    StoreField(left_.Profile().eqEnabled, int32_t{on});
    StoreField(right_.Profile().eqEnabled, int32_t{on});
    Status(EqStatusText(on));
}

void CEqualizerUnit::SetBypass(bool on)
{
    // History is cleared only when the switch goes from on to off.
    const bool was = bypass_.exchange(on, std::memory_order_relaxed);
    if (was && !on)
    {
        // What the filters and compressors hold is audio of before the bypass.
        if (auto lock = TryLockFor(lock_, kEditWait))
        {
            // When the lock is missed, the old history stays in the filters and compressors.
            left_.Filter().ClearTail();
            right_.Filter().ClearTail();
            leftComp_.ClearDelay();
            rightComp_.ClearDelay();
        }
    }
    Status(BypassStatusText(on));
}

void CEqualizerUnit::MarkClean()
{
    // clean_ is what was last saved or loaded; userMaster_ restarts from its gain.
    clean_ = GetProfile();
    userMaster_.store(clean_.masterGain, std::memory_order_relaxed);
}

bool CEqualizerUnit::IsModified() const
{
    // What a save would write, less what the unit changes by itself: the name, and the
    // master gain the limiter lowers (the user's last setting of it counts instead).
    const EqProfile now = GetProfile();
    const EqProfile& was = clean_;
    // Only the used bands are compared; the positions of entries beyond bandCount do not count.
    const int bands = std::clamp(now.bandCount, 0, EqProfile::kMaxBands);
    for (int i = 0; i < bands; ++i)
    {
        const auto k = static_cast<size_t>(i);
        if (now.bandFrequency[k] != was.bandFrequency[k] ||
            now.bandPosition[k] != was.bandPosition[k])
            return true;
    }
    // Doubles are compared exactly; a dial moved away and back computes the same value from the
    // same position, so it counts as unchanged.
    return now.bandCount != was.bandCount || now.rangeDb != was.rangeDb ||
           now.eqEnabled != was.eqEnabled || now.compEnabled != was.compEnabled ||
           now.compMaxGain != was.compMaxGain || now.attackSeconds != was.attackSeconds ||
           now.releaseSeconds != was.releaseSeconds || now.compDepth != was.compDepth ||
           now.limiterEnabled != was.limiterEnabled || now.compPeakLevel != was.compPeakLevel ||
           userMaster_.load(std::memory_order_relaxed) != was.masterGain;
}

std::vector<double> CEqualizerUnit::ResponseDb(std::span<const double> hz) const
{
    std::vector<double> taps;
    int rate = 0;
    {
        auto lock = TryLockFor(lock_, kEditWait);
        // The taps are copied under the lock and evaluated after it is released, so the audio
        // thread is not held for the loops. A missed lock returns an empty vector, not one value
        // per frequency.
        if (!lock) return {};
        const auto c = left_.Filter().GetCoefficients();
        taps.assign(c.begin(), c.end());
        rate = sampleRate_;
    }
    std::vector<double> db;
    db.reserve(hz.size());
    for (double f : hz)
    {
        // f / rate is in cycles per sample; with no rate, every point is evaluated at 0 Hz.
        const double a = CEqFilterBank::AmplitudeAt(taps, rate > 0 ? f / rate : 0.0);
        // The 1e-6 floor keeps log10 finite, so no point goes below -120 dB.
        db.push_back(20.0 * std::log10(std::max(a, 1e-6)));
    }
    return db;
}

EqControlPositions CEqualizerUnit::GetControlPositions() const
{
    const EqProfile p = GetProfile();
    EqControlPositions c;
    c.bandCount = std::clamp(p.bandCount, 0, EqProfile::kMaxBands);
    for (size_t i = 0; i < c.band.size(); ++i)
        c.band[i] = p.bandPosition[i];
    c.master = MasterPositionFromGain(p.masterGain);
    c.compGain = CompGainPositionFromGain(p.compMaxGain);
    c.compDepth = CompDepthPositionFromDepth(p.compDepth);
    c.attack = AttackPositionFromSeconds(p.attackSeconds);
    c.release = ReleasePositionFromSeconds(p.releaseSeconds);
    c.peakLevel = PeakLevelPositionFromLevel(p.compPeakLevel);
    c.limiter = p.limiterEnabled != 0;
    c.compressor = p.compEnabled != 0;
    c.eq = p.eqEnabled != 0;
    return c;
}

bool CEqualizerUnit::IsBandEnabled(int band) const
{
    const EqProfile& p = left_.Profile();
    if (band < 0 || band >= EqProfile::kMaxBands) return false;
    // Example: at 48000 Hz, a band at 15000 Hz is enabled and one at 24000 Hz is not.
    return p.bandFrequency[static_cast<size_t>(band)] < sampleRate_ / 2;
}

EqProfile CEqualizerUnit::GetProfile() const
{
    return SnapshotProfile(left_.Profile());
}
EqProfile CEqualizerUnit::GetRightProfile() const
{
    return SnapshotProfile(right_.Profile());
}

// ---------------------------------------------------------------- profiles

void CEqualizerUnit::InitProfiles()
{
    names_ = ListEqProfiles(folder_);
    selected_ = -1;
    if (names_.empty())
    {
        // First start: the defaults become the profile "Flat".
        names_.push_back("Flat");
        selected_ = 0;
        // The current record is saved as "Flat"; if the save fails, a message is shown and the
        // name stays in the list.
        SaveProfile();
    }
    else
    {
        // The entry shown selected is the one loaded.
        OnProfileSelected(0);
    }
    ControlsChanged();
}

std::string CEqualizerUnit::GetSelectedProfileName() const
{
    if (selected_ < 0 || selected_ >= static_cast<int>(names_.size())) return {};
    return names_[static_cast<size_t>(selected_)];
}

void CEqualizerUnit::SelectProfileByName(const std::string& name)
{
    const auto it = std::find(names_.begin(), names_.end(), name);
    if (it == names_.end()) return;
    OnProfileSelected(static_cast<int>(it - names_.begin()));
}

void CEqualizerUnit::OnProfileSelected(int index)
{
    if (index < 0 || index >= static_cast<int>(names_.size())) return;
    selected_ = index;
    const int rc = LoadProfile(names_[static_cast<size_t>(index)]);
    if (rc != 0)
    {
        char text[64];
        // The reason is printed as a number; a refused record also gets its sentence from
        // loadProblem_.
        std::snprintf(text, sizeof text, "Load failed. Reason: %d", rc);
        std::string message = text;
        if (rc == kLoadBadRecord) message += "\r\n" + loadProblem_;
        Message(message);
    }
    ControlsChanged();
}

int CEqualizerUnit::LoadProfile(const std::string& name)
{
    return LoadProfileFile(EqProfilePath(folder_, name));
}

int CEqualizerUnit::LoadProfileFile(const std::string& path)
{
    loadProblem_.clear();
    // The wait is longer than for edits because the file is read while the lock is held.
    auto lock = TryLockFor(lock_, kLoadWait);
    if (!lock) return kLoadBusy;
    // Non-blocking and regular files only: a fifo or device named like a profile must not
    // stall the load while it holds the lock the audio needs.
    CFileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st
    {
    };
    if (!file.IsOpen() || ::fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode))
        return kLoadCannotOpen;
    std::array<uint8_t, kEqProfileBytes> bytes{};
    size_t got = 0;
    // At most 592 bytes are read; end of file or a read error stops early with got below that, and
    // EINTR retries.
    while (got < bytes.size())
    {
        const ssize_t r = ::read(file.Get(), bytes.data() + got, bytes.size() - got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<size_t>(r);
    }
    file.Reset();

    // A short file only replaces the fields it reaches.
    EqProfile left = SnapshotProfile(left_.Profile());
    EqProfile right = SnapshotProfile(right_.Profile());
    OverlayProfileBytes(left, std::span(bytes.data(), got));
    OverlayProfileBytes(right, std::span(bytes.data(), got));
    for (EqProfile* p : {&left, &right})
    {
        // A peak level out of range is replaced rather than refused; the negated test also catches
        // NaN.
        if (!(p->compPeakLevel >= 0.1 && p->compPeakLevel <= 2.0)) p->compPeakLevel = 1.0;
    }
    // Example: a file with both stages off and master gain 0.2 loads at 1.0.
    if (left.compEnabled == 0 && left.eqEnabled == 0 && left.masterGain < kQuietMasterGain)
    {
        left.masterGain = 1.0;
        right.masterGain = 1.0;
    }
    // A record that would drive the design out of bounds is refused, not used.
    loadProblem_ = CheckLoadedProfile(left);
    if (loadProblem_.empty()) loadProblem_ = CheckLoadedProfile(right);
    if (!loadProblem_.empty()) return kLoadBadRecord;

    // Design rather than Redesign, so the new filters start from silence, as do the compressors'
    // delay lines.
    left_.Profile() = left;
    right_.Profile() = right;
    left_.BuildResponse(sampleRate_);
    left_.Design();
    right_.BuildResponse(sampleRate_);
    right_.Design();
    leftComp_.ClearDelay();
    rightComp_.ClearDelay();
    // MarkClean and ControlsChanged run after the unlock; the snapshot reads the shared fields
    // with LoadField.
    lock.unlock();
    MarkClean();
    ControlsChanged();
    return 0;
}

bool CEqualizerUnit::SaveProfile()
{
    const std::string name = GetSelectedProfileName();
    if (name.empty()) return false;
    // The name goes into the left record, which is the one GetProfile snapshots for the file.
    SetProfileName(left_.Profile(), name);
    // The folder is created first, so the first save also makes it.
    const bool ok = EnsureEqProfileFolder(folder_) &&
                    WriteEqProfileFile(EqProfilePath(folder_, name), GetProfile());
    if (!ok)
    {
        Message("Unable to save equalizer profile information.");
        return false;
    }
    MarkClean();
    Status(SavedProfileStatusText(name));
    Flash();
    return true;
}

bool CEqualizerUnit::NewProfile(const std::string& typed)
{
    const auto name = NewProfileName(typed);
    if (!name) return false;
    if (std::find(names_.begin(), names_.end(), *name) == names_.end())
    {
        names_.push_back(*name);
        SortProfileNames(names_);
    }
    // Sorting moves the new name, so its index is looked up after the sort; an existing name is
    // just selected and overwritten.
    selected_ = static_cast<int>(std::find(names_.begin(), names_.end(), *name) - names_.begin());
    return SaveProfile();
}

bool CEqualizerUnit::ResetBands()
{
    const int count = std::clamp(left_.Profile().bandCount, 0, EqProfile::kMaxBands);
    auto lock = TryLockFor(lock_, kEditWait);
    if (!lock) return false;
    for (int i = 0; i < count; ++i)
    {
        // Only the used bands are centred; the entries beyond bandCount keep their positions.
        left_.Profile().bandPosition[static_cast<size_t>(i)] = EqProfile::kCenterPosition;
        right_.Profile().bandPosition[static_cast<size_t>(i)] = EqProfile::kCenterPosition;
    }
    RedesignLeftCopyRight();
    lock.unlock();
    ControlsChanged();
    Status(kResetStatusText);
    return true;
}

bool CEqualizerUnit::ApplyEdit(const EqProfile& edited)
{
    auto lock = TryLockFor(lock_, kEditWait);
    if (!lock) return false;
    // The editor changes the frequencies and the range; the rest of the record may have
    // moved on meanwhile (the limiter lowers the gain), so only those are taken.
    for (CEqFilterBank* bank : {&left_, &right_})
    {
        // The whole frequency array and the range are taken; bandCount and every other field keep
        // their current values.
        bank->Profile().bandFrequency = edited.bandFrequency;
        bank->Profile().rangeDb = edited.rangeDb;
    }
    RedesignLeftCopyRight();
    lock.unlock();
    ControlsChanged();
    return true;
}
