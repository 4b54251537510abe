#pragma once
#include "devices/WaveDevice.h"

#include <cstdint>
#include <string>
#include <vector>

// A fault the file input device plays out, as a real sound card might under load: at a place
// in its input (seconds of the input file), it stalls for a while (its clock stands still and
// the input due meanwhile is lost) or loses a number of frames. Either way the device reports
// the loss, as a card reports an overflow.
struct FileInputFault
{
    double atSeconds = 0;
    int stallMs = 0;
    uint64_t dropFrames = 0;
};

// A sound system without a sound card: output is captured into a WAVE file exactly as it was
// queued (without the gaps of an underrun or a pause), input is read from a WAVE file, looping,
// or is silence. The device clock runs at real time or `speed` times faster, so tests run
// quickly and still see the queue and its timing. With no paths it is the null backend.
class CFileAudioBackend : public IAudioBackend
{
public:
    CFileAudioBackend(std::string outPath, std::string inPath, double speed)
        : outPath_(std::move(outPath)), inPath_(std::move(inPath)), speed_(speed > 0 ? speed : 1.0)
    {
    }

    std::string Name() const override
    {
        return outPath_.empty() && inPath_.empty() ? "null" : "file";
    }
    int OutputDeviceCount() override { return 1; }
    int InputDeviceCount() override { return 1; }
    int OutputCaps() override { return 0; }
    int InputCaps() override { return 0; }
    int OpenOutput(const PcmFormat& format, CAutoResetEvent* event,
                   std::unique_ptr<IWaveOutDevice>& device) override;
    int OpenInput(const PcmFormat& format, CAutoResetEvent* event,
                  std::unique_ptr<IWaveInDevice>& device) override;

    double Speed() const { return speed_; }
    // Main thread, before OpenInput: the faults the next input devices play out.
    void SetInputFaults(std::vector<FileInputFault> faults) { faults_ = std::move(faults); }

private:
    std::string outPath_;
    std::string inPath_;
    double speed_;
    std::vector<FileInputFault> faults_;
};

// A backend that lists no devices, for an unusable TESSARO_AUDIO and for tests.
class CNoDeviceBackend : public IAudioBackend
{
public:
    std::string Name() const override { return "none"; }
    int OutputDeviceCount() override { return 0; }
    int InputDeviceCount() override { return 0; }
    int OutputCaps() override { return wavecode::kBadDeviceId; }
    int InputCaps() override { return wavecode::kBadDeviceId; }
    int OpenOutput(const PcmFormat&, CAutoResetEvent*, std::unique_ptr<IWaveOutDevice>&) override
    {
        return wavecode::kBadDeviceId;
    }
    int OpenInput(const PcmFormat&, CAutoResetEvent*, std::unique_ptr<IWaveInDevice>&) override
    {
        return wavecode::kBadDeviceId;
    }
};
