#pragma once
#include "devices/WaveDevice.h"

#include <chrono>
#include <memory>
#include <string>

class CPaSession;

// The real sound system: PortAudio on its default output and input devices, or on devices
// chosen by their PortAudio names. The library's and ALSA's diagnostics are kept off the
// terminal unless TESSARO_AUDIO_DEBUG is set.
class CPortAudioBackend : public IAudioBackend
{
public:
    CPortAudioBackend();
    ~CPortAudioBackend() override;
    std::string Name() const override { return "portaudio"; }
    int OutputDeviceCount() override;
    int InputDeviceCount() override;
    int OutputCaps() override;
    int InputCaps() override;
    int OpenOutput(const PcmFormat& format, CAutoResetEvent* event,
                   std::unique_ptr<IWaveOutDevice>& device) override;
    int OpenInput(const PcmFormat& format, CAutoResetEvent* event,
                  std::unique_ptr<IWaveInDevice>& device) override;
    std::vector<AudioDeviceInfo> ListDevices() override;
    bool ChooseOutputDevice(const std::string& name) override;
    bool ChooseInputDevice(const std::string& name) override;

private:
    void Rescan(bool now = false);

    std::string outputName_; // "" = the default
    std::string inputName_;
    // A device list is read at most once a second: every scan probes all of ALSA and JACK.
    std::chrono::steady_clock::time_point scanned_{};
    bool haveScan_ = false;
    std::unique_ptr<CPaSession> session_; // keeps the library up between the asks of one open
    int outputs_ = 0;
    int inputs_ = 0;
};
