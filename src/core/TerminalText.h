#pragma once
#include <string>
#include <string_view>

// Text that came out of a file (tags, metadata, profile names) made safe to print: control
// characters, C1 controls and bytes that are not valid UTF-8 are written as \xNN, so that a
// crafted name cannot move the cursor, retitle the window or drive the user's terminal.
// Printable UTF-8 passes unchanged.
std::string EscapeForTerminal(std::string_view text);
