#pragma once

#include "core/Remote/RemoteHostModels.hpp"
#include "core/Remote/SSHRemoteTelemetryBackend.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace orvantis::test
{

// The OpenSSH peer of tests/integration/peers/sshd-start.sh, found through ORVANTIS_SSHD_DIR.
struct SSHPeer {
    std::filesystem::path dir;
    std::int64_t port = 0;

    static SSHPeer fromEnvironment()
    {
        SSHPeer peer;
        const char* dir = std::getenv("ORVANTIS_SSHD_DIR");
        if (!dir) {
            ADD_FAILURE() << "ORVANTIS_SSHD_DIR is not set; run through ctest (fixture sshd)";
            return peer;
        }
        peer.dir = resolvedFolder(dir);
        const auto text = peer.read("port");
        std::from_chars(text.data(), text.data() + text.size(), peer.port);
        if (peer.port == 0) {
            ADD_FAILURE() << "the sshd fixture did not start (no port in " << peer.dir << ")";
        }
        return peer;
    }

    // The fixture's folder is a link to the one staged where the test user can reach it; paths the remote
    // side sees (its working folder, its notes) must be the staged ones.
    static std::filesystem::path resolvedFolder(const std::filesystem::path& link)
    {
        std::error_code error;
        auto staged = std::filesystem::canonical(link, error);
        return error ? link : staged;
    }

    std::string read(const std::string& name) const
    {
        std::ifstream file(dir / name, std::ios::binary);
        std::string text { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
            text.pop_back();
        }
        return text;
    }

    std::string password() const { return read("password"); }

    // The throw-away user of this instance.
    std::string user() const
    {
        const auto name = read("user");
        return name.empty() ? std::string("orvssh") : name;
    }

    RemoteHostConfig keyHost() const
    {
        RemoteHostConfig config;
        config.id = UUID::random();
        config.displayName = "test peer";
        config.host = "127.0.0.1";
        config.port = port;
        config.user = user();
        config.identityFilePath = (dir / "client_ed25519").string();
        return config;
    }

    RemoteHostConfig passwordHost() const
    {
        auto config = keyHost();
        config.identityFilePath.clear();
        return config;
    }

    SSHBackendOptions options(const std::string& wrapper = "ssh") const
    {
        SSHBackendOptions options;
        options.sshProgram = (dir / wrapper).string();
        return options;
    }
};

// The password helper goes below $XDG_RUNTIME_DIR: give each test its own private one.
inline std::filesystem::path privateRuntimeFolder()
{
    char pattern[] = "/tmp/orvantis-ssh-runtime-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    EXPECT_NE(made, nullptr);
    ::setenv("XDG_RUNTIME_DIR", pattern, 1);
    return pattern;
}

// A test against the sshd peer, with its own private runtime folder for the password helper.
class SSHPeerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        peer = SSHPeer::fromEnvironment();
        runtime = privateRuntimeFolder();
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(runtime, ignored);
    }
    SSHPeer peer;
    std::filesystem::path runtime;
};

// A 127.0.0.1 port that was just free: bound to port 0 and closed again, so nothing listens there.
inline std::int64_t closedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// A loopback listener; `greeting` is sent to each connection it accepts, or nothing is accepted at all.
class FakeServer
{
public:
    explicit FakeServer(std::optional<std::string> greeting)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        ::listen(fd_, 8);
        if (greeting) {
            server_ = std::thread([this, text = *greeting] {
                const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
                if (client >= 0) {
                    (void)::write(client, text.data(), text.size());
                    ::shutdown(client, SHUT_RDWR);
                    ::close(client);
                }
            });
        }
    }
    ~FakeServer()
    {
        ::shutdown(fd_, SHUT_RDWR);
        if (server_.joinable()) {
            server_.join();
        }
        ::close(fd_);
    }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
    std::thread server_;
};

}
