#include "convert/TrackExtractor.h"

#include "convert/LevelTracker.h"
#include "core/MessageSink.h"
#include "core/SafeOutput.h"
#include "files/AudioFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace
{
constexpr int kFullScale = 32767;
constexpr int kShortWindow = 2205; // 50 ms
constexpr int kLongWindow = 10000; // about 227 ms
constexpr int kWarmUpFrames = 10000;
constexpr int kQuietRun = 20000; // quiet frames that mark a gap
constexpr int kConfirmFrames = 22000;
constexpr int kStartLevel = 5; // thousandths of full scale
constexpr int kBackupLevel = 7;
constexpr int kBodyLevel = 8;
constexpr int kFadeInFirst = -10240;
constexpr int kFadeInStep = 5;
constexpr double kFadeInScale = 2048.0;
constexpr int kMinFadeOut = 64000;
constexpr int kFadeOutExtra = 1000;
constexpr uint32_t kRate = 44100;
constexpr int kMinKeptSeconds = 10;
constexpr int64_t kEndMargin = 441000; // 10 s
constexpr int kStereo16Code = 0;
constexpr uint32_t kCacheFrames = 8192;

int16_t Left(uint32_t frame)
{
    return static_cast<int16_t>(frame & 0xFFFF);
}
int16_t Right(uint32_t frame)
{
    return static_cast<int16_t>(frame >> 16);
}
uint32_t MakeFrame(int l, int r)
{
    return static_cast<uint16_t>(static_cast<int16_t>(l)) |
           static_cast<uint32_t>(static_cast<uint16_t>(static_cast<int16_t>(r))) << 16;
}
// Both channels halved with truncation toward zero, then added.
int32_t Mix(uint32_t frame)
{
    return Right(frame) / 2 + Left(frame) / 2;
}
uint32_t Scale(uint32_t frame, double gain)
{
    return MakeFrame(static_cast<int>(Left(frame) * gain), static_cast<int>(Right(frame) * gain));
}

// Frame-at-a-time reading with seeks, served from a block cache: the search walks forwards
// and, when backing up to a track's first sound, backwards.
class CFrameCursor
{
public:
    explicit CFrameCursor(CAudioFile& file)
        : file_(file), length_(file.GetLength()), cache_(kCacheFrames)
    {
    }
    uint32_t Position() const { return pos_; }
    void Seek(uint32_t frame)
    {
        if (frame <= length_) pos_ = frame;
    }
    // False at the end of the file or on a read error.
    bool Read(uint32_t& frame)
    {
        if (pos_ >= length_) return false;
        if (pos_ < start_ || pos_ >= start_ + count_)
        {
            // Going backwards, fill the cache with the frames before this one.
            start_ = pos_ < start_ && pos_ + 1 >= kCacheFrames ? pos_ + 1 - kCacheFrames
                     : pos_ < start_                           ? 0
                                                               : pos_;
            file_.Seek(start_);
            count_ = file_.ReadFrames32(cache_.data(),
                                        std::min<uint32_t>(kCacheFrames, length_ - start_));
            if (pos_ < start_ || pos_ >= start_ + count_)
            {
                count_ = 0;
                return false;
            }
        }
        frame = cache_[pos_ - start_];
        ++pos_;
        return true;
    }

private:
    CAudioFile& file_;
    uint32_t length_;
    std::vector<uint32_t> cache_;
    uint32_t start_ = 0;
    uint32_t count_ = 0;
    uint32_t pos_ = 0;
};

// Buffered appends to a track file, with a step back for the trimmed silence.
class CFrameWriter
{
public:
    explicit CFrameWriter(CAudioFile& file) : file_(file) { buffer_.reserve(kCacheFrames); }
    bool Write(uint32_t frame)
    {
        buffer_.push_back(frame);
        return buffer_.size() < kCacheFrames || Flush();
    }
    bool Flush()
    {
        const auto n = static_cast<uint32_t>(buffer_.size());
        const bool ok = n == 0 || file_.WriteFrames32(buffer_.data(), n) == n;
        position_ += n;
        buffer_.clear();
        return ok;
    }
    bool SeekBack(uint32_t frames)
    {
        if (!Flush()) return false;
        position_ = position_ > frames ? position_ - frames : 0;
        file_.Seek(position_);
        return true;
    }

private:
    CAudioFile& file_;
    std::vector<uint32_t> buffer_;
    uint32_t position_ = 0;
};

std::string Printf(const char* pattern, auto... args)
{
    char text[512];
    std::snprintf(text, sizeof text, pattern, args...);
    return text;
}

std::string TrackName(const std::string& folder, int track)
{
    std::string number = Printf("%2d", track);
    if (number[0] == ' ') number[0] = '0';
    return folder + "track" + number + ".wav";
}
} // namespace

