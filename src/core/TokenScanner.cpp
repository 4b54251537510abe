/*
 * Splits command texts into tokens: runs of non-separator bytes, or the text between a pair of
 * matching quotes. GetToken rescans from the start on each call and counts tokens until it reaches
 * index.
 */
#include "TokenScanner.h"

#include <cctype>

bool CTokenScanner::ContainsNoCase(std::string_view pattern, std::string_view text)
{
    // An empty pattern is found in any text, an empty one included.
    if (pattern.empty()) return true;
    if (pattern.size() > text.size()) return false;
    auto lower = [](char c)
    { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    for (size_t start = 0; start + pattern.size() <= text.size(); ++start)
    {
        size_t i = 0;
        while (i < pattern.size() && lower(text[start + i]) == lower(pattern[i]))
            ++i;
        if (i == pattern.size()) return true;
    }
    return false;
}

int CTokenScanner::GetToken(std::string_view text, int index, std::string& out, size_t bufferSize)
{
    out.clear();
    if (index < 0) return -1;
    size_t pos = 0;
    const size_t len = text.size();
    // Example: "a, b" gives "a", "" and "b". After the comma the blank starts an empty token, and
    // on the next round it is skipped as a plain separator.
    for (int t = 0;; ++t)
    {
        // Skip separators, but a comma ends the skipping: the character after it starts
        // the next token even when it is a separator itself (giving an empty token).
        while (pos < len && IsSeparator(text[pos]))
        {
            if (text[pos++] == ',') break;
        }
        if (pos >= len) return -1;

        size_t begin = pos;
        size_t end = pos;
        const char first = text[pos];
        // A quote opens a quoted token only at the token's start. With no closing quote the token
        // runs to the end of the text, and the position returned lies past the closing quote.
        if (first == '"' || first == '\'')
        {
            begin = pos + 1;
            size_t close = text.find(first, begin);
            end = close == std::string_view::npos ? len : close;
            pos = close == std::string_view::npos ? len : close + 1;
        }
        else
        {
            while (end < len && !IsSeparator(text[end]))
                ++end;
            pos = end;
        }
        if (t == index)
        {
            size_t n = end - begin;
            // A bufferSize of 0 yields an empty token instead of wrapping bufferSize - 1. The
            // returned position still lies past the whole token even when the copy was cut.
            if (bufferSize == 0)
                n = 0;
            else if (n > bufferSize - 1)
                n = bufferSize - 1;
            out.assign(text.substr(begin, n));
            return static_cast<int>(pos);
        }
    }
}
