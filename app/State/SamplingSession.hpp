#pragma once

#include "app/State/SessionClock.hpp"
#include "app/State/TelemetryBackendFactory.hpp"
#include "core/Models/ProcessInfoModel.hpp"
#include "core/Remote/RemoteHostModels.hpp"
#include "core/Remote/TelemetryBackend.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

namespace orvantis {

class TelemetryStore;

// The session threads' way to the store: cleared when the store goes away, so that a thread never posts
// to a destroyed store.
class SessionLink {
public:
    explicit SessionLink(TelemetryStore* store)
        : store_(store)
    {
    }
    void detach();
    // Queues `work` on the store's thread; false when the store is gone.
    bool post(std::function<void(TelemetryStore&)> work);

private:
    std::mutex mutex_;
    TelemetryStore* store_;
};

// The top lists and the pid map the session builds off the main thread.
struct ProcessDigest {
    std::vector<ProcessEntry> topCPU;
    std::vector<ProcessEntry> topMemory;
    std::map<std::int32_t, ProcessEntry> byPID;
};
ProcessDigest digestProcesses(const std::vector<ProcessEntry>& processes, std::size_t topCount = 6);

// One run of the sampling loop over one backend: connect with back-off, then sample at the user's
// interval with the slower cadences of the expensive parts, reconnecting a remote host on failure.
struct SamplingSessionTask {
    std::optional<RemoteHostConfig> target;
    std::int64_t generation = 0;
    std::shared_ptr<TelemetryBackend> backend;
    std::shared_ptr<SessionLink> link;
    std::shared_ptr<SessionClock> clock;
    std::shared_ptr<TelemetryBackendFactory> factory;

    void run(std::stop_token stop) const;

private:
    bool connectPhase(std::stop_token stop) const;
    void samplingPhase(std::stop_token stop) const;
};

}
