/*
 * Starts a child process under an edited copy of the current environment, with standard input from
 * /dev/null and standard output and error together in one file, then polls, signals and reaps it.
 * Running is the only place that reaps the child: it stores the exit code or terminating signal
 * and sets pid_ to -1, so later calls see nothing to wait for. Stop escalates from the given
 * signal to SIGKILL. RunCommand chains these steps: start, wait up to the timeout, kill if needed,
 * time the run, read the output file.
 */
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

// A child process with its own environment changes and its output in a file; killed and
// reaped when the object goes, so that no test leaves a process behind.
class CChildProcess
{
public:
    // env: NAME -> value, or NAME -> nullopt to remove it.
    using Env = std::map<std::string, std::optional<std::string>>;

    CChildProcess() = default;
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;
    // With zero seconds, Wait gives up almost at once, so a live child gets SIGKILL and is then
    // reaped.
    ~CChildProcess() { Stop(SIGKILL, 0); }

    bool Start(const std::vector<std::string>& argv, const Env& env, const std::string& outputPath)
    {
        std::vector<std::string> envText;
        for (char** e = environ; *e; ++e)
        {
            const std::string item = *e;
            // A variable named in env is dropped from the inherited copy, so it is either replaced
            // or, with nullopt, removed; e.g. {"HOME": nullopt} drops HOME=… and adds nothing.
            if (env.count(item.substr(0, item.find('='))) == 0) envText.push_back(item);
        }
        for (const auto& [name, value] : env)
            if (value) envText.push_back(name + "=" + *value);
        // envp and args point into envText and argvCopy, which must outlive the posix_spawnp call.
        std::vector<char*> envp, args;
        for (auto& s : envText)
            envp.push_back(s.data());
        envp.push_back(nullptr);
        std::vector<std::string> argvCopy = argv;
        for (auto& s : argvCopy)
            args.push_back(s.data());
        args.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // This runs after file descriptor 1 is opened on the output file, so standard error goes
        // to that same file.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        // posix_spawnp searches PATH for args[0]; rc is an error number, and zero means the child
        // started.
        const int rc = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) pid_ = -1;
        return rc == 0;
    }

    bool Running()
    {
        if (pid_ <= 0) return false;
        int status = 0;
        // Zero means the child still runs; any other result is treated as reaped.
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == 0) return true;
        Reaped(status);
        return false;
    }

    // Waits up to seconds for the child to end; false when it is still running.
    bool Wait(double seconds)
    {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (Running())
        {
            // The deadline is checked only after Running, so a child ending right at the deadline
            // still counts as finished.
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    // Sends sig, waits up to seconds, then kills.
    void Stop(int sig = SIGTERM, double seconds = 3.0)
    {
        if (!Running()) return;
        ::kill(pid_, sig);
        if (!Wait(seconds))
        {
            ::kill(pid_, SIGKILL);
            // This second wait reaps the killed child, so that ExitCode and Signal get filled in.
            Wait(10.0);
        }
    }

    pid_t Pid() const { return pid_; }
    int ExitCode() const { return exitCode_; }
    int Signal() const { return signal_; }

private:
    void Reaped(int status)
    {
        // A child killed by a signal leaves exitCode_ at -1.
        if (WIFEXITED(status)) exitCode_ = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) signal_ = WTERMSIG(status);
        pid_ = -1;
    }

    pid_t pid_ = -1;
    int exitCode_ = -1;
    int signal_ = 0;
};

inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct RunResult
{
    bool finished = false;
    int exitCode = -1;
    std::string output;
    double seconds = 0;
};

// Runs a command to its end (killed after timeout seconds) and returns its output.
inline RunResult RunCommand(const std::vector<std::string>& argv, const CChildProcess::Env& env,
                            const std::string& outputPath, double timeout)
{
    RunResult r;
    CChildProcess p;
    const auto t0 = std::chrono::steady_clock::now();
    // When the spawn fails, the result keeps finished false, exitCode -1 and empty output.
    if (!p.Start(argv, env, outputPath)) return r;
    r.finished = p.Wait(timeout);
    if (!r.finished) p.Stop(SIGKILL, 5.0);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.exitCode = p.ExitCode();
    r.output = ReadText(outputPath);
    return r;
}
