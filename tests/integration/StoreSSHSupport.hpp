#pragma once

// The store over the sshd peer: the program's own backends, with the ssh backend pointed at the peer's
// wrapper (so nothing touches the real ~/.ssh), virtual session time and settings in a temporary folder.

#include "SSHTestPeer.hpp"

#include "core/Platform/linux/SysfsText.hpp"
#include "tests/app/State/StoreTestSupport.hpp"

#include <QObject>

#include <dirent.h>
#include <fstream>
#include <ostream>
#include <type_traits>
#include <variant>
#include <sys/types.h>
#include <unistd.h>

namespace orvantis {

// Readable connection states in failure messages.
inline void PrintTo(const RemoteConnectionState& state, std::ostream* out)
{
    std::visit(
        [out](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, connection_state::Connecting>) {
                *out << "connecting(" << value.host << ")";
            } else if constexpr (std::is_same_v<T, connection_state::Connected>) {
                *out << "connected(" << value.host << ", " << value.latencyMs << " ms)";
            } else if constexpr (std::is_same_v<T, connection_state::Reconnecting>) {
                *out << "reconnecting(" << value.host << ", " << value.attempt << ")";
            } else if constexpr (std::is_same_v<T, connection_state::Failed>) {
                *out << "failed(" << value.host << ", " << value.message << ")";
            } else {
                *out << "local";
            }
        },
        state.value);
}

}

namespace orvantis::test {

class PeerBackendFactory final : public TelemetryBackendFactory {
public:
    explicit PeerBackendFactory(SSHBackendOptions options)
        : options_(std::move(options))
    {
    }
    std::shared_ptr<TelemetryBackend> makeLocal(const HardwareInfo& hardware) override
    {
        return standard_->makeLocal(hardware);
    }
    void updateRunningApps(TelemetryBackend& backend, const RunningAppsMap& apps) override
    {
        standard_->updateRunningApps(backend, apps);
    }
    std::shared_ptr<TelemetryBackend> makeRemote(const RemoteHostConfig& host) override
    {
        return std::make_shared<SSHRemoteTelemetryBackend>(host, std::nullopt, options_);
    }
    bool isPermanentAuthOrConfigError(const std::exception_ptr& error) const override
    {
        return standard_->isPermanentAuthOrConfigError(error);
    }

private:
    std::shared_ptr<TelemetryBackendFactory> standard_ = standardTelemetryBackendFactory();
    SSHBackendOptions options_;
};

// Every connection state the store published, in order.
struct ConnectionStateLog {
    std::vector<RemoteConnectionState> states;
    QMetaObject::Connection connection;

    explicit ConnectionStateLog(TelemetryStore& store)
    {
        connection = QObject::connect(&store, &TelemetryStore::connectionStateChanged,
            [this, &store] { states.push_back(store.connectionState()); });
    }
    ~ConnectionStateLog() { QObject::disconnect(connection); }
    ConnectionStateLog(const ConnectionStateLog&) = delete;
    ConnectionStateLog& operator=(const ConnectionStateLog&) = delete;
};

inline bool isConnected(const TelemetryStore& store)
{
    return std::holds_alternative<connection_state::Connected>(store.connectionState().value);
}

inline bool hasFailed(const TelemetryStore& store)
{
    return std::holds_alternative<connection_state::Failed>(store.connectionState().value);
}

struct SSHStoreFixture {
    SSHPeer peer;
    StoreFixture base;

    explicit SSHStoreFixture(SSHPeer sshPeer, const std::string& wrapper = "ssh")
        : peer(std::move(sshPeer))
    {
        factory = std::make_shared<PeerBackendFactory>(peer.options(wrapper));
    }

    TelemetryStoreEnvironment environment() const
    {
        auto environment = base.environment();
        environment.backends = factory;
        return environment;
    }

    std::unique_ptr<TelemetryStore> makeStore(TelemetryStoreEnvironment environment) const
    {
        widgetApp();
        auto store = std::make_unique<TelemetryStore>(testHardware(), std::move(environment));
        store->setLanguageSetting(AppLanguage::english);
        return store;
    }
    std::unique_ptr<TelemetryStore> makeStore() const { return makeStore(environment()); }

    std::shared_ptr<PeerBackendFactory> factory;
};

// Field 4 of /proc/PID/stat (the parent) and field 3 (the state), read after the command name, which
// may hold spaces and parentheses.
struct ProcessStat {
    pid_t pid = 0;
    pid_t parent = 0;
    char state = '?';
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
        stat.state = text[close + 2];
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
