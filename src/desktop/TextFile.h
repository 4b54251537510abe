#pragma once
#include <optional>
#include <string>

// The whole of a small text file; nullopt when it cannot be read (a missing file included).
std::optional<std::string> ReadTextFile(const std::string& path);

// Writes a small text file whole or not at all: a temporary file beside it, flushed, then
// renamed over it. Missing parent folders are created. False when any step fails (the old
// file then stays as it was).
bool WriteTextFileAtomically(const std::string& path, const std::string& text);
