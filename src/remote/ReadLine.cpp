#include "ReadLine.h"

#include "remote/TcpConnection.h"

namespace
{
constexpr int kBackspace = 8;
constexpr int kCarriageReturn = 13;
} // namespace

int ReadLine(CTcpConnection* connection, std::string& line, size_t maxLength, int echo,
             int timeLimitMs)
{
    line.clear();
    if (!connection) return -1;
    std::string echoOut;
    for (;;)
    {
        if (!echoOut.empty() && !connection->HasBufferedInput())
        {
            connection->Send(echoOut);
            echoOut.clear();
        }
        const int b = connection->ReadByte(timeLimitMs > 0 ? timeLimitMs : -1);
        if (b < 0) return -1;
        if (b == kBackspace)
        {
            if (!line.empty())
            {
                line.pop_back();
                if (echo != 0) echoOut += static_cast<char>(kBackspace);
            }
        }
        else if (b == kCarriageReturn)
        {
            if (echo != 0) echoOut += "\r\n";
            if (!echoOut.empty()) connection->Send(echoOut);
            return static_cast<int>(line.size());
        }
        else if (b < 32 || b >= 128)
        {
            // Line feeds, other control characters and Telnet option bytes.
        }
        else if (line.size() >= maxLength)
        {
            echoOut += '\a';
        }
        else
        {
            line += static_cast<char>(b);
            if (echo == 1)
                echoOut += static_cast<char>(b);
            else if (echo > 1)
                echoOut += static_cast<char>(echo);
        }
    }
}
