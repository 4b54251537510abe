/*
 * Splits a start-up command text into tokens and sorts each one into a known switch, an unknown
 * switch or a file name, then fills StartupOptions from that. Tokens feeds every query, and each
 * query scans the text afresh. FindSwitch matches a token against the switch table and its other
 * spellings without regard to case. IsUnknownSwitch adds a test for an existing file, so a file in
 * the root folder still counts as a file. Parse normalises the file token, and a conversion switch
 * ends parsing before any other switch is read.
 */
#include "app/StartupOptions.h"

#include "core/PathUtil.h"
#include "core/TokenScanner.h"

#include <unistd.h>

#include <cctype>
#include <initializer_list>
#include <string_view>

namespace
{
// The length limit Parse hands to NormalizePath for the start file.
constexpr size_t kStartPathMax = 510;

// Each switch word with the other spellings it answers to: the file associations write
// "/convert" and "/spectra", and the words read as English.
struct SwitchWord
{
    // The word HasSwitch compares against: every spelling of an entry answers to this one word.
    const char* word;
    std::initializer_list<const char*> spellings;
};
// SwitchList repeats these words as a fixed string, so a new entry here is missing from the usage
// text until it is added there as well.
const SwitchWord kSwitches[] = {
    {"/add", {}},
    {"/play", {}},
    {"/close", {}},
    {"/conv", {"/convert"}},
    {"/scope", {}},
    {"/spect", {"/spectra", "/spectrum"}},
    {"/mini", {"/minimize", "/minimized"}},
    {"/stop", {}},
    {"/pause", {}},
    {"/terminate", {}},
    {"/prev", {}},
    {"/next", {}},
    {"/hide", {}},
    {"/rew", {"/rewind"}},
    {"/show", {}},
    {"/rest", {"/restart", "/restore"}},
};

// Different lengths never match, so "/converted" fails against "/convert" before any character is
// read.
bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    // Each byte goes through unsigned char before tolower, because tolower on a negative char
    // value is undefined.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Begins with '/' and holds no further '/': the shape of a switch (a path has two).
bool LooksLikeSwitch(const std::string& token)
{
    // "/play" passes; "/" alone fails on its size; "/home/me/stop.wav" fails because a second '/'
    // is found from index 1 on.
    return token.size() > 1 && token[0] == '/' && token.find('/', 1) == std::string::npos;
}

// A token of switch shape that is neither a switch nor an existing file (a file in the root
// folder has that shape too): "/bogus" is not taken for a file name.
bool IsUnknownSwitch(const std::string& token);

// Returns the table entry, not the spelling found: "/CONVERT" and "/conv" both give the "/conv"
// entry.
const SwitchWord* FindSwitch(const std::string& token)
{
    if (!LooksLikeSwitch(token)) return nullptr;
    for (const SwitchWord& s : kSwitches)
    {
        if (EqualsNoCase(token, s.word)) return &s;
        for (const char* spelling : s.spellings)
            if (EqualsNoCase(token, spelling)) return &s;
    }
    return nullptr;
}

bool IsUnknownSwitch(const std::string& token)
{
    // The cheap shape and table checks run first, and the file system is asked last. "/bogus" is
    // unknown when no file of that name exists, while "/tmp" is taken for a file.
    return LooksLikeSwitch(token) && !FindSwitch(token) && ::access(token.c_str(), F_OK) != 0;
}
} // namespace

// A negative result from GetToken ends the scan; any other result is taken as the number of
// characters the token used up and is cut from the rest.
std::vector<std::string> StartupOptions::Tokens(const std::string& text)
{
    std::vector<std::string> out;
    std::string_view rest = text;
    std::string token;
    for (;;)
    {
        const int end = CTokenScanner::GetToken(rest, 0, token);
        if (end < 0) break;
        out.push_back(token);
        rest.remove_prefix(static_cast<size_t>(end));
    }
    return out;
}

bool StartupOptions::HasSwitch(const std::string& text, const std::string& word)
{
    // The match is made on the entry's canonical word, so word must be the table's own form:
    // HasSwitch("/convert", "/convert") is false, because the entry found has the word "/conv".
    for (const std::string& token : Tokens(text))
        if (const SwitchWord* s = FindSwitch(token); s && EqualsNoCase(s->word, word)) return true;
    return false;
}

bool StartupOptions::HasAnySwitch(const std::string& text)
{
    for (const std::string& token : Tokens(text))
        if (FindSwitch(token) || IsUnknownSwitch(token)) return true;
    return false;
}

std::string StartupOptions::FileToken(const std::string& text)
{
    // Empty tokens are skipped, and so are switches of either kind. The first token left wins
    // wherever it stands: "/play song.wav /close" gives "song.wav".
    for (const std::string& token : Tokens(text))
        if (!token.empty() && !FindSwitch(token) && !IsUnknownSwitch(token)) return token;
    return {};
}

std::string StartupOptions::Check(const std::string& commandLine)
{
    // Stops at the first unknown switch; a text with several names only that first one.
    for (const std::string& token : Tokens(commandLine))
    {
        if (IsUnknownSwitch(token)) return "unknown switch " + token;
    }
    return {};
}

const char* StartupOptions::SwitchList()
{
    return "/add /play /close /convert /scope /spectra /mini /stop /pause /terminate /prev "
           "/next /hide /rew /show /rest";
}

StartupOptions StartupOptions::Parse(const std::string& commandLine)
{
    StartupOptions o;
    o.commandLine = commandLine;
    // fileGiven records that a file token was present, whatever NormalizePath then makes of it.
    if (std::string file = FileToken(commandLine); !file.empty())
    {
        o.fileGiven = true;
        NormalizePath(file, kStartPathMax);
        o.file = file;
    }
    // With "/conv", every other switch is ignored: "/conv /play x.wav" leaves playAtStart false.
    // Conversion mode also needs a non-empty file after normalising.
    if (HasSwitch(commandLine, "/conv"))
    {
        if (!o.file.empty()) o.conversionMode = true;
        return o;
    }
    // "/add" and "/play" both lead to playing at start.
    o.playAtStart = HasSwitch(commandLine, "/add") || HasSwitch(commandLine, "/play");
    o.closeAfterPlay = HasSwitch(commandLine, "/close");
    o.showScope = HasSwitch(commandLine, "/scope");
    o.showSpectrum = HasSwitch(commandLine, "/spect");
    o.minimized = HasSwitch(commandLine, "/mini");
    return o;
}
