#include "app/StartupOptions.h"

#include "core/PathUtil.h"
#include "core/TokenScanner.h"

#include <cctype>

namespace
{
constexpr size_t kStartPathMax = 510;

// A switch token begins with '/' and holds no further '/': "/add" is one, a path is not.
bool IsSwitchToken(const std::string& token)
{
    return token.size() > 1 && token[0] == '/' && token.find('/', 1) == std::string::npos;
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix)
{
    if (prefix.size() > text.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}
} // namespace

bool StartupOptions::HasSwitch(const std::string& text, const std::string& word)
{
    std::string token;
    for (int i = 0; CTokenScanner::GetToken(text, i, token) >= 0; ++i)
        if (IsSwitchToken(token) && StartsWithNoCase(token, word)) return true;
    return false;
}

bool StartupOptions::HasAnySwitch(const std::string& text)
{
    std::string token;
    for (int i = 0; CTokenScanner::GetToken(text, i, token) >= 0; ++i)
        if (IsSwitchToken(token)) return true;
    return false;
}

StartupOptions StartupOptions::Parse(const std::string& commandLine)
{
    StartupOptions o;
    o.commandLine = commandLine;
    std::string token;
    for (int i = 0; CTokenScanner::GetToken(commandLine, i, token) >= 0; ++i)
    {
        if (IsSwitchToken(token) || token.empty()) continue;
        o.fileGiven = true;
        o.file = token;
        NormalizePath(o.file, kStartPathMax);
        break;
    }
    if (HasSwitch(commandLine, "/conv"))
    {
        std::string first;
        CTokenScanner::GetToken(commandLine, 0, first);
        NormalizePath(first, kStartPathMax);
        if (!first.empty())
        {
            o.conversionMode = true;
            o.file = first;
            o.fileGiven = true;
        }
        return o;
    }
    o.playAtStart = HasSwitch(commandLine, "/add") || HasSwitch(commandLine, "/play");
    o.closeAfterPlay = HasSwitch(commandLine, "/close");
    o.showScope = HasSwitch(commandLine, "/scope");
    o.showSpectrum = HasSwitch(commandLine, "/spect");
    o.minimized = HasSwitch(commandLine, "/mini");
    return o;
}
