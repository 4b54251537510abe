/*
 * Tests EscapeForTerminal. Printable ASCII and well-formed UTF-8 pass unchanged. Control bytes,
 * DEL and C1 controls, even when well-formed in UTF-8, become \xNN with two lowercase hex digits.
 * So does every byte of a malformed, overlong, surrogate or cut sequence.
 */
#include "core/TerminalText.h"

#include <gtest/gtest.h>

TEST(TerminalTextTest, ControlsAndBrokenUtf8AreEscapedPrintableTextPasses)
{
    struct Row
    {
        const char* name;
        std::string in;
        std::string out;
    };
    // Literals such as "\x9b" "2J" are split because a hex escape would otherwise take the
    // following 2 as one of its digits.
    const Row rows[] = {
        {"plain", "Abbey Road (1969)", "Abbey Road (1969)"},
        {"window title sequence", "\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
        {"clear screen", "a\x1b[2Jb", "a\\x1b[2Jb"},
        {"line breaks and tab", "a\r\nb\tc", "a\\x0d\\x0ab\\x09c"},
        {"delete", "x\x7f", "x\\x7f"},
        {"UTF-8 letters", "Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5",
         "Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5"},
        {"C1 CSI in UTF-8",
         "\xc2\x9b"
         "2J",
         "\\xc2\\x9b2J"},
        {"lone 8-bit CSI",
         "\x9b"
         "2J",
         "\\x9b2J"},
        {"Latin-1 byte", "Caf\xe9", "Caf\\xe9"},
        {"cut sequence at the end", "ab\xe2\x82", "ab\\xe2\\x82"},
        {"overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
        {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"NUL inside", std::string("a\0b", 3), "a\\x00b"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(EscapeForTerminal(row.in), row.out);
    }
}
