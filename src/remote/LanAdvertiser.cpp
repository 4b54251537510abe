/*
 * Builds and sends the advertising datagram, a zero-filled 384-byte block. It holds 16-byte
 * zero-terminated text fields for the product name, version, port and password flag, plus a
 * 20-byte address field. OnIdle counts its calls down and copies the settings under the mutex. It
 * then resolves the host name and sends the datagram without holding the mutex.
 */
#include "LanAdvertiser.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "remote/UdpSocket.h"

namespace
{
constexpr size_t kNameOffset = 0;
constexpr size_t kVersionOffset = 16;
constexpr size_t kPortOffset = 32;
constexpr size_t kPasswordOffset = 48;
constexpr size_t kAddressOffset = 64;
constexpr size_t kTextField = 16;
constexpr size_t kAddressField = 20;
constexpr size_t kHostNameLength = 31;

// Writes text zero-terminated into a field, cut to fit.
void Put(CLanAdvertiser::Datagram& d, size_t offset, size_t field, const std::string& text)
{
    // Text longer than field - 1 bytes is cut so that the terminator still fits inside the field.
    const size_t n = std::min(text.size(), field - 1);
    std::memcpy(d.data() + offset, text.data(), n);
    d[offset + n] = 0;
}
} // namespace

CLanAdvertiser::CLanAdvertiser() : hostName_(&CLanAdvertiser::SystemHostName) {}

std::string CLanAdvertiser::SystemHostName()
{
    char name[kHostNameLength + 1] = {};
    // gethostname may leave a cut name without a terminator, so the last byte is set explicitly.
    if (::gethostname(name, kHostNameLength) != 0) return {};
    name[kHostNameLength] = 0;
    return name;
}

std::string CLanAdvertiser::AddressText(const std::string& hostName)
{
    unsigned int address = 0;
    CUdpSocket::Resolve(hostName, address);
    // The four bytes are printed in memory order.
    const auto* b = reinterpret_cast<const unsigned char*>(&address);
    char text[20];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
    return text;
}

std::string CLanAdvertiser::DestinationFromEnvironment()
{
    const char* to = std::getenv(kDestinationVariable);
    return to && *to ? std::string(to) : std::string(kBroadcastAddress);
}

CLanAdvertiser::Datagram CLanAdvertiser::BuildDatagram(const Settings& settings,
                                                       const std::string& ipText)
{
    Datagram d{};
    Put(d, kNameOffset, kTextField, settings.productName);
    Put(d, kVersionOffset, kTextField, settings.version);
    Put(d, kAddressOffset, kAddressField, "IP: " + ipText);
    Put(d, kPortOffset, kTextField, "PORT: " + std::to_string(settings.port));
    Put(d, kPasswordOffset, kTextField,
        std::string("PASSWORD: ") + (settings.requirePassword ? "1" : "0"));
    return d;
}

void CLanAdvertiser::OnIdle()
{
    // The socket is made only for a datagram: an idle host then costs no system call.
    if (!enabled_.load()) return;
    // With 10 calls per datagram the countdown runs 9, 8, … 0 and sends on the tenth call, then
    // starts again. It moves only while advertising is on.
    if (--countdown_ > 0) return;
    countdown_ = kCallsPerDatagram;
    std::string hostName = hostName_ ? hostName_() : std::string();
    if (hostName.size() > kHostNameLength) hostName.resize(kHostNameLength);
    Settings settings;
    {
        std::lock_guard lock(mutex_);
        // The settings are copied so that the lookup and the send below run without holding the
        // mutex.
        settings = settings_;
    }
    const Datagram d = BuildDatagram(settings, AddressText(hostName));
    CUdpSocket socket(0);
    socket.SendTo(d.data(), d.size(), settings.destination, settings.port);
}
