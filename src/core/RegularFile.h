#pragma once
#include <string>
#include <sys/types.h>

// Opens path with flags (O_CLOEXEC is added) and returns the descriptor, or -1 with errno
// set. The open itself never blocks: a FIFO or device named like an input file would stall
// a reader forever, so anything but a regular file is closed again and refused (EINVAL,
// EISDIR for a folder). The descriptor is left in blocking mode.
int OpenRegularFile(const std::string& path, int flags, mode_t mode = 0644);
