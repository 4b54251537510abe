#pragma once
#include <array>
#include <functional>
#include <string>

#include "desktop/MixerFader.h"

// The main window's three mixer faders: "Line" and "Mic" (recording levels) and "Volume"
// (the master playback level), all vertical main faders. A fader that finds no control stays
// unbound and its slider disabled; nothing else fails.
class CMixerSliders
{
public:
    enum Which
    {
        kLine = 0,
        kMic = 1,
        kVolume = 2
    };
    static constexpr int kCount = 3;
    // The ALSA control device; overrides the "MixerDevice" setting (tests point it at "pulse").
    static constexpr const char* kDeviceVariable = "TESSARO_MIXER";
    static constexpr const char* kDefaultDevice = "default";

    // The device to use: the environment's, else the setting's, else "default".
    static std::string ChooseDevice(const std::string& setting);

    // UI thread. Binds the faders on device; notice(which) runs on a mixer thread whenever
    // that fader's control changed (the owner then calls OnControlChange on its own thread).
    // Returns how many were bound.
    int Bind(const std::string& device, const std::function<void(int which)>& notice = {});
    // The same for one fader (a run without windows needs only the Volume one); true bound.
    bool BindOne(int which, const std::string& device,
                 const std::function<void(int which)>& notice = {});
    void Close();

    CMixerFader& Fader(int which) { return faders_[static_cast<size_t>(which)]; }
    CMixerFader& Line() { return Fader(kLine); }
    CMixerFader& Mic() { return Fader(kMic); }
    CMixerFader& Volume() { return Fader(kVolume); }

private:
    std::array<CMixerFader, kCount> faders_;
};
