/*
 * Accepts connections on a background thread that runs from the end of the constructor until the
 * destructor joins it. Each connection is read up to the blank line after the headers, recorded,
 * handed to the handler and then closed. Waits are cut into 50 ms polls so that the stop flag is
 * noticed without any traffic. The recorded requests are shared with test threads under lock_.
 */
#include "tests/support/UnixSocketServer.hpp"

#include <cstring>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace orvantis::test {

UnixSocketServer::UnixSocketServer(std::filesystem::path socketPath, Handler handler)
    : path_(std::move(socketPath))
    , handler_(std::move(handler))
{
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const std::string text = path_.string();
    // The path must leave room for a terminating zero, which the zeroed address supplies, so a
    // length equal to the array size is refused.
    if (listenFd_ < 0 || text.size() >= sizeof address.sun_path) {
        throw std::runtime_error("cannot make a test socket at " + text);
    }
    std::memcpy(address.sun_path, text.data(), text.size());
    if (::bind(listenFd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || ::listen(listenFd_, 8) != 0) {
        ::close(listenFd_);
        throw std::runtime_error("cannot listen on " + text + ": " + std::strerror(errno));
    }
    // Starting the thread last means clients can connect as soon as the constructor returns.
    thread_ = std::thread([this] { serve(); });
}

UnixSocketServer::~UnixSocketServer()
{
    // The flag must be set before the join, or serve would loop for ever. A handler that ignores
    // it delays destruction until it returns.
    stopping_ = true;
    thread_.join();
    ::close(listenFd_);
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
}

std::vector<std::string> UnixSocketServer::requests() const
{
    std::scoped_lock guard(lock_);
    return requests_;
}

void UnixSocketServer::serve()
{
    while (!stopping_) {
        pollfd waiting { listenFd_, POLLIN, 0 };
        if (::poll(&waiting, 1, 50) <= 0) {
            continue;
        }
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        std::string request;
        char buffer[4096];
        // The whole text is searched each time, so a terminator split between two reads is still
        // found.
        while (request.find("\r\n\r\n") == std::string::npos && !stopping_) {
            pollfd readable { fd, POLLIN, 0 };
            if (::poll(&readable, 1, 50) <= 0) {
                continue;
            }
            const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
            // On end of stream or an error, whatever arrived is still recorded and handled, even
            // an empty request.
            if (count <= 0) {
                break;
            }
            request.append(buffer, static_cast<std::size_t>(count));
        }
        {
            // Recording comes before the handler, so a client that has its answer can already find
            // its request in requests().
            std::scoped_lock guard(lock_);
            requests_.push_back(request);
        }
        handler_(fd, request, stopping_);
        ::close(fd);
    }
}

void UnixSocketServer::sendAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE that would
        // end the process. A short send continues with the remaining bytes.
        const ssize_t count = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (count <= 0) {
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
}

UnixSocketServer::Handler UnixSocketServer::answering(std::string response)
{
    return [response = std::move(response)](int fd, const std::string&, const std::atomic<bool>&) {
        sendAll(fd, response);
    };
}

}
