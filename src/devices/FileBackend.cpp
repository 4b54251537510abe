#include "devices/FileBackend.h"

#include "devices/BufferQueue.h"
#include "files/AudioFile.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
// How often the simulated device wakes: fine enough to keep a queue of short buffers moving
// at test speeds, and at real time about as often as a sound card asks for data.
constexpr auto kFastTick = std::chrono::milliseconds(10);
constexpr auto kRealTimeTick = std::chrono::milliseconds(20);
constexpr std::chrono::milliseconds TickFor(double speed)
{
    return speed > 1.0 ? kFastTick : kRealTimeTick;
}
constexpr int kResetWaitMs = 1000;

// Runs a device-side step at the pace of a sample clock, in a thread of its own.
class CDeviceClock
{
public:
    CDeviceClock() = default;
    CDeviceClock(const CDeviceClock&) = delete;
    CDeviceClock& operator=(const CDeviceClock&) = delete;
    ~CDeviceClock() { Stop(); }

    // step(frames) is called with the frames due since the previous call.
    template <typename Step>
    void Start(double framesPerSecond, std::chrono::milliseconds tick, Step step)
    {
        stop_.store(false);
        thread_ = std::thread(
            [this, framesPerSecond, tick, step]() mutable
            {
                using Clock = std::chrono::steady_clock;
                const auto start = Clock::now();
                auto next = start;
                uint64_t done = 0;
                while (!stop_.load(std::memory_order_acquire))
                {
                    next += tick;
                    std::this_thread::sleep_until(next);
                    const double elapsed =
                        std::chrono::duration<double>(Clock::now() - start).count();
                    const auto due = static_cast<uint64_t>(elapsed * framesPerSecond);
                    if (due > done)
                    {
                        step(due - done);
                        done = due;
                    }
                    // A clock that fell far behind (a stopped process) does not race to catch up.
                    if (Clock::now() > next + 10 * tick) next = Clock::now();
                }
            });
    }
    void Stop()
    {
        stop_.store(true, std::memory_order_release);
        if (thread_.joinable()) thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

uint32_t ChunkBytes(const PcmFormat& f, double speed)
{
    // Scratch for four ticks of audio; longer steps are cut into pieces.
    const double frames =
        f.sampleRate * speed * 4 * std::chrono::duration<double>(TickFor(speed)).count();
    return static_cast<uint32_t>(std::max(1.0, frames)) * static_cast<uint32_t>(f.BlockAlign());
}

class CFileOutDevice : public IWaveOutDevice
{
public:
    CFileOutDevice(const PcmFormat& f, CAutoResetEvent* event) : format_(f), queue_(event) {}
    ~CFileOutDevice() override
    {
        clock_.Stop();
        file_.Close();
    }

    int Open(const std::string& path, double speed)
    {
        if (!path.empty())
        {
            file_.SetFormat(
                MakeWaveFormat(format_.channels, format_.sampleRate, format_.bitsPerSample));
            if (file_.Open(path, MODE_WAVE_WRITE) != 0) return wavecode::kAllocated;
        }
        scratch_.resize(ChunkBytes(format_, speed));
        clock_.Start(format_.sampleRate * speed, TickFor(speed),
                     [this](uint64_t frames) { Step(frames); });
        return wavecode::kOk;
    }

    int Prepare(WaveHeader& h) override { return queue_.Prepare(h); }
    int Unprepare(WaveHeader& h) override { return queue_.Unprepare(h); }
    int Write(WaveHeader& h) override { return queue_.Write(h); }
    int Pause() override
    {
        queue_.SetPaused(true);
        return wavecode::kOk;
    }
    int Restart() override
    {
        queue_.SetPaused(false);
        return wavecode::kOk;
    }
    int Reset() override
    {
        return queue_.RequestReset(kResetWaitMs) ? wavecode::kOk : wavecode::kError;
    }
    int Close() override
    {
        if (queue_.HasQueued()) return wavecode::kStillPlaying;
        clock_.Stop();
        file_.Close();
        return wavecode::kOk;
    }

private:
    void Step(uint64_t frames)
    {
        const uint64_t align = static_cast<uint64_t>(format_.BlockAlign());
        uint64_t bytes = frames * align;
        do
        {
            const auto n = static_cast<uint32_t>(std::min<uint64_t>(bytes, scratch_.size()));
            const uint32_t got = queue_.Pull(scratch_.data(), n);
            if (got > 0 && file_.GetMode() == MODE_WAVE_WRITE)
                file_.WriteBytes(scratch_.data(), got);
            bytes -= n;
        } while (bytes > 0);
    }

    PcmFormat format_;
    COutputQueue queue_;
    CAudioFile file_;
    std::vector<uint8_t> scratch_;
    CDeviceClock clock_; // last: stops before the members it uses go away
};

// Converts interleaved 8- or 16-bit PCM between channel counts and widths (no resampling).
void ConvertFrames(const uint8_t* in, const PcmFormat& from, uint8_t* out, const PcmFormat& to,
                   uint32_t frames)
{
    const int inAlign = from.BlockAlign();
    const int outAlign = to.BlockAlign();
    for (uint32_t i = 0; i < frames; ++i)
    {
        const uint8_t* src = in + static_cast<size_t>(i) * inAlign;
        auto sample = [&](int c) -> int
        {
            c = std::min(c, from.channels - 1);
            if (from.bitsPerSample == 8) return (src[c] - 128) * 256;
            int16_t v;
            std::memcpy(&v, src + 2 * c, 2);
            return v;
        };
        uint8_t* dst = out + static_cast<size_t>(i) * outAlign;
        for (int c = 0; c < to.channels; ++c)
        {
            int v = sample(c);
            if (to.channels == 1 && from.channels >= 2) v = (sample(0) + sample(1)) / 2;
            if (to.bitsPerSample == 8)
                dst[c] = static_cast<uint8_t>((v >> 8) + 128);
            else
            {
                const auto s = static_cast<int16_t>(v);
                std::memcpy(dst + 2 * c, &s, 2);
            }
        }
    }
}

class CFileInDevice : public IWaveInDevice
{
public:
    CFileInDevice(const PcmFormat& f, CAutoResetEvent* event,
                  const std::vector<FileInputFault>& faults)
        : format_(f), queue_(event), faults_(faults)
    {
        std::sort(faults_.begin(), faults_.end(),
                  [](const auto& a, const auto& b) { return a.atSeconds < b.atSeconds; });
    }
    ~CFileInDevice() override
    {
        clock_.Stop();
        file_.Close();
    }

    int Open(const std::string& path, double speed)
    {
        if (!path.empty())
        {
            if (file_.Open(path, MODE_WAVE_READ) != 0) return wavecode::kAllocated;
            const WaveFormatBlock b = file_.GetFormat();
            source_ = PcmFormat{b.channels, static_cast<int>(b.samplesPerSec), b.bitsPerSample};
            const bool same = source_.channels == format_.channels &&
                              source_.bitsPerSample == format_.bitsPerSample;
            const bool convertible = (source_.bitsPerSample == 8 || source_.bitsPerSample == 16) &&
                                     (format_.bitsPerSample == 8 || format_.bitsPerSample == 16);
            if (file_.GetLength() == 0 || (!same && !convertible) || source_.BlockAlign() <= 0)
                file_.Close(); // silence
            else
                convert_ = !same;
        }
        const uint32_t chunk = ChunkBytes(format_, speed);
        silence_ = format_.bitsPerSample == 8 ? 0x80 : 0;
        out_.assign(chunk, silence_);
        const uint32_t frames = chunk / static_cast<uint32_t>(format_.BlockAlign());
        in_.resize(static_cast<size_t>(frames) *
                   static_cast<size_t>(std::max(1, source_.BlockAlign())));
        speed_ = speed;
        clock_.Start(format_.sampleRate * speed, TickFor(speed), [this](uint64_t n) { Step(n); });
        return wavecode::kOk;
    }

    int Prepare(WaveHeader& h) override { return queue_.Prepare(h); }
    int Unprepare(WaveHeader& h) override { return queue_.Unprepare(h); }
    int AddBuffer(WaveHeader& h) override { return queue_.AddBuffer(h); }
    bool TakeDropout(uint64_t upTo, InputDropout& dropout) override
    {
        return queue_.TakeDropout(upTo, dropout);
    }
    int Start() override
    {
        queue_.SetStarted(true);
        return wavecode::kOk;
    }
    int Stop() override
    {
        queue_.SetStarted(false);
        return wavecode::kOk;
    }
    int Reset() override
    {
        queue_.SetStarted(false);
        return queue_.RequestReset(kResetWaitMs) ? wavecode::kOk : wavecode::kError;
    }
    int Close() override
    {
        if (queue_.HasQueued()) return wavecode::kStillPlaying;
        clock_.Stop();
        file_.Close();
        return wavecode::kOk;
    }

private:
    // Unlike a sound card, the file source waits for a slow engine: what found no buffer is
    // offered again at the next tick, so a recording of the file is the file, without gaps.
    void Step(uint64_t frames)
    {
        if (!queue_.IsStarted())
        {
            queue_.Push(nullptr, 0); // still answers a reset
            return;
        }
        const auto align = static_cast<uint32_t>(format_.BlockAlign());
        const uint32_t maxFrames = static_cast<uint32_t>(out_.size()) / align;
        const uint64_t forgiven = std::min(frames, forgive_);
        frames -= forgiven;
        forgive_ -= forgiven;
        while (frames > 0 || pending_ > 0)
        {
            if (pending_ == 0)
            {
                uint64_t due = frames;
                if (nextFault_ < faults_.size())
                {
                    const auto at =
                        static_cast<uint64_t>(faults_[nextFault_].atSeconds * format_.sampleRate);
                    if (at <= filled_)
                    {
                        frames -= PlayFault(faults_[nextFault_++], frames);
                        continue;
                    }
                    due = std::min(due, at - filled_);
                }
                const auto n = static_cast<uint32_t>(std::min<uint64_t>(due, maxFrames));
                Fill(n);
                filled_ += n;
                pendingAt_ = 0;
                pending_ = n * align;
                frames -= n;
            }
            const uint32_t used = queue_.Push(out_.data() + pendingAt_, pending_);
            pendingAt_ += used;
            pending_ -= used;
            if (pending_ > 0) break; // no buffer queued: the clock's debt is forgiven
        }
    }

    // Stalls or drops as the fault says: the input it skips is lost and the clock's debt for
    // it forgiven, so the take runs on from later input, shorter by the loss. Returns how
    // much of frames (due now) the loss used up.
    uint64_t PlayFault(const FileInputFault& fault, uint64_t frames)
    {
        uint64_t lost = fault.dropFrames;
        if (fault.stallMs > 0)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(fault.stallMs));
            lost += static_cast<uint64_t>(fault.stallMs * 0.001 * format_.sampleRate * speed_);
        }
        const auto maxFrames =
            static_cast<uint32_t>(out_.size()) / static_cast<uint32_t>(format_.BlockAlign());
        for (uint64_t skipped = 0; skipped < lost;)
        {
            const auto n = static_cast<uint32_t>(std::min<uint64_t>(lost - skipped, maxFrames));
            Fill(n);
            skipped += n;
        }
        filled_ += lost;
        queue_.NoteLoss(lost);
        const uint64_t used = std::min(frames, lost);
        forgive_ += lost - used;
        return used;
    }

