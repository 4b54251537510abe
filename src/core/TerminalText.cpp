/*
 * Copies printable ASCII as it is and passes a multi-byte UTF-8 sequence whole when Utf8Length
 * accepts it and its code point is not a C1 control. Every other byte, tab and newline included,
 * becomes \xNN.
 */
#include "core/TerminalText.h"

#include <cstdint>
#include <cstdio>

namespace
{
void AppendEscaped(std::string& out, uint8_t byte)
{
    // Four characters and the terminator fill the five bytes: 0x1b gives \x1b in lowercase hex.
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02x", byte);
    out += hex;
}

// Length of the valid UTF-8 sequence at text[i] (overlong forms and surrogates refused), or 0.
size_t Utf8Length(std::string_view text, size_t i, uint32_t& code)
{
    const auto b0 = static_cast<uint8_t>(text[i]);
    size_t len;
    uint32_t min;
    if (b0 >= 0xC2 && b0 <= 0xDF)
        len = 2, min = 0x80, code = b0 & 0x1F;
    else if (b0 >= 0xE0 && b0 <= 0xEF)
        len = 3, min = 0x800, code = b0 & 0x0F;
    else if (b0 >= 0xF0 && b0 <= 0xF4)
        len = 4, min = 0x10000, code = b0 & 0x07;
    else
        return 0;
    if (i + len > text.size()) return 0;
    for (size_t k = 1; k < len; ++k)
    {
        const auto b = static_cast<uint8_t>(text[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        code = code << 6 | (b & 0x3F);
    }
    // min catches the overlong forms that the lead-byte ranges let through: E0 80 80 decodes to 0,
    // which is below 0x800.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return len;
}
} // namespace

std::string EscapeForTerminal(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();)
    {
        const auto b = static_cast<uint8_t>(text[i]);
        if (b >= 0x20 && b < 0x7F)
        {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        uint32_t code = 0;
        const size_t len = b >= 0x80 ? Utf8Length(text, i, code) : 0;
        // A refused sequence is escaped one byte at a time. Its continuation bytes then fail as
        // lead bytes and are escaped too, so C2 85 (U+0085) gives \xc2\x85.
        if (len == 0 || (code >= 0x80 && code <= 0x9F))
        {
            AppendEscaped(out, b);
            ++i;
            continue;
        }
        out.append(text.substr(i, len));
        i += len;
    }
    return out;
}
