/*
 * Tests CTokenScanner. GetToken returns the token at an index and the position after it, or -1 and
 * an empty output when there is none. Blanks, tabs and control bytes separate tokens, commas
 * separate in the ways the table shows, and single or double quotes keep blanks and commas inside
 * one token. ContainsNoCase is a case-insensitive substring test.
 */
#include "core/TokenScanner.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
std::vector<std::string> AllTokens(const std::string& text)
{
    std::vector<std::string> tokens;
    std::string out;
    // Collects tokens by index until the first missing one. An empty token in the middle still
    // returns a position, so it does not end the list.
    for (int i = 0; CTokenScanner::GetToken(text, i, out) >= 0; ++i)
        tokens.push_back(out);
    return tokens;
}
} // namespace

TEST(TokenScannerTest, SplitsBySeparatorCommaAndQuoteRules)
{
    struct Row
    {
        const char* name;
        std::string text;
        std::vector<std::string> tokens;
    };
    const Row rows[] = {
        {"blank", "play file", {"play", "file"}},
        {"blank then comma", "a ,b", {"a", "b"}},
        {"comma then blank", "a, b", {"a", "", "b"}},
        {"two commas", "a,,b", {"a", "", "b"}},
        {"tabs and controls", "\ta\x01\x02 b", {"a", "b"}},
        {"UTF-8 bytes belong to the token", "a\xc3\xa9z \xc3\xb1", {"a\xc3\xa9z", "\xc3\xb1"}},
        {"double quotes keep blanks and commas",
         "add \"my file, 2.wav\" x",
         {"add", "my file, 2.wav", "x"}},
        {"single quotes", "'a b' c", {"a b", "c"}},
        {"unclosed quote runs to the end", "x \"open end", {"x", "open end"}},
        {"empty quoted token", "\"\" y", {"", "y"}},
        {"trailing comma", "a,", {"a"}},
        {"empty", "", {}},
        {"only separators", "  \t ", {}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(AllTokens(row.text), row.tokens);
    }
}

TEST(TokenScannerTest, MissingTokenGivesMinusOneAndEmptyOutput)
{
    std::string out = "stale";
    EXPECT_EQ(CTokenScanner::GetToken("one two", 2, out), -1);
    EXPECT_TRUE(out.empty());
}

TEST(TokenScannerTest, ReturnsPositionAfterTokenAndCutsToBuffer)
{
    std::string out;
    EXPECT_EQ(CTokenScanner::GetToken("ab cd", 0, out), 2);
    // In ab "c d" e, the closing quote is at index 7, so the position after token 1 is 8.
    EXPECT_EQ(CTokenScanner::GetToken("ab \"c d\" e", 1, out), 8);
    EXPECT_EQ(out, "c d");
    CTokenScanner::GetToken(std::string(300, 'x'), 0, out, 128);
    // A buffer size of 128 keeps at most 127 characters, as if one place were reserved for a
    // terminating NUL.
    EXPECT_EQ(out.size(), 127u);
}

TEST(TokenScannerTest, ContainsNoCaseIsASubstringTest)
{
    EXPECT_TRUE(CTokenScanner::ContainsNoCase("/SPECT", "file.wav /spectra"));
    EXPECT_TRUE(CTokenScanner::ContainsNoCase("/conv", "x /Convert"));
    // The first argument is looked for inside the second, and "/stop" is longer than "/sto".
    EXPECT_FALSE(CTokenScanner::ContainsNoCase("/stop", "/sto"));
}
