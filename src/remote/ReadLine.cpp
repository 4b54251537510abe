#include "ReadLine.h"

#include <chrono>

#include "remote/TcpConnection.h"

namespace
{
constexpr int kBackspace = 8;
constexpr int kCarriageReturn = 13;

// Collects the bytes of one UTF-8 character; anything malformed (a stray continuation byte,
// an overlong form, a surrogate, a value above U+10FFFF, a sequence cut short) is dropped.
class CUtf8Character
{
public:
    // True when b completed a character, which is then in Bytes().
    bool Add(unsigned char b)
    {
        if (need_ == 0)
        {
            bytes_.clear();
            if (b >= 0xC2 && b <= 0xDF)
                need_ = 1;
            else if (b >= 0xE0 && b <= 0xEF)
                need_ = 2;
            else if (b >= 0xF0 && b <= 0xF4)
                need_ = 3;
            else
                return false; // a continuation byte without a lead, or never valid
            lo_ = b == 0xE0 ? 0xA0 : b == 0xF0 ? 0x90 : 0x80;
            hi_ = b == 0xED ? 0x9F : b == 0xF4 ? 0x8F : 0xBF;
            bytes_ += static_cast<char>(b);
            return false;
        }
        if (b < lo_ || b > hi_)
        {
            Reset();
            return Add(b); // may start the next character
        }
        lo_ = 0x80;
        hi_ = 0xBF;
        bytes_ += static_cast<char>(b);
        return --need_ == 0;
    }
    void Reset()
    {
        need_ = 0;
        bytes_.clear();
    }
    const std::string& Bytes() const { return bytes_; }

private:
    int need_ = 0;
    unsigned char lo_ = 0x80, hi_ = 0xBF;
    std::string bytes_;
};

bool IsContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}
} // namespace

int ReadLine(CTcpConnection* connection, std::string& line, size_t maxLength, int echo,
             int timeLimitMs)
{
    using Clock = std::chrono::steady_clock;
    line.clear();
    if (!connection) return -1;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeLimitMs);
    std::string echoOut;
    CUtf8Character pending;
    for (;;)
    {
        if (!echoOut.empty() && !connection->HasBufferedInput())
        {
            connection->Send(echoOut);
            echoOut.clear();
        }
        int wait = -1;
        if (timeLimitMs > 0)
        {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                    .count();
            if (left <= 0) return -1; // also for a client that never stops sending
            wait = static_cast<int>(left);
        }
        const int b = connection->ReadByte(wait);
        if (b < 0) return -1;
        std::string character;
        if (b >= 128)
        {
            if (!pending.Add(static_cast<unsigned char>(b))) continue;
            character = pending.Bytes();
            pending.Reset();
        }
        else
        {
            pending.Reset(); // a character cut short by a plain byte is dropped
            if (b == kBackspace)
            {
                if (!line.empty())
                {
                    while (!line.empty() && IsContinuation(line.back()))
                        line.pop_back();
                    if (!line.empty()) line.pop_back();
                    if (echo != 0) echoOut += static_cast<char>(kBackspace);
                }
                continue;
            }
            if (b == kCarriageReturn)
            {
                if (echo != 0) echoOut += "\r\n";
                if (!echoOut.empty()) connection->Send(echoOut);
                return static_cast<int>(line.size());
            }
            if (b < 32) continue; // line feeds and other control characters
            character = static_cast<char>(b);
        }
        if (line.size() + character.size() > maxLength)
        {
            echoOut += '\a';
            continue;
        }
        line += character;
        if (echo == 1)
            echoOut += character;
        else if (echo > 1)
            echoOut += static_cast<char>(echo);
    }
}
