#include "desktop/MixerSliders.h"

#include <cstdlib>
#include <vector>

using namespace MixerTypes;

std::string CMixerSliders::ChooseDevice(const std::string& setting)
{
    const char* env = std::getenv(kDeviceVariable);
    if (env && *env) return env;
    return setting.empty() ? kDefaultDevice : setting;
}

int CMixerSliders::Bind(const std::string& device, const std::function<void(int which)>& notice)
{
    int bound = 0;
    for (int i = 0; i < kCount; ++i)
        if (BindOne(i, device, notice)) ++bound;
    return bound;
}

bool CMixerSliders::BindOne(int which, const std::string& device,
                            const std::function<void(int which)>& notice)
{
    // Where to look, in order: a card without a line-input volume has its auxiliary input
    // take the Line slider; a card whose inputs have no volumes of their own (and the sound
    // server's plug-in) offers only the capture master, "Capture", which then serves both.
    const std::vector<uint32_t> sources[kCount] = {
        {MIXERLINE_COMPONENTTYPE_SRC_LINE, MIXERLINE_COMPONENTTYPE_SRC_AUXILIARY, NO_SOURCE},
        {MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, NO_SOURCE},
        {NO_SOURCE}};
    constexpr uint32_t destinations[kCount] = {MIXERLINE_COMPONENTTYPE_DST_WAVEIN,
                                               MIXERLINE_COMPONENTTYPE_DST_WAVEIN,
                                               MIXERLINE_COMPONENTTYPE_DST_SPEAKERS};
    CMixerFader& f = Fader(which);
    f.CloseMixer();
    f.SetDevice(device);
    if (notice)
        f.SetChangeNotice([notice, which] { notice(which); });
    else
        f.SetChangeNotice({});
    for (uint32_t source : sources[which])
        if (f.Init(destinations[which], source, MIXERCONTROL_CONTROLTYPE_VOLUME,
                   CMixerFader::MIXFAD_MAIN))
            return true;
    return false;
}

void CMixerSliders::Close()
{
    for (CMixerFader& f : faders_)
        f.CloseMixer();
}
