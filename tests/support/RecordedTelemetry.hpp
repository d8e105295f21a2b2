#pragma once

// Recorded telemetry for the UI tests: a machine's description and its samples, read from a recording
// made by `orvantis-probe --record N --json` or from a recorded agent session through the real parser,
// and replayed by a backend and a backend factory.

#include "app/State/TelemetryBackendFactory.hpp"

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvantis::test {

struct Recording {
    HardwareInfo hardware;
    SystemProfile profile;
    // At least one sample, in recorded order.
    std::vector<TelemetryTickBundle> samples;
};

// A recording of `orvantis-probe --record N --json`; throws std::runtime_error on a file that is not one.
Recording loadRecording(const std::filesystem::path& file);
// The recording in tests/fixtures/recorded-telemetry/<name>.json ("local" is this project's machine).
Recording recordedTelemetry(const std::string& name = "local");
// A recorded agent session (tests/fixtures/agent-output-*/session.txt) read by the ssh backend's parser.
Recording recordingFromAgentSession(const std::filesystem::path& sessionFile);
// The same recording with hostile names in the process, CPU, performance-level, computer and GPU names:
// markup, a line break, 10,000 characters and right-to-left overrides.
Recording withHostileNames(Recording recording);
// The hostile names put in, in the order they are given to the processes.
const std::vector<std::string>& hostileNames();
// The recording with its process list widened to `count` processes (copies with fresh pids).
Recording withProcessCount(Recording recording, std::size_t count);

// A connect failure of a recorded remote host; `permanent` marks an authentication or configuration error.
struct RecordedConnectError : std::runtime_error {
    RecordedConnectError(const std::string& message, bool permanent)
        : std::runtime_error(message)
        , permanent(permanent)
    {
    }
    bool permanent;
};

// Replays a recording: samples in order, looping, each with only the parts asked for (processes,
// ports and the slow metrics only when requested, as the real backends do).
class RecordedTelemetryBackend final : public TelemetryBackend {
public:
    // With a connect error every connect throws it (a RecordedConnectError, permanent or not).
    explicit RecordedTelemetryBackend(
        Recording recording, std::optional<std::string> connectError = std::nullopt, bool permanentError = true);

    std::pair<HardwareInfo, SystemProfile> connect(std::stop_token stop) override;
    TelemetryTickBundle nextSample(
        bool includeProcesses, bool includePorts, bool includeSlowMetrics, std::stop_token stop) override;
    ProcessActionResult terminateProcess(std::int32_t pid, bool force, bool useSudo) override;
    ProcessActionResult suspendProcess(std::int32_t pid, const std::string& name) override;
    ProcessActionResult resumeProcess(std::int32_t pid) override;
    ProcessActionResult setProcessPriority(std::int32_t pid, ProcessPriorityTier tier, bool useSudo) override;
    void disconnect() override { disconnected = true; }

    int samplesTaken() const { return taken_.load(); }
    std::atomic<bool> disconnected = false;

private:
    Recording recording_;
    std::optional<std::string> connectError_;
    bool permanentError_;
    std::atomic<int> taken_ = 0;
};

// What a remote host does in the recorded world.
struct RecordedRemote {
    std::optional<Recording> recording; // connects and replays it
    std::optional<std::string> connectError; // every connect fails with this text
    bool permanentError = true;
    // The connection test's answer: the summary and milliseconds, or the error text.
    std::optional<std::string> testSummary;
    std::int64_t testMilliseconds = 1;
    std::optional<std::string> testError;
};

// This machine replays `local`; a remote host is looked up by its host field (the first match wins).
class RecordedBackendFactory final : public TelemetryBackendFactory {
public:
    explicit RecordedBackendFactory(Recording local);

    void setRemote(const std::string& host, RecordedRemote remote);
    // The remote entry of a host; a host never set fails to connect with "Connection refused".
    RecordedRemote remoteFor(const std::string& host) const;

    std::shared_ptr<TelemetryBackend> makeLocal(const HardwareInfo& hardware) override;
    void updateRunningApps(TelemetryBackend&, const RunningAppsMap&) override { }
    std::shared_ptr<TelemetryBackend> makeRemote(const RemoteHostConfig& host) override;
    // The host's recorded test answer; without one, a test connect of its recording.
    ConnectionTestResult testConnection(
        const RemoteHostConfig& host, std::optional<std::string> password, std::stop_token stop) override;
    bool isPermanentAuthOrConfigError(const std::exception_ptr& error) const override;

    // The backends made so far, newest last.
    std::vector<std::shared_ptr<RecordedTelemetryBackend>> made() const;

private:
    Recording local_;
    std::map<std::string, RecordedRemote> remotes_;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<RecordedTelemetryBackend>> made_;
};

}
