#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvantis::test {

// A stream server on a Unix socket that answers each connection with a handler, one connection
// at a time, on its own thread. For scripted and misbehaving peers.
class UnixSocketServer {
public:
    // The connection, the request bytes read up to the header end, and a flag that turns true
    // when the server is being destroyed (handlers that stall poll it).
    using Handler = std::function<void(int fd, const std::string& request, const std::atomic<bool>& stopping)>;

    UnixSocketServer(std::filesystem::path socketPath, Handler handler);
    ~UnixSocketServer();
    UnixSocketServer(const UnixSocketServer&) = delete;
    UnixSocketServer& operator=(const UnixSocketServer&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::vector<std::string> requests() const;

    // Writes all bytes, ignoring a peer that went away.
    static void sendAll(int fd, std::string_view bytes);
    // A handler that answers every request with the same bytes and closes.
    static Handler answering(std::string response);

private:
    void serve();

    std::filesystem::path path_;
    Handler handler_;
    int listenFd_ = -1;
    std::atomic<bool> stopping_ { false };
    mutable std::mutex lock_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

}
