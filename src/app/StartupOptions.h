#pragma once
#include <string>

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

    // A switch is a token that starts with '/' and with word (case-insensitive prefix):
    // "/conv" matches "/convert", never a path such as "/home/me/stop.wav".
    static bool HasSwitch(const std::string& text, const std::string& word);
    static bool HasAnySwitch(const std::string& text);
    static StartupOptions Parse(const std::string& commandLine);
};
