#pragma once

// Processes and sockets for the socket-owner tests: listeners on the loopback, children that are told
// what to do over pipes, and descriptors passed over Unix sockets.

#include <fmt/format.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace orvantis::test
{

// Binds `fd` to 127.0.0.1:`port` (0 lets the kernel choose) and listens on it when it is a SOCK_STREAM
// socket; false when either fails.
inline bool bindLoopback(int fd, int type, std::uint16_t port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && (type != SOCK_STREAM || ::listen(fd, 4) == 0);
}

// A TCP listener (SOCK_STREAM) or a bound UDP socket on 127.0.0.1, on a port the kernel chooses.
inline int listenOn(int type)
{
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (fd < 0 || !bindLoopback(fd, type, 0)) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

inline std::uint16_t portOf(int fd)
{
    sockaddr_in address {};
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

inline std::string tcpRow(pid_t pid, std::uint16_t port)
{
    return fmt::format("{} tcp 127.0.0.1 {}", pid, port);
}

// Two pipes between a test and one child: the test sends numbers, the child answers with numbers.
class Channel
{
public:
    Channel()
    {
        if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(toTest, O_CLOEXEC) != 0)
            toChild[0] = toChild[1] = toTest[0] = toTest[1] = -1;
    }
    ~Channel()
    {
        for (int fd : { toChild[0], toChild[1], toTest[0], toTest[1] })
            if (fd >= 0)
                ::close(fd);
    }
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    // In the child: waits for the next number from the test (-1 once the test is gone).
    int next() { return readNumber(toChild[0]); }
    void answer(int value) { writeNumber(toTest[1], value); }
    // In the test.
    int ask(int value)
    {
        writeNumber(toChild[1], value);
        return readNumber(toTest[0]);
    }
    int awaitAnswer() { return readNumber(toTest[0]); }

private:
    static int readNumber(int fd)
    {
        int value = -1;
        return ::read(fd, &value, sizeof value) == static_cast<ssize_t>(sizeof value) ? value : -1;
    }
    static void writeNumber(int fd, int value)
    {
        if (::write(fd, &value, sizeof value) != static_cast<ssize_t>(sizeof value))
            ::_exit(3);
    }
    int toChild[2];
    int toTest[2];
};

// Children die with the test process, also when it is killed.
inline void dieWithParent()
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
}

// A child that holds what this process holds and sleeps; unless it is to outlive its parent, it dies with it.
inline pid_t forkSleeper(bool outlivesParent = false)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (!outlivesParent) {
            dieWithParent();
        } else {
            // Left behind by a failed test, it must not hold the test runner's output open.
            const int nothing = ::open("/dev/null", O_WRONLY);
            ::dup2(nothing, STDOUT_FILENO);
            ::dup2(nothing, STDERR_FILENO);
        }
        ::pause();
        ::_exit(0);
    }
    return child;
}

// One byte carrying one descriptor over a Unix socket.
struct DescriptorMessage {
    DescriptorMessage()
    {
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
    }
    DescriptorMessage(const DescriptorMessage&) = delete;
    DescriptorMessage& operator=(const DescriptorMessage&) = delete;

    char byte = 0;
    iovec data { &byte, 1 };
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] {};
    msghdr message {};
};

inline void sendDescriptor(int over, int fd)
{
    DescriptorMessage sent;
    cmsghdr* header = CMSG_FIRSTHDR(&sent.message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
    if (::sendmsg(over, &sent.message, 0) != 1)
        ::_exit(4);
}

inline int receiveDescriptor(int over)
{
    DescriptorMessage received;
    if (::recvmsg(over, &received.message, MSG_CMSG_CLOEXEC) != 1
        || CMSG_FIRSTHDR(&received.message) == nullptr)
        return -1;
    int fd = -1;
    std::memcpy(&fd, CMSG_DATA(CMSG_FIRSTHDR(&received.message)), sizeof fd);
    return fd;
}

}
