#pragma once

#include "core/Remote/RemoteHostModels.hpp"
#include "core/Platform/linux/SysfsText.hpp"
#include "core/Remote/SSHRemoteTelemetryBackend.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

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
        peer.dir = dir;
        const auto text = peer.read("port");
        std::from_chars(text.data(), text.data() + text.size(), peer.port);
        if (peer.port == 0) {
            ADD_FAILURE() << "the sshd fixture did not start (no port in " << peer.dir << ")";
        }
        return peer;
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

// Field 4 of /proc/PID/stat (the parent), read after the command name, which may hold spaces and
// parentheses.
struct ProcessStat {
    pid_t pid = 0;
    pid_t parent = 0;
    std::string command;
};

inline std::vector<ProcessStat> allProcesses()
{
    std::vector<ProcessStat> found;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) {
        return found;
    }
    while (const dirent* entry = ::readdir(proc)) {
        const std::string name = entry->d_name;
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        // A process can exit between listing and reading: its file then reads as empty.
        const std::string text = linux_text::readFile("/proc/" + name + "/stat").value_or("");
        const auto open = text.find('(');
        const auto close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 > text.size()) {
            continue;
        }
        ProcessStat stat;
        stat.pid = std::stoi(name);
        stat.command = text.substr(open + 1, close - open - 1);
        const auto rest = text.substr(close + 4);
        stat.parent = std::stoi(rest.substr(0, rest.find(' ')));
        found.push_back(stat);
    }
    ::closedir(proc);
    return found;
}

// This process's children named `command`, zombies included: an unreaped child is a leak too.
inline std::vector<ProcessStat> childrenNamed(const std::string& command)
{
    std::vector<ProcessStat> children;
    for (const auto& process : allProcesses()) {
        if (process.parent == ::getpid() && process.command == command) {
            children.push_back(process);
        }
    }
    return children;
}

inline std::vector<pid_t> descendantsOf(pid_t root)
{
    const auto processes = allProcesses();
    std::vector<pid_t> found { root };
    for (std::size_t next = 0; next < found.size(); ++next) {
        for (const auto& process : processes) {
            if (process.parent == found[next]) {
                found.push_back(process.pid);
            }
        }
    }
    found.erase(found.begin());
    return found;
}

}
