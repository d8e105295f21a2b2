/*
 * Lets store tests run sessions through the peer's ssh wrapper while the rest of the program stays
 * as it is. SSHStoreFixture puts a PeerBackendFactory into the environment of the ordinary store
 * fixture, and each store made from that environment asks the factory for its backends.
 * ConnectionStateLog and the two predicates then observe the store from outside. A log has to be
 * attached before the action whose states it should record.
 */
#pragma once

// The store over the sshd peer: the program's own backends, with the ssh backend pointed at the peer's
// wrapper (so nothing touches the real ~/.ssh), virtual session time and settings in a temporary folder.

#include "SSHTestPeer.hpp"

#include "tests/app/State/StoreTestSupport.hpp"
#include "tests/support/ProcessListing.hpp"

#include <QObject>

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
            // The alternatives without a branch of their own end in the last else and print as
            // local.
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

// Passes local work and the judgement of errors to the standard factory and replaces only what
// starts ssh, so retry decisions are the program's real ones.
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
        // Every remote backend gets the same options, and with them the peer's wrapper as its ssh
        // program.
        return std::make_shared<SSHRemoteTelemetryBackend>(host, std::nullopt, options_);
    }
    ConnectionTestResult testConnection(
        const RemoteHostConfig& host, std::optional<std::string> password, std::stop_token stop) override
    {
        // Uses the same options as makeRemote, so a connection test and a real session go through
        // the same wrapper.
        return SSHRemoteTelemetryBackend::testConnection(host, std::move(password), options_, std::move(stop));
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
        // The handler reads the state when the signal arrives, so short-lived states are kept too.
        // It captures this, which is why the destructor disconnects it and copying is disabled.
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

// Owns the peer, the base fixture and the factory. The fixture should outlive its stores, whose
// settings and clock come from base.
struct SSHStoreFixture {
    SSHPeer peer;
    StoreFixture base;

    explicit SSHStoreFixture(SSHPeer sshPeer, const std::string& wrapper = "ssh")
        : peer(std::move(sshPeer))
    {
        // Reads the member peer, because the parameter has already been moved from at this point.
        factory = std::make_shared<PeerBackendFactory>(peer.options(wrapper));
    }

    TelemetryStoreEnvironment environment() const
    {
        // Starts from the base environment and swaps only the backends, keeping its settings and
        // clock.
        auto environment = base.environment();
        environment.backends = factory;
        return environment;
    }

    // Takes an environment so that a test can change members of it first; the overload below uses
    // the fixture's own unchanged.
    std::unique_ptr<TelemetryStore> makeStore(TelemetryStoreEnvironment environment) const
    {
        // The application object has to exist before the store is created.
        widgetApp();
        auto store = std::make_unique<TelemetryStore>(testHardware(), std::move(environment));
        // A fixed language, because tests compare message texts.
        store->setLanguageSetting(AppLanguage::english);
        return store;
    }
    std::unique_ptr<TelemetryStore> makeStore() const { return makeStore(environment()); }

    // Shared with every environment handed out, so the factory lives as long as a store still
    // holds it.
    std::shared_ptr<PeerBackendFactory> factory;
};

}
