#pragma once
#include <functional>
#include <string>

// The CPU speed figure (buffer sizes, live seeking) takes a quarter of a second to measure,
// which a start-up cannot spare. It is measured once per machine and kept in a small file;
// a file written on another processor, or damaged, is measured again.
namespace CpuSpeedCache
{
// Names this machine's processor: its model text and the number of logical cores.
std::string MachineKey();

// $XDG_CACHE_HOME/Tessaro/cpu-speed, or ~/.cache/Tessaro/cpu-speed.
std::string DefaultFile();

// The stored figure for this key, or measure() once and store it (a file that cannot be
// written only costs the next start another measurement). Called on the controller's thread.
int Figure(const std::string& file, const std::string& key, const std::function<int()>& measure);
} // namespace CpuSpeedCache
