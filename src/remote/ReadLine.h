#pragma once
#include <cstddef>
#include <string>

class CTcpConnection;

// Reads one line typed by a remote client, with the editing a Telnet user expects:
// backspace (8) removes the last character, carriage return ends the line, line feed and
// the other control characters are ignored, and so is every byte of 128 and above that is
// not part of a well-formed UTF-8 character (Telnet option bytes among them). A character
// that would take the line beyond maxLength bytes rings the bell and is dropped whole.
// echo 0 echoes nothing, 1 echoes each character, any other value echoes that byte once per
// character instead (42 shows '*' for passwords).
// timeLimitMs > 0 is the time the whole line may take: a client that types slowly gains
// nothing by typing; 0 waits without limit.
// Returns the line length in bytes, or -1 when there is no connection, it closed, or time
// ran out. Echo bytes are gathered and sent when the received bytes at hand are used up,
// so a pasted line costs one send, not one per character.
int ReadLine(CTcpConnection* connection, std::string& line, size_t maxLength, int echo,
             int timeLimitMs);
