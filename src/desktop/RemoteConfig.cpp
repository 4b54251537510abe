/*
 * Holds the window-free rules of the remote-control values: advertising is dropped without a TCP
 * host, and the port box's text becomes an int.
 */
#include "desktop/RemoteConfig.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

void RemoteConfig::ApplyRemoteRule()
{
    if (!runTcp) advertiseLan = 0;
}

int RemoteConfig::ParsePort(const std::string& text)
{
    errno = 0;
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    long long clipped = v;
    // Clipping before the cast keeps huge inputs defined: "99999999999" gives INT_MAX, while "abc"
    // yields 0 and so 7000.
    if (clipped > INT_MAX) clipped = INT_MAX;
    if (clipped < INT_MIN) clipped = INT_MIN;
    const int port = static_cast<int>(clipped);
    return port == 0 ? kDefaultPort : port;
}

std::string RemoteConfig::PortQuestion(int port)
{
    return "The port value of " + std::to_string(port) +
           " may conflict with other\nservices on your network. Are you sure you want to use it?";
}
