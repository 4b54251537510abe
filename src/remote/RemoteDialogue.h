#pragma once
#include "core/Version.h"

#include <atomic>
#include <string>

class CLoginThrottle;
class CRemoteInterpreter;
class CTcpConnection;

// The product strings the banner and the advertisement carry.
inline constexpr const char* kRemoteProductName = "Tessaro";
inline constexpr const char* kRemoteProductVersion = kTessaroVersion;

// What a dialogue needs from the settings, taken when the host starts.
struct RemoteDialogueSettings
{
    bool requirePassword = false;
    std::string password;
    // The stored password could not be decrypted: no typed password matches.
    bool passwordUnreadable = false;
    bool echoplex = true;
    // The time the whole password line may take before the dialogue ends.
    int passwordTimeLimitMs = 10000;
    // The time a command line may take from its prompt to its line end: an idle client
    // gives its slot up.
    int commandTimeLimitMs = 5 * 60 * 1000;
    std::string productName = kRemoteProductName;
    std::string version = kRemoteProductVersion;
};

// One client's dialogue: banner, optional password, then "CMD:" prompts whose lines go to
// the interpreter, until the client leaves, types EXIT or QUIT, or the host stops.
class CRemoteDialogue
{
public:
    static constexpr size_t kPasswordLength = 128;
    // Room for any path the system can open (PATH_MAX bytes) after a command word, so a
    // line that is cut could only name a file that cannot exist.
    static constexpr size_t kCommandLength = 4096 + 256;
    static constexpr int kSendBufferBytes = 32768;
    static constexpr int kPasswordEcho = '*';

    static constexpr const char* kInvalidPassword = "\r\n% Invalid password. %\r\n";
    static constexpr const char* kOtherUser =
        "% Access denied: without a password only the program's own user may connect. %\r\n";

    // throttle (may be null) delays password attempts after failures; it must outlive
    // the dialogue's runs.
    CRemoteDialogue(CRemoteInterpreter& interpreter, RemoteDialogueSettings settings,
                    CLoginThrottle* throttle = nullptr);

    // Client thread: serves the connection until the dialogue ends.
    void Run(CTcpConnection& connection, const std::atomic<int>& running) const;

    // The banner text for these settings.
    std::string Banner() const;
    // Constant-time comparison, so the reply time tells nothing about the password.
    static bool PasswordMatches(const std::string& typed, const std::string& password);

    // Without a password: whether this connection may be served. A client on this machine
    // must run under the program's own user account; a client on another machine is served
    // as the settings say (the user chose a remote without a password).
    static bool PeerAllowedWithoutPassword(const CTcpConnection& connection);

private:
    bool LogIn(CTcpConnection& connection, const std::atomic<int>& running) const;

    CRemoteInterpreter& interpreter_;
    RemoteDialogueSettings settings_;
    CLoginThrottle* throttle_;
};
