/*
 * Turns the TESSARO_AUDIO text into an audio backend. Empty text or "portaudio" gives PortAudio,
 * and "file:" or "null:" with options gives a file backend. Anything unreadable gives a no-device
 * backend, with the reason in *error when error is not null. Options are comma-separated key=value
 * items, and stall and drop items become a list of timed input faults handed to the file backend.
 */
#include "core/ParseNumber.h"
#include "devices/FileBackend.h"
#include "devices/PortAudioBackend.h"
#include "devices/WaveDevice.h"

#include <cstdlib>

namespace
{
constexpr double kMaxSpeed = 1e6; // clock speed-up of the file backend
constexpr double kMaxFaultSeconds = 1e6;
constexpr int kMaxStallMs = 60000;
constexpr uint64_t kMaxDropFrames = 1ull << 32;

// "SECONDS:AMOUNT" of a stall (milliseconds) or a drop (frames) of the file input.
bool ParseFault(const std::string& key, const std::string& value,
                std::vector<FileInputFault>& faults, std::string* error)
{
    // Without a colon, substr takes the whole text as the time, and the colon test below rejects
    // it.
    const size_t colon = value.find(':');
    const auto at = ParseNumber<double>(value.substr(0, colon), 0.0, kMaxFaultSeconds);
    FileInputFault f;
    bool ok = at.has_value() && colon != std::string::npos;
    if (ok && key == "stall")
    {
        // Example: stall=2.5:300 gives a 300 ms stall at 2.5 s; the amount is read with bounds 1
        // and 60000.
        const auto ms = ParseNumber<int>(value.substr(colon + 1), 1, kMaxStallMs);
        ok = ms.has_value();
        f.stallMs = ms.value_or(0);
    }
    else if (ok)
    {
        // Every key other than stall that reaches here is drop, so the amount is a frame count
        // with an upper bound of 2^32.
        const auto frames = ParseNumber<uint64_t>(value.substr(colon + 1), 1, kMaxDropFrames);
        ok = frames.has_value();
        f.dropFrames = frames.value_or(0);
    }
    if (!ok)
    {
        // The message names the amount's unit for the key used.
        if (error)
            *error = "TESSARO_AUDIO: " + key +
                     " takes SECONDS:" + (key == "stall" ? "MILLISECONDS" : "FRAMES") + ", not '" +
                     value + "'";
        return false;
    }
    // Nothing is appended on failure, so the list holds only faults that were read whole.
    f.atSeconds = *at;
    faults.push_back(f);
    return true;
}

// "key=value,key=value" after the backend name.
bool ParseOptions(const std::string& text, std::string& out, std::string& in, double& speed,
                  std::vector<FileInputFault>& faults, std::string* error)
{
    size_t pos = 0;
    while (pos < text.size())
    {
        size_t comma = text.find(',', pos);
        // The last item runs to the end; pos then passes text.size() and the loop ends.
        if (comma == std::string::npos) comma = text.size();
        const std::string item = text.substr(pos, comma - pos);
        pos = comma + 1;
        // Empty items, as in "out=a,,in=b" or after a trailing comma, are skipped.
        if (item.empty()) continue;
        const size_t eq = item.find('=');
        const std::string key = item.substr(0, eq);
        // A key without '=' gets an empty value, so "out" alone clears the path.
        const std::string value = eq == std::string::npos ? "" : item.substr(eq + 1);
        if (key == "out")
            out = value;
        else if (key == "in")
            in = value;
        else if (key == "speed")
        {
            const auto parsed = ParseNumber<double>(value, 0.0, kMaxSpeed);
            // An unreadable speed becomes 0, so it fails the same test as speed=0.
            speed = parsed.value_or(0.0);
            if (!(speed > 0))
            {
                if (error)
                    *error = "TESSARO_AUDIO: speed must be a positive number, not '" + value + "'";
                return false;
            }
        }
        else if (key == "stall" || key == "drop")
        {
            // Faults accumulate in order, while a repeated out, in or speed keeps its last value.
            if (!ParseFault(key, value, faults, error)) return false;
        }
        else
        {
            if (error) *error = "TESSARO_AUDIO: unknown option '" + key + "'";
            return false;
        }
    }
    return true;
}
} // namespace

std::shared_ptr<IAudioBackend> CreateAudioBackend(const std::string& text, std::string* error)
{
    // Only empty text or the bare word selects PortAudio.
    if (text.empty() || text == "portaudio") return std::make_shared<CPortAudioBackend>();
    const size_t colon = text.find(':');
    const std::string name = text.substr(0, colon);
    const std::string options = colon == std::string::npos ? "" : text.substr(colon + 1);
    if (name == "file" || name == "null")
    {
        std::string out, in;
        double speed = 1.0;
        std::vector<FileInputFault> faults;
        if (ParseOptions(options, out, in, speed, faults, error))
        {
            // null accepts a speed but no paths or faults; it then becomes a file backend with
            // both paths empty.
            if (name == "null" && (!out.empty() || !in.empty() || !faults.empty()))
            {
                if (error) *error = "TESSARO_AUDIO: the null backend takes no files";
            }
            else
            {
                auto backend = std::make_shared<CFileAudioBackend>(out, in, speed);
                backend->SetInputFaults(std::move(faults));
                return backend;
            }
        }
    }
    else if (error)
        *error = "TESSARO_AUDIO: unknown backend '" + name +
                 "' (portaudio, null, file:out=PATH,in=PATH,speed=N)";
    // Every failure path ends here with a backend that has no devices, so callers always get a
    // non-null backend.
    return std::make_shared<CNoDeviceBackend>();
}

std::string DeviceFallbackText(const std::string& direction, const std::string& name)
{
    return "The " + direction + " device \"" + name +
           "\" is not available; the default device is used instead.";
}

std::shared_ptr<IAudioBackend> CreateAudioBackendFromEnvironment(std::string* error)
{
    const char* v = std::getenv("TESSARO_AUDIO");
    // An unset variable counts as empty text, which selects PortAudio.
    return CreateAudioBackend(v ? v : "", error);
}
