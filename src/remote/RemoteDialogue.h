#pragma once
#include "core/Version.h"

#include <atomic>
#include <string>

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
    bool echoplex = true;
    // Silence at the password prompt that ends the dialogue.
    int passwordTimeLimitMs = 10000;
    std::string productName = kRemoteProductName;
    std::string version = kRemoteProductVersion;
};

// One client's dialogue: banner, optional password, then "CMD:" prompts whose lines go to
// the interpreter, until the client leaves, types EXIT or QUIT, or the host stops.
class CRemoteDialogue
{
public:
    static constexpr size_t kPasswordLength = 128;
    static constexpr size_t kCommandLength = 256;
    static constexpr int kSendBufferBytes = 32768;
    static constexpr int kPasswordEcho = '*';

    CRemoteDialogue(CRemoteInterpreter& interpreter, RemoteDialogueSettings settings);

    // Client thread: serves the connection until the dialogue ends.
    void Run(CTcpConnection& connection, const std::atomic<int>& running) const;

    // The banner text for these settings.
    std::string Banner() const;
    // Constant-time comparison, so the reply time tells nothing about the password.
    static bool PasswordMatches(const std::string& typed, const std::string& password);

private:
    CRemoteInterpreter& interpreter_;
    RemoteDialogueSettings settings_;
};
