#pragma once
#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

struct CommandResult
{
    int exitCode = -1;
    std::string output; // standard output and standard error together
};

// Runs a shell command line and collects what it prints.
inline CommandResult RunCommand(const std::string& command)
{
    CommandResult result;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0)
        result.output.append(buf.data(), n);
    int status = ::pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Quotes a word for the shell.
inline std::string ShellQuote(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
    {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}
