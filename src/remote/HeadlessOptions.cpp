/*
 * Reads the headless switches out of argv into HeadlessOptions and ignores every other argument.
 * SwitchLength counts the same switches and their values, so a caller can skip them while reading
 * its own arguments. ServerOptions lays the parsed port and --listen-any over the options stored
 * in the settings.
 */
#include "HeadlessOptions.h"

#include <cstring>

#include "core/ParseNumber.h"
#include "core/SettingsStore.h"

HeadlessOptions HeadlessOptions::Parse(int argc, const char* const* argv)
{
    HeadlessOptions o;
    for (int i = 1; i < argc; ++i)
    {
        const char* a = argv[i];
        if (std::strcmp(a, "--headless") == 0)
        {
            o.headless = true;
        }
        else if (std::strcmp(a, "--listen-any") == 0)
        {
            o.listenAny = true;
        }
        else if (std::strcmp(a, "--output-device") == 0 || std::strcmp(a, "--input-device") == 0)
        {
            // The third character tells the two switches apart: 'o' in "--output-device" and 'i'
            // in "--input-device".
            auto& device = a[2] == 'o' ? o.outputDevice : o.inputDevice;
            if (i + 1 < argc)
                device = argv[++i];
            else
                o.error = std::string(a) + " needs a device name (tessaro-cli devices lists them)";
        }
        else if (std::strcmp(a, "--port") == 0 || std::strncmp(a, "--port=", 7) == 0)
        {
            // a[6] is '=' only in the "--port=N" form. Plain "--port" takes the next argument, or
            // an empty value when none follows.
            const char* value = a[6] == '=' ? a + 7 : (i + 1 < argc ? argv[++i] : "");
            o.port = ParseNumber<int>(value, 0, 65535);
            // A value that ParseNumber refuses leaves port empty, and the error names the value
            // that was given.
            if (!o.port)
                o.error =
                    std::string("--port needs a number from 0 to 65535, not \"") + value + "\"";
        }
    }
    return o;
}

int HeadlessOptions::SwitchLength(int argc, const char* const* argv, int i)
{
    const char* a = argv[i];
    if (std::strcmp(a, "--headless") == 0 || std::strcmp(a, "--listen-any") == 0 ||
        std::strncmp(a, "--port=", 7) == 0)
        return 1;
    if (std::strcmp(a, "--port") == 0 || std::strcmp(a, "--output-device") == 0 ||
        std::strcmp(a, "--input-device") == 0)
        return i + 1 < argc ? 2 : 1;
    return 0;
}

RemoteServerOptions HeadlessOptions::ServerOptions(const CSettingsStore& settings) const
{
    RemoteServerOptions r = RemoteServerOptions::FromSettings(settings);
    if (port) r.port = *port;
    r.loopbackOnly = !(listenAny || r.dialogue.requirePassword);
    return r;
}
