// Splits arbitrary text into tokens, as remote command lines are.
#include "core/TokenScanner.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string out;
    int last = 0;
    // At most 1000 tokens; a negative position means token i does not exist.
    for (int i = 0; i < 1000; ++i)
    {
        int pos = CTokenScanner::GetToken(text, i, out, 128);
        if (pos < 0) break;
        // Positions never go backwards or past the text, and a token is at most 127 bytes with a
        // 128-byte limit.
        if (pos < last || static_cast<size_t>(pos) > size || out.size() > 127) __builtin_trap();
        last = pos;
    }
    CTokenScanner::ContainsNoCase("/play", text);
    return 0;
}
