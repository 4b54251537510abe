#pragma once
#include <string>

// Turns a path into its canonical long form: every component is checked against the
// file system, and a path to something that does not exist becomes empty.
std::string GetLongPath(const std::string& path);

// Replaces the path in buffer by its long form, cut to maximum characters.
void NormalizePath(std::string& buffer, size_t maximum);

// The extension of a file name from its last dot (after the last '/'), or empty.
std::string PathExtension(const std::string& path);