int CTrackExtractor::Run(const JobCallbacks& job)
{
    auto Message = [&job](const std::string& text) { job.Message(text, kCaption); };
    auto Caption = [&job](const std::string& text) { job.Status(text); };
    auto Cancelled = [&job] { return job.Cancelled(); };
    first_ = highest_ = -1;
    kept_ = false;
    dropped_.clear();
    int track = startTrack < kMinTrack || startTrack > kMaxTrack ? 1 : startTrack;
    if (input.empty()) return kExtractFailed;
    const int64_t quietInterval = std::clamp(interval, kMinInterval, kMaxInterval);
    const int dead = std::clamp(deadTime, kMinDeadTime, kMaxDeadTime);
    std::string target = folder;
    if (!target.empty() && target.back() != '/') target += '/';

    CAudioFile in;
    if (in.Open(input, MODE_WAVE_READ) != 0)
    {
        Message(Printf("Error opening input file %s.", input.c_str()));
        return kExtractFailed;
    }
    if (in.GetMode() != MODE_WAVE_READ || in.GetFormatCode() != kStereo16Code)
    {
        Message("Input file must be in 44 KHz, STEREO format!");
        return kExtractFailed;
    }

    CLevelTracker shortTracker(kFullScale, kShortWindow);
    CLevelTracker longTracker(kFullScale, kLongWindow);
    const int64_t fadeOut =
        quietInterval > kMinFadeOut ? quietInterval + kFadeOutExtra : kMinFadeOut;
    const int64_t total = in.GetLength();
    auto report = [&](int64_t j)
    {
        job.Progress(ProgressPosition(static_cast<uint64_t>(std::max<int64_t>(0, j)),
                                      static_cast<uint64_t>(std::max<int64_t>(1, total))));
    };
    report(0);

    CFrameCursor reader(in);
    uint32_t frame = 0;
    shortTracker.Reset();
    for (int i = 0; i < kWarmUpFrames && reader.Read(frame); ++i)
        shortTracker.Push(Mix(frame));
    reader.Seek(0);

    int64_t j = 0;
    int32_t dc = 0;
    while (j < total)
    {
        // a. Wait until 22000 frames have passed since the last long quiet run.
        shortTracker.Reset();
        Caption(Printf("Extractor is looking for track %d.", track));
        int quiet = kQuietRun;
        int countdown = kConfirmFrames;
        bool atEnd = false;
        while (countdown != 0)
        {
            if (j >= total)
            {
                atEnd = true;
                break;
            }
            // The search between tracks may run a long way through silence.
            if (j % kCacheFrames == 0)
            {
                if (Cancelled()) return kExtractCancelled;
                report(j);
            }
            if (!reader.Read(frame)) frame = 0;
            shortTracker.Push(Mix(frame));
            if (shortTracker.GetLevel() >= kStartLevel)
                quiet = 0;
            else if (++quiet > kQuietRun)
                countdown = kConfirmFrames;
            --countdown;
            ++j;
        }
        if (atEnd) break;
        const int64_t confirmed = j;
        report(j);

        // b. The first free number: an existing file of any kind is never overwritten.
        std::string name = TrackName(target, track);
        std::error_code ec;
        while (std::filesystem::exists(name, ec))
            name = TrackName(target, ++track);
        // Each track is written beside its name and takes it only when it is kept (or cut by a
        // cancel that keeps it as far as it got): a failed or killed run leaves no torn file.
        CSafeOutput safe(name);
        CAudioFile out;
        out.SetFormatCode(kStereo16Code);
        if (!safe.IsValid() || out.Open(safe.Path(), MODE_WAVE_WRITE) != 0)
        {
            Message("Could not open the track file for WRITING:\r\n" + name);
            return kExtractCancelled;
        }
        job.Log(name);
        if (first_ < 0) first_ = track;

        // c.
        Caption(Printf("Track %d found %7.2f Secs. [DC = %d]", track,
                       static_cast<double>(j) / kRate, dc));

        // d. Back up until the short window is quiet again.
        const uint32_t p = reader.Position();
        for (uint32_t k = 0; k < p; ++k)
        {
            reader.Seek(p - k);
            if (!reader.Read(frame)) frame = 0;
            shortTracker.Push(Mix(frame));
            if (shortTracker.GetLevel() < kBackupLevel) break;
        }

        CFrameWriter writer(out);
        bool writeOk = true;
        auto closeTrack = [&]()
        {
            writeOk = writer.Flush() && writeOk;
            writeOk = out.Close() && writeOk;
        };
        // A cancel keeps the track as far as it was written, closed as a valid file, or drops it.
        auto endCancelledTrack = [&]()
        {
            closeTrack();
            if (!(keepCancelledTrack && writeOk && safe.Commit()))
            {
                safe.Discard();
                dropped_ = name;
            }
        };

        // e. Fade in over 2048 frames.
        longTracker.Reset();
        for (int g = kFadeInFirst; g < 0; g += kFadeInStep)
        {
            if (!reader.Read(frame)) break;
            frame = Scale(frame, std::exp(g / kFadeInScale));
            writeOk = writer.Write(frame) && writeOk;
            longTracker.Push(Mix(frame));
            ++j;
        }

        // f. Copy until the detection interval passes with the long window quiet.
        int64_t remaining = quietInterval / 2;
        while (j < total && remaining != 0)
        {
            if (Cancelled())
            {
                endCancelledTrack();
                return kExtractCancelled;
            }
            if (j % kCacheFrames == 0) report(j);
            if (!reader.Read(frame)) frame = 0;
            longTracker.Push(Mix(frame));
            writeOk = writer.Write(frame) && writeOk;
            if (longTracker.GetLevel() > kBodyLevel) remaining = quietInterval;
            --remaining;
            ++j;
        }

        // g. Trim the silence that ended the track.
        dc = longTracker.GetMean();
        const int64_t pos = reader.Position();
        if (pos - quietInterval > confirmed)
        {
            reader.Seek(static_cast<uint32_t>(pos - quietInterval));
            writeOk = writer.SeekBack(static_cast<uint32_t>(quietInterval)) && writeOk;
            j = reader.Position();
        }
        report(j);
        Caption(Printf("Completing track %d", track));

        // h. Fade out.
        for (int64_t i = 0; i < fadeOut && j < total; ++i)
        {
            if (Cancelled())
            {
                endCancelledTrack();
                return kExtractCancelled;
            }
            if (!reader.Read(frame)) frame = 0;
            writeOk = writer.Write(Scale(frame, std::exp(-4.0 * static_cast<double>(i) /
                                                         static_cast<double>(fadeOut)))) &&
                      writeOk;
            ++j;
        }

        // i. Dead time, then keep the track only when it lasts more than 10 seconds.
        for (int i = 0; i < dead; ++i)
            writeOk = writer.Write(0) && writeOk;
        closeTrack();
        if (!writeOk)
        {
            Message("Could not write the track file.");
            return kExtractCancelled;
        }
        int seconds = 0;
        {
            CAudioFile check;
            if (check.Open(safe.Path(), MODE_WAVE_READ) == 0)
                seconds = static_cast<int>(check.GetDurationSeconds());
        }
        if (seconds > kMinKeptSeconds)
        {
            if (!safe.Commit())
            {
                Message("Could not write the track file.");
                return kExtractCancelled;
            }
            Caption(Printf("%s completed. Playtime = %d seconds.", name.c_str(), seconds));
            highest_ = std::max(highest_, track);
            kept_ = true;
            ++track;
            if (total - j < kEndMargin) break;
        }
        else
            safe.Discard(); // too short: its number is used again
    }

    if (kept_)
        Message(Printf("Extraction Results:\r\n\r\nTracks %d to %d extracted.", first_, highest_));
    else
        Message("No tracks extracted!");
    return kExtractDone;
}
