#pragma once

#include "core/Models/ContainerInfo.hpp"
#include "core/Models/HardwareInfo.hpp"
#include "core/Models/Instant.hpp"
#include "core/Models/ProcessActionError.hpp"
#include "core/Models/ProcessDeveloperContext.hpp"
#include "core/Models/ProcessPriorityTier.hpp"
#include "core/Models/SystemProfile.hpp"
#include "core/Remote/TelemetryTickBundle.hpp"

#include <cstdint>
#include <exception>
#include <expected>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace orvantis {

// Success, or the typed error of a process or container action.
using ProcessActionResult = std::expected<void, ProcessActionError>;

// The one seam between the store and a source of telemetry (this machine, or a host over ssh).
//
// Every operation blocks its caller until it completes: the store calls them from worker threads,
// never from the main thread. Call order and overlap:
// - connect() first; it may be called again after a failed connect or a failed sample, and each call
//   sets the session up afresh. connect() and nextSample() come from one sampling thread at a time and
//   never overlap each other.
// - The actions and fetches may come from other threads at any time after connect(), overlapping a
//   running sample; each implementation must tolerate that.
// - disconnect() is the last call; it may still run while a new backend of the same host connects.
// connect() and nextSample() may throw on failure. A requested `stop` cuts their waits short: a
// backend that cannot finish without the wait throws, one that can (this machine's) goes on at once.
// The actions and fetches never throw; they answer ProcessActionError values, none or an empty list.
class TelemetryBackend {
public:
    virtual ~TelemetryBackend() = default;

    virtual std::pair<HardwareInfo, SystemProfile> connect(std::stop_token stop) = 0;
    virtual TelemetryTickBundle nextSample(
        bool includeProcesses, bool includePorts, bool includeSlowMetrics, std::stop_token stop)
        = 0;
    virtual ProcessActionResult terminateProcess(std::int32_t pid, bool force, bool useSudo) = 0;
    virtual ProcessActionResult suspendProcess(std::int32_t pid, const std::string& name) = 0;
    virtual ProcessActionResult resumeProcess(std::int32_t pid) = 0;
    virtual ProcessActionResult setProcessPriority(std::int32_t pid, ProcessPriorityTier tier, bool useSudo) = 0;
    // A source without developer context answers with none.
    virtual std::optional<ProcessDeveloperContext> fetchDeveloperContext(
        std::int32_t pid, const std::string& processName, std::optional<Instant> startTime);
    // A source without containers lists none.
    virtual std::vector<ContainerInfo> fetchContainers();
    // `action` is "stop" or "restart"; a source without containers answers "Not supported".
    virtual ProcessActionResult controlContainer(
        const std::string& id, const std::string& socketPath, const std::string& action);
    virtual void disconnect() = 0;

    // Without escalation.
    ProcessActionResult setProcessPriority(std::int32_t pid, ProcessPriorityTier tier)
    {
        return setProcessPriority(pid, tier, false);
    }
};

// What a connection test found: "name · OS · NC" and the connect time in whole milliseconds (at least 1).
struct ConnectionTestSummary {
    std::string summary;
    std::int64_t elapsedMs = 0;
};
using ConnectionTestResult = std::expected<ConnectionTestSummary, std::exception_ptr>;

// Connects `backend` once and disconnects it again, whatever happened: the summary and time taken, or
// the error connect() raised. `stop` cuts the connect short. Never throws.
ConnectionTestResult testBackendConnection(TelemetryBackend& backend, std::stop_token stop);

// The text of a connect or sample failure as the user reads it: the exception's own message.
std::string describeError(const std::exception_ptr& error);

}
