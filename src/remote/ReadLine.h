#pragma once
#include <cstddef>
#include <string>

class CTcpConnection;

// Reads one line typed by a remote client, with the editing a Telnet user expects:
// backspace (8) removes the last character, carriage return ends the line, line feed and
// the other control characters and every byte of 128 and above are ignored, characters
// beyond maxLength ring the bell and are dropped. echo 0 echoes nothing, 1 echoes each
// character, any other value echoes that byte instead (42 shows '*' for passwords).
// timeLimitMs > 0 ends the read (-1) after that much silence; 0 waits without limit.
// Returns the line length, or -1 when there is no connection, it closed, or time ran out.
// Echo bytes are gathered and sent when the received bytes at hand are used up, so a pasted
// line costs one send, not one per character.
int ReadLine(CTcpConnection* connection, std::string& line, size_t maxLength, int echo,
             int timeLimitMs);
