#pragma once
// Runs a program (tessaro-cli by default) from an argument vector, without a shell, and
// collects its standard output and standard error apart. A run that outlives its time limit
// is killed and says so, so that a hang fails one row instead of the whole suite.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

struct CliResult
{
    int exitCode = -1; // -1 when the program did not exit by itself
    int signal = 0;    // the signal that ended it, if any
    bool timedOut = false;
    std::string out;
    std::string err;
    // Everything it printed, for failure messages.
    std::string Printed() const { return "stdout:\n" + out + "stderr:\n" + err; }
};

struct CliOptions
{
    // NAME -> value, or NAME -> nullopt to remove it from the inherited environment.
    std::map<std::string, std::optional<std::string>> env;
    double timeoutSeconds = 60;
    // Standard error on a pseudo-terminal instead of a pipe (what a user at a terminal sees).
    bool stderrIsTerminal = false;
};

inline CliResult RunProgram(const std::vector<std::string>& argv, const CliOptions& options = {})
{
    CliResult result;
    // Everything the child needs is built before the fork.
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e)
    {
        const std::string item = *e;
        if (options.env.count(item.substr(0, item.find('='))) == 0) envText.push_back(item);
    }
    for (const auto& [name, value] : options.env)
        if (value) envText.push_back(name + "=" + *value);
    std::vector<char*> envp, args;
    for (auto& s : envText)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argvCopy = argv;
    for (auto& s : argvCopy)
        args.push_back(s.data());
    args.push_back(nullptr);

    int outPipe[2], errFds[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0) return result;
    if (options.stderrIsTerminal)
    {
        // errFds[0] is the terminal's master side, errFds[1] the program's.
        if (::openpty(&errFds[0], &errFds[1], nullptr, nullptr, nullptr) != 0) return result;
        ::fcntl(errFds[0], F_SETFD, FD_CLOEXEC);
        ::fcntl(errFds[1], F_SETFD, FD_CLOEXEC);
    }
    else if (::pipe2(errFds, O_CLOEXEC) != 0)
        return result;

    const pid_t pid = ::fork();
    if (pid == 0)
    {
        const int in = ::open("/dev/null", O_RDONLY);
        ::dup2(in, 0);
        ::dup2(outPipe[1], 1);
        ::dup2(errFds[1], 2);
        ::execve(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errFds[1]);
    if (pid < 0)
    {
        ::close(outPipe[0]);
        ::close(errFds[0]);
        return result;
    }

    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(options.timeoutSeconds);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errFds[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0)
        {
            result.timedOut = true;
            ::kill(pid, SIGKILL);
            break;
        }
        if (::poll(fds, 2, static_cast<int>(left)) < 0) continue;
        for (int i = 0; i < 2; ++i)
        {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buf[4096];
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0)
            {
                sinks[i]->append(buf, static_cast<size_t>(n));
                continue;
            }
            // End of a pipe, or EIO once the last holder of the terminal has closed it.
            ::close(fds[i].fd);
            fds[i].fd = -1;
            --open;
        }
    }
    for (const pollfd& f : fds)
        if (f.fd >= 0) ::close(f.fd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

// tessaro-cli with args.
inline CliResult RunCli(const std::vector<std::string>& args, const CliOptions& options = {})
{
    std::vector<std::string> argv{TESSARO_CLI};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, options);
}

inline bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}
