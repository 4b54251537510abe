#pragma once
#include <string>
#include <string_view>

// The one tokenizer of command texts (command lines, jam commands, remote commands).
class CTokenScanner
{
public:
    // True when pattern occurs anywhere in text, compared case-insensitively.
    static bool ContainsNoCase(std::string_view pattern, std::string_view text);

    // Copies token number index (0-based) into out, cut to bufferSize - 1 characters
    // (bufferSize counts the terminator of the caller's fixed buffer). Returns a position
    // at or after the token's end, or -1 when there is no such token (out is then empty).
    static int GetToken(std::string_view text, int index, std::string& out,
                        size_t bufferSize = 4096);

    // Comma, blank and the control characters. Bytes of 128 and above belong to tokens: they
    // are the UTF-8 characters of file names.
    static bool IsSeparator(char c) { return c == ',' || static_cast<unsigned char>(c) <= 32; }
};
