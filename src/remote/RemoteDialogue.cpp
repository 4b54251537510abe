#include "RemoteDialogue.h"

#include <sodium.h>

#include <unistd.h>

#include <chrono>
#include <thread>

#include "remote/LoginThrottle.h"
#include "remote/PeerOwner.h"
#include "remote/ReadLine.h"
#include "remote/RemoteInterpreter.h"
#include "remote/TcpConnection.h"

CRemoteDialogue::CRemoteDialogue(CRemoteInterpreter& interpreter, RemoteDialogueSettings settings,
                                 CLoginThrottle* throttle)
    : interpreter_(interpreter), settings_(std::move(settings)), throttle_(throttle)
{
    // The banner gives the product name and version fixed widths; longer texts are cut.
    if (settings_.productName.size() > 30) settings_.productName.resize(30);
    if (settings_.version.size() > 15) settings_.version.resize(15);
}

std::string CRemoteDialogue::Banner() const
{
    return "\r\n" + settings_.productName + " version " + settings_.version +
           " remote control service\r\n\r\n";
}

bool CRemoteDialogue::PasswordMatches(const std::string& typed, const std::string& password)
{
    // Hashing first makes the comparison independent of both lengths and contents.
    unsigned char a[crypto_generichash_BYTES];
    unsigned char b[crypto_generichash_BYTES];
    crypto_generichash(a, sizeof a, reinterpret_cast<const unsigned char*>(typed.data()),
                       typed.size(), nullptr, 0);
    crypto_generichash(b, sizeof b, reinterpret_cast<const unsigned char*>(password.data()),
                       password.size(), nullptr, 0);
    return sodium_memcmp(a, b, sizeof a) == 0;
}

bool CRemoteDialogue::PeerAllowedWithoutPassword(const CTcpConnection& connection)
{
    const auto local = connection.Local();
    if (!local) return false;
    if (const auto owner = PeerOwner(connection.Peer(), *local)) return *owner == ::geteuid();
    // Not a socket of this machine's tables: another machine, unless it claims to be this
    // one's loopback, which no other machine can.
    return !IsLoopback(connection.Peer());
}

bool CRemoteDialogue::LogIn(CTcpConnection& connection, const std::atomic<int>& running) const
{
    std::string line;
    connection.Send("Password: ");
    const int n = ReadLine(&connection, line, kPasswordLength,
                           settings_.echoplex ? kPasswordEcho : 0, settings_.passwordTimeLimitMs);
    if (!settings_.echoplex && n >= 0) connection.Send("\r\n");
    if (n < 0 || running.load() == 0) return false;

    // One attempt per connection, checked in the address's turn. A turn further away than
    // the time a login may take is not waited for: the attempt is refused unchecked.
    const uint32_t address = connection.Peer().sin_addr.s_addr;
    if (throttle_)
    {
        const auto turn = throttle_->Reserve(address);
        if (turn - CLoginThrottle::Clock::now() >
            std::chrono::milliseconds(settings_.passwordTimeLimitMs))
        {
            connection.Send(kInvalidPassword);
            return false;
        }
        while (CLoginThrottle::Clock::now() < turn)
        {
            if (running.load() == 0 || !connection.IsConnected()) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // An unreadable stored password is matched by nothing, the empty line included.
    const bool matches = !settings_.passwordUnreadable && PasswordMatches(line, settings_.password);
    if (throttle_)
    {
        if (matches)
            throttle_->Succeeded(address);
        else
            throttle_->Failed(address);
    }
    if (!matches) connection.Send(kInvalidPassword);
    return matches;
}

void CRemoteDialogue::Run(CTcpConnection& connection, const std::atomic<int>& running) const
{
    connection.SetSendBufferSize(kSendBufferBytes);
    connection.Send(Banner());

    if (settings_.requirePassword)
    {
        if (!LogIn(connection, running)) return;
    }
    else if (!PeerAllowedWithoutPassword(connection))
    {
        connection.Send(kOtherUser);
        return;
    }

    std::string line;
    // The line end, the reply and the next prompt leave in one send, so a command costs
    // one segment each way.
    std::string reply;
    std::string out;
    while (running.load() != 0)
    {
        out += "CMD:";
        connection.Send(out);
        out.clear();
        const int n = ReadLine(&connection, line, kCommandLength, settings_.echoplex ? 1 : 0,
                               settings_.commandTimeLimitMs);
        if (n < 0) return;
        if (!settings_.echoplex) out = "\r\n";
        // Replies are sent after the command's lock is released, so a client that does not
        // read cannot hold up the others.
        const bool keepOpen = interpreter_.Interpret(line, reply);
        out += reply;
        if (!keepOpen)
        {
            connection.Send(out);
            connection.Close();
        }
        if (!connection.IsConnected()) return;
    }
}
