#include "devices/SoundPlayer.h"

#include "devices/SampleCallback.h"
#include "devices/WavePlayer.h"
#include "files/AudioFile.h"

#include <chrono>
#include <thread>

namespace
{
// A sound file is not the live path: no CPU figure is measured for it.
constexpr int kCpuFigure = 1000;
} // namespace

CSoundPlayer::CSoundPlayer(std::shared_ptr<IAudioBackend> backend) : backend_(std::move(backend)) {}

CSoundPlayer::~CSoundPlayer()
{
    Stop();
}

int CSoundPlayer::Play(const std::string& path, bool wait)
{
    Stop();
    WaveFormatBlock format;
    {
        CAudioFile probe;
        if (int rc = probe.Open(path, MODE_WAVE_READ); rc != 0) return rc;
        format = probe.GetFormat();
        probe.Close();
    }
    auto player = std::make_shared<CWavePlayer>(
        nullptr, nullptr, BufferFramesFor(static_cast<int>(format.samplesPerSec), kCpuFigure),
        format, kBuffers, nullptr, backend_);
    stop_ = false;
    if (int rc = player->Start(path, 0); rc != 0)
    {
        player->Close();
        return rc;
    }
    {
        std::lock_guard lock(mutex_);
        player_ = player;
    }
    if (!wait) return 0;
    waiting_ = true;
    while (!stop_ && player->IsPlaying())
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    waiting_ = false;
    Stop();
    return 0;
}

void CSoundPlayer::Stop()
{
    stop_ = true;
    // A waiting Play notices the flag within a poll and closes its player on its own thread.
    if (waiting_) return;
    std::shared_ptr<CWavePlayer> player;
    {
        std::lock_guard lock(mutex_);
        player = std::move(player_);
    }
    if (player) player->Close();
}

bool CSoundPlayer::IsPlaying() const
{
    std::lock_guard lock(mutex_);
    return player_ && player_->IsPlaying();
}
