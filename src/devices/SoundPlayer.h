#pragma once
#include "devices/WaveDevice.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

class CWavePlayer;

// Plays one WAVE file on the output device, either in the background or to its end before
// returning; Stop silences whatever it is playing. One sound at a time: a new Play stops the
// one before. Used by the tools that let the user listen to a file they made.
class CSoundPlayer
{
public:
    static constexpr int kBuffers = 8;
    static constexpr int kPollMs = 10;

    // backend null: the one TESSARO_AUDIO names.
    explicit CSoundPlayer(std::shared_ptr<IAudioBackend> backend = nullptr);
    ~CSoundPlayer();
    CSoundPlayer(const CSoundPlayer&) = delete;
    CSoundPlayer& operator=(const CSoundPlayer&) = delete;

    // Stops any sound, then plays path. Without wait it returns once the sound has started;
    // with wait it blocks until the file has played out or Stop was called (from another
    // thread). 0 on success, the file's open code, or the device's code. Not two callers at once.
    int Play(const std::string& path, bool wait);
    // Any thread, never blocks long: ends the sound of Play (a waiting Play returns).
    void Stop();
    // Any thread: a sound is playing or draining.
    bool IsPlaying() const;

private:
    std::shared_ptr<IAudioBackend> backend_;
    mutable std::mutex mutex_;
    std::shared_ptr<CWavePlayer> player_; // under mutex_
    std::atomic<bool> stop_{false};
    std::atomic<bool> waiting_{false}; // a Play with wait is running; it closes its player
};
