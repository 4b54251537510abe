#pragma once
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class IRemoteTarget;

// The remote command language: splits a command line into tokens, carries the command out
// through the target (the same operations the buttons use) and produces the reply text.
// Lines of all clients run one at a time under the remote-command lock.
class CRemoteInterpreter
{
public:
    static constexpr int kMaxTokens = 10;
    // Tokens are kept whole (the line's own limit bounds them): a path cut short could name
    // another file that exists.
    static constexpr size_t kMaxTokenLength = 8192;

    explicit CRemoteInterpreter(IRemoteTarget& target);

    // Client thread: runs one line; reply receives everything to send back (possibly
    // nothing). Returns false when the client asked to leave (EXIT, QUIT).
    bool Interpret(std::string_view line, std::string& reply);

    // The listing DIR sends for a path token: entries of the token's folder whose names
    // start with its last part ("." and ".." first, then by name), folders marked.
    static std::string DirListing(const std::string& pathToken);

    static const char* HelpText();

private:
    using Tokens = std::vector<std::string>;

    // Each returns false when the line is left unhandled.
    bool Show(const Tokens& t, std::string& reply);
    bool Playlist(const Tokens& t, std::string& reply);
    bool Goto(const Tokens& t, std::string& reply);
    bool SetFormat(const Tokens& t, std::string& reply);
    void OnOff(const Tokens& t, const char* word, const char* text,
               void (IRemoteTarget::*set)(bool), std::string& reply);

    IRemoteTarget& target_;
    std::mutex lock_;
};
