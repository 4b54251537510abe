// devices: the sound devices the sound system offers, and the --device option of play and
// record.
#include "cli/CliDevice.h"
#include "cli/CliUtil.h"
#include "core/TerminalText.h"
#include "devices/WaveDevice.h"

#include <cstdio>

void ChooseDeviceOption(IAudioBackend& backend, const CliArgs& args, bool output)
{
    const auto name = OptionValue(args, "--device");
    if (!name) return;
    const bool there =
        output ? backend.ChooseOutputDevice(*name) : backend.ChooseInputDevice(*name);
    if (!there)
        std::fprintf(
            stderr, "%s\n",
            EscapeForTerminal(DeviceFallbackText(output ? "output" : "input", *name)).c_str());
}

// Lists the output devices, then the input devices, each with its channels and default rate;
// "*" marks the default. Exits 1 when the sound system offers none.
int CmdDevices(const CliArgs& args)
{
    if (!args.empty()) return UsageError("devices");
    std::string error;
    auto backend = CreateAudioBackendFromEnvironment(&error);
    if (!error.empty()) std::fprintf(stderr, "tessaro-cli: %s\n", error.c_str());
    const auto list = backend->ListDevices();
    for (const bool output : {true, false})
    {
        std::printf("%s devices (* = default):\n", output ? "Output" : "Input");
        for (const auto& d : list)
        {
            const int channels = output ? d.outputChannels : d.inputChannels;
            if (channels <= 0) continue;
            std::printf("%c %s  (%d channels, %.0f Hz)\n",
                        (output ? d.defaultOutput : d.defaultInput) ? '*' : ' ',
                        EscapeForTerminal(d.name).c_str(), channels, d.defaultRate);
        }
    }
    if (list.empty())
    {
        std::fprintf(stderr, "devices: the %s sound system offers no devices\n",
                     backend->Name().c_str());
        return 1;
    }
    return 0;
}
