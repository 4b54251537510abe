// Feeds arbitrary bytes to a remote dialogue's line reader and every line it yields to the
// command interpreter, as a hostile client would type them.
#include <sys/socket.h>

#include <cstdint>
#include <string>

#include "../tests/remote/RemoteTestUtil.h"
#include "remote/ReadLine.h"
#include "remote/RemoteInterpreter.h"
#include "remote/TcpConnection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Small enough that neither the input nor the echo fills a socket buffer.
    if (size > 8192) return 0;
    static CFakeTarget target;
    target.Set({});
    CRemoteInterpreter interpreter(target);

    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0) return 0;
    if (size && ::send(fds[1], data, size, MSG_NOSIGNAL) != static_cast<ssize_t>(size))
        __builtin_trap();
    ::shutdown(fds[1], SHUT_WR);
    {
        CTcpConnection connection(fds[0], sockaddr_in{});
        std::string line, reply;
        const int echo = size ? data[0] % 3 : 1; // none, plain, or a mask byte
        for (;;)
        {
            const int n = ReadLine(&connection, line, 256, echo == 2 ? '*' : echo, 0);
            if (n < 0) break;
            if (n != static_cast<int>(line.size()) || line.size() > 256) __builtin_trap();
            for (unsigned char c : line)
                if (c < 32 || c >= 128) __builtin_trap();
            // DIR would walk the file system of the fuzzing machine: not what is tested here.
            if (line.size() >= 3 && (line[0] | 0x20) == 'd' && (line[1] | 0x20) == 'i' &&
                (line[2] | 0x20) == 'r')
                continue;
            if (!interpreter.Interpret(line, reply)) break;
        }
    }
    ::close(fds[1]);
    return 0;
}
