#include "RemoteDialogue.h"

#include <sodium.h>

#include "remote/ReadLine.h"
#include "remote/RemoteInterpreter.h"
#include "remote/TcpConnection.h"

CRemoteDialogue::CRemoteDialogue(CRemoteInterpreter& interpreter, RemoteDialogueSettings settings)
    : interpreter_(interpreter), settings_(std::move(settings))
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

void CRemoteDialogue::Run(CTcpConnection& connection, const std::atomic<int>& running) const
{
    connection.SetSendBufferSize(kSendBufferBytes);
    connection.Send(Banner());

    std::string line;
    if (settings_.requirePassword)
    {
        connection.Send("Password: ");
        const int n =
            ReadLine(&connection, line, kPasswordLength, settings_.echoplex ? kPasswordEcho : 0,
                     settings_.passwordTimeLimitMs);
        if (!settings_.echoplex && n >= 0) connection.Send("\r\n");
        if (n < 0 || running.load() == 0) return;
        if (!PasswordMatches(line, settings_.password))
        {
            connection.Send("\r\n% Invalid password. %\r\n");
            return;
        }
    }

    // The line end, the reply and the next prompt leave in one send, so a command costs
    // one segment each way.
    std::string reply;
    std::string out;
    while (running.load() != 0)
    {
        out += "CMD:";
        connection.Send(out);
        out.clear();
        const int n = ReadLine(&connection, line, kCommandLength, settings_.echoplex ? 1 : 0, 0);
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
