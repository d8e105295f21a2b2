#pragma once

#include "core/Remote/RemoteHostModels.hpp"
#include "core/Remote/SSHBackendError.hpp"
#include "core/Remote/SSHChildProcess.hpp"
#include "core/Remote/SSHCommandLine.hpp"
#include "core/Remote/SSHLineChannel.hpp"
#include "core/Remote/SSHOneShot.hpp"
#include "core/Remote/SSHStreamParser.hpp"
#include "core/Remote/TelemetryBackend.hpp"

#include <chrono>
#include <exception>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orvantis
{

class SSHKeychainStore;

struct SSHBackendOptions {
    // The ssh client; tests point it at a wrapper with its own configuration.
    std::string sshProgram = defaultSSHProgram;
    // The password store; the program's shared one when absent.
    SSHKeychainStore* passwordStore = nullptr;
    // Overall limit of a one-shot run (connection, login and command).
    std::chrono::seconds oneShotDeadline { 30 };
};

// The backend of one saved SSH host: one `ssh ... sh` session per connect, the agent script written to
// its standard input, one "SAMPLE" line per sample and the reply block handed to the parser. Process
// and container actions are separate one-shot ssh runs.
//
// connect() and nextSample() come from one sampling thread; the actions and disconnect() may run at
// the same time from other threads. The session's lock is never held while waiting for a line, a
// child or a timer, so a disconnect() ends a waiting sample with "SSH stream closed unexpectedly.".
class SSHRemoteTelemetryBackend final : public TelemetryBackend
{
public:
    using Options = SSHBackendOptions;

    static constexpr std::chrono::seconds initTimeout { 12 };
    static constexpr std::chrono::seconds tickTimeout { 10 };

    explicit SSHRemoteTelemetryBackend(RemoteHostConfig config,
        std::optional<std::string> passwordOverride = std::nullopt, Options options = SSHBackendOptions());
    ~SSHRemoteTelemetryBackend() override;
    SSHRemoteTelemetryBackend(const SSHRemoteTelemetryBackend&) = delete;
    SSHRemoteTelemetryBackend& operator=(const SSHRemoteTelemetryBackend&) = delete;

    const RemoteHostConfig& config() const { return config_; }

    // Raises SSHBackendError, OperationCancelled, or std::system_error when the helper file cannot be
    // written or ssh cannot be started.
    std::pair<HardwareInfo, SystemProfile> connect(std::stop_token stop) override;
    TelemetryTickBundle nextSample(
        bool includeProcesses, bool includePorts, bool includeSlowMetrics, std::stop_token stop) override;
    void disconnect() override;

    ProcessActionResult terminateProcess(std::int32_t pid, bool force, bool useSudo) override;
    ProcessActionResult suspendProcess(std::int32_t pid, const std::string& name) override;
    ProcessActionResult resumeProcess(std::int32_t pid) override;
    ProcessActionResult setProcessPriority(std::int32_t pid, ProcessPriorityTier tier, bool useSudo) override;
    using TelemetryBackend::setProcessPriority;
    std::optional<ProcessDeveloperContext> fetchDeveloperContext(
        std::int32_t pid, const std::string& processName, std::optional<Instant> startTime) override;
    std::vector<ContainerInfo> fetchContainers() override;
    // The remote probe's raw answer: the first socket that answered, its runtime label and the
    // "/containers/json" body. Absent when the run failed or no socket answered.
    struct RemoteContainerListing {
        std::string socketPath;
        std::string runtime;
        std::string body;
    };
    std::optional<RemoteContainerListing> fetchContainerListing();
    ProcessActionResult controlContainer(
        const std::string& id, const std::string& socketPath, const std::string& action) override;

    using ConnectionSummary = ConnectionTestSummary;
    // Connects a separate backend once: "name · OS · NC" and the time taken, or the error connect() raised.
    // `stop` ends the attempt early (quitting the program).
    static ConnectionTestResult testConnection(const RemoteHostConfig& config,
        std::optional<std::string> passwordOverride, Options options = SSHBackendOptions(),
        std::stop_token stop = {});

    // The override when not empty, else the stored password of a host that has one.
    std::optional<std::string> resolvePassword() const;

    // The one-shot command texts, open for checking what would be sent.
    static std::string terminateCommand(std::int32_t pid, bool force, bool useSudo);
    static std::string priorityCommand(std::int32_t pid, ProcessPriorityTier tier, bool useSudo);
    static std::string developerContextScript(std::int32_t pid);
    static std::string containerProbeScript();
    // Absent when the id or socket path cannot be sent safely.
    static std::optional<std::string> containerControlCommand(
        const std::string& id, const std::string& socketPath, const std::string& action);
    // The error output of a failed action run as a ProcessActionError.
    static ProcessActionError actionFailure(int exitStatus, std::string_view errorOutput, std::int32_t pid);

private:
    std::vector<std::string> readUntilMarker(std::string_view start, std::string_view end,
        std::chrono::seconds timeout, const std::shared_ptr<StderrBox>& box, std::stop_token stop);
    // Terminates the current child and finishes its channel; the fields stay set.
    void breakSession();
    // One ssh run of `command`, capturing its output or else its error output; absent when the
    // destination may not be contacted.
    std::optional<SSHOneShotOutcome> runOneShot(const std::string& command, bool capture);
    std::optional<std::string> runRemoteShellCapture(const std::string& command);
    ProcessActionResult runRemoteShellAction(const std::string& command, std::int32_t pid);

    struct InputHandle;

    const RemoteHostConfig config_;
    const std::optional<std::string> passwordOverride_;
    const Options options_;
    SSHStreamParser parser_;

    mutable std::mutex lock_; // guards the three session fields
    std::shared_ptr<SSHChildProcess> process_;
    std::shared_ptr<InputHandle> stdinHandle_;
    std::shared_ptr<LineChannel> lineChannel_;
};

}
