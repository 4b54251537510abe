// Feeds arbitrary bytes to a remote client's side as a hostile client would type them: to
// the line reader and every line it yields to the command interpreter, or (first byte, bit
// 2) to a whole dialogue behind a password, whose client may also stay silent after its
// bytes instead of leaving (bit 3), so the dialogue's time limits must end it.
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

#include "../tests/remote/RemoteTestUtil.h"
#include "remote/LoginThrottle.h"
#include "remote/ReadLine.h"
#include "remote/RemoteDialogue.h"
#include "remote/RemoteInterpreter.h"
#include "remote/TcpConnection.h"

namespace
{
// Well-formed UTF-8 without control characters: what a line may hold.
bool IsCleanUtf8(std::string_view s)
{
    for (size_t i = 0; i < s.size();)
    {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 32) return false;
        if (c < 128)
        {
            ++i;
            continue;
        }
        const size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        if (c < 0xC2 || c > 0xF4 || i + n > s.size()) return false;
        uint32_t cp = c & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
        for (size_t k = 1; k < n; ++k)
        {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = cp << 6 | (d & 0x3F);
        }
        if ((n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n;
    }
    return true;
}

// DIR would walk the file system of the fuzzing machine: not what is tested here.
bool HasDir(std::string_view s)
{
    for (size_t i = 0; i + 3 <= s.size(); ++i)
        if ((s[i] | 0x20) == 'd' && (s[i + 1] | 0x20) == 'i' && (s[i + 2] | 0x20) == 'r')
            return true;
    return false;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Small enough that neither the input nor the echo fills a socket buffer.
    if (size > 8192) return 0;
    static CFakeTarget target;
    target.Set({});
    CRemoteInterpreter interpreter(target);
    const uint8_t mode = size ? data[0] : 1;
    const bool wholeDialogue = mode & 4;
    const bool staysSilent = mode & 8;
    if (wholeDialogue && HasDir(std::string_view(reinterpret_cast<const char*>(data), size)))
        return 0;

    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0) return 0;
    if (size && ::send(fds[1], data, size, MSG_NOSIGNAL) != static_cast<ssize_t>(size))
        __builtin_trap();
    if (!(wholeDialogue && staysSilent)) ::shutdown(fds[1], SHUT_WR);
    // The dialogue sends its replies: the client reads them, so a full buffer never stalls it.
    std::thread reader;
    if (wholeDialogue)
        reader = std::thread(
            [fd = fds[1]]
            {
                char buffer[65536];
                for (;;)
                {
                    pollfd pfd{fd, POLLIN, 0};
                    if (::poll(&pfd, 1, -1) < 0) return;
                    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return;
                }
            });
    {
        CTcpConnection connection(fds[0], sockaddr_in{});
        const int echo = mode % 3; // none, plain, or a mask byte
        if (wholeDialogue)
        {
            RemoteDialogueSettings settings;
            settings.requirePassword = true;
            settings.password = "pw";
            settings.echoplex = echo != 0;
            settings.passwordTimeLimitMs = 5;
            settings.commandTimeLimitMs = 5;
            CLoginThrottle throttle(0, 0);
            const std::atomic<int> running{1};
            CRemoteDialogue(interpreter, settings, &throttle).Run(connection, running);
        }
        else
        {
            std::string line, reply;
            for (;;)
            {
                const int n = ReadLine(&connection, line, CRemoteDialogue::kCommandLength,
                                       echo == 2 ? '*' : echo, 0);
                if (n < 0) break;
                if (n != static_cast<int>(line.size()) ||
                    line.size() > CRemoteDialogue::kCommandLength || !IsCleanUtf8(line))
                    __builtin_trap();
                if (HasDir(line)) continue;
                if (!interpreter.Interpret(line, reply)) break;
            }
        }
    }
    if (reader.joinable()) reader.join(); // ends when the dialogue's side is closed
    ::close(fds[1]);
    return 0;
}
