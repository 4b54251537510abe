#pragma once
#include <string>
#include <vector>

// Start-up switches (see StartupOptions::Parse).
struct StartupOptions
{
    std::string commandLine; // everything after the program name
    std::string file;        // a file argument, normalised ("" when it does not exist)
    bool fileGiven = false;  // a file argument was present (LastFile is then not saved)
    bool conversionMode = false;
    bool playAtStart = false;
    bool closeAfterPlay = false;
    bool showScope = false;
    bool showSpectrum = false;
    bool minimized = false;

    // Every token of a command text, in one pass.
    static std::vector<std::string> Tokens(const std::string& text);
    // A switch is a token that starts with '/' and holds no further '/', and that names a
    // switch word whole (case-insensitive): "/conv" or its spelling "/convert", never
    // "/converted", nor a path such as "/home/me/stop.wav".
    static bool HasSwitch(const std::string& text, const std::string& word);
    // Any token of switch shape, known or not (a jam text with one is never a file name).
    static bool HasAnySwitch(const std::string& text);
    // The file a command text names: its first token that is not a switch ("" when none),
    // wherever the switches stand ("/play song.wav" names song.wav).
    static std::string FileToken(const std::string& text);
    // "" when a first start would take the command text, else why not: a token that looks
    // like a switch but is none (and names no file).
    static std::string Check(const std::string& commandLine);
    // The switch words, for the usage text.
    static const char* SwitchList();

    static StartupOptions Parse(const std::string& commandLine);
};