    // Reads n frames of input into out_, looping over the source file.
    void Fill(uint32_t n)
    {
        const auto align = static_cast<uint32_t>(format_.BlockAlign());
        if (file_.GetMode() != MODE_WAVE_READ)
        {
            std::fill(out_.begin(), out_.begin() + n * align, silence_);
            return;
        }
        const auto srcAlign = static_cast<uint32_t>(source_.BlockAlign());
        uint8_t* target = convert_ ? in_.data() : out_.data();
        uint32_t got = 0;
        int emptyReads = 0;
        while (got < n)
        {
            const uint32_t want = (n - got) * srcAlign;
            const uint32_t bytes = file_.ReadBytes(target + got * srcAlign, want);
            got += bytes / srcAlign;
            if (bytes < want) file_.Seek(0); // loop
            if (bytes == 0 && ++emptyReads > 1)
            {
                // Nothing readable even from the start: the rest is silence.
                std::fill(target + got * srcAlign, target + n * srcAlign,
                          static_cast<uint8_t>(source_.bitsPerSample == 8 ? 0x80 : 0));
                break;
            }
        }
        if (convert_) ConvertFrames(in_.data(), source_, out_.data(), format_, n);
    }

    PcmFormat format_;
    PcmFormat source_{};
    CInputQueue queue_;
    CAudioFile file_;
    bool convert_ = false;
    uint8_t silence_ = 0;
    uint32_t pending_ = 0; // bytes of out_ not yet taken by a buffer
    uint32_t pendingAt_ = 0;
    double speed_ = 1.0;
    std::vector<FileInputFault> faults_;
    size_t nextFault_ = 0;
    uint64_t filled_ = 0;  // frames of input read or lost so far (clock thread)
    uint64_t forgive_ = 0; // frames of clock debt a loss already stood for
    std::vector<uint8_t> in_;
    std::vector<uint8_t> out_;
    CDeviceClock clock_; // last: stops before the members it uses go away
};
} // namespace

int CFileAudioBackend::OpenOutput(const PcmFormat& format, CAutoResetEvent* event,
                                  std::unique_ptr<IWaveOutDevice>& device)
{
    if (format.channels < 1 || format.bitsPerSample < 8 || format.bitsPerSample % 8 != 0 ||
        format.sampleRate <= 0)
        return wavecode::kBadFormat;
    auto d = std::make_unique<CFileOutDevice>(format, event);
    if (int rc = d->Open(outPath_, speed_); rc != 0) return rc;
    if (event) event->Set(); // the device announces that it is open
    device = std::move(d);
    return wavecode::kOk;
}

int CFileAudioBackend::OpenInput(const PcmFormat& format, CAutoResetEvent* event,
                                 std::unique_ptr<IWaveInDevice>& device)
{
    if (format.channels < 1 || format.bitsPerSample < 8 || format.bitsPerSample % 8 != 0 ||
        format.sampleRate <= 0)
        return wavecode::kBadFormat;
    auto d = std::make_unique<CFileInDevice>(format, event, faults_);
    if (int rc = d->Open(inPath_, speed_); rc != 0) return rc;
    if (event) event->Set();
    device = std::move(d);
    return wavecode::kOk;
}
