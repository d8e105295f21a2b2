/*
 * Lets a store test signal, reprioritise and inspect real child processes while the hardware and
 * CPU figures stay fixed. The factory gives out one shared backend for local and remote hosts
 * alike, so a test reaches the very object the store uses through factory->backend.
 * LocalStoreFixture starts a session on it and pauses the store; applyProcesses then takes a
 * process sample and pushes it into the store directly. After that entryFor picks the row a test
 * wants to act on.
 */
#pragma once

// A backend over this machine's real processes: samples from /proc, actions through the process
// collector's signals and priorities. Used where a store test acts on real child processes.

#include "app/State/TelemetryStore.hpp"
#include "app/State/SamplingSession.hpp"
#include "core/Collectors/ContainerRuntimeCollector.hpp"
#include "core/Collectors/ProcessCollector.hpp"
#include "core/Collectors/ProcessDeveloperContextCollector.hpp"
#include "tests/app/State/StoreTestSupport.hpp"

#include <mutex>

namespace orvantis::test {

class LocalActionsBackend final : public TelemetryBackend {
public:
    // Connecting touches nothing on the machine and cannot fail: the description is the tests'
    // fixed one.
    std::pair<HardwareInfo, SystemProfile> connect(std::stop_token) override { return { testHardware(), testProfile() }; }
    TelemetryTickBundle nextSample(bool includeProcesses, bool, bool, std::stop_token) override
    {
        TelemetryTickBundle bundle;
        // The CPU part is a constant, so only the process list reflects the real machine.
        bundle.cpu = cpuSample(5);
        if (includeProcesses) {
            bundle.processes = sampleProcesses();
        }
        return bundle;
    }
    std::vector<ProcessEntry> sampleProcesses()
    {
        // The session's own sampling and a test's applyProcesses share one collector, so the lock
        // lets them in one at a time. The actions below are static calls that leave collector_
        // alone and need no lock.
        std::scoped_lock lock(mutex_);
        return collector_.sample({}).processes;
    }
    // The administrator flag is ignored, so a request with it acts like a plain one.
    ProcessActionResult terminateProcess(std::int32_t pid, bool force, bool) override
    {
        return ProcessCollector::terminate(pid, force);
    }
    ProcessActionResult suspendProcess(std::int32_t pid, const std::string& name) override
    {
        return ProcessCollector::suspend(pid, name);
    }
    ProcessActionResult resumeProcess(std::int32_t pid) override { return ProcessCollector::resume(pid); }
    // As the local backend: the administrator variant through pkexec.
    ProcessActionResult setProcessPriority(std::int32_t pid, ProcessPriorityTier tier, bool useSudo) override
    {
        return useSudo ? ProcessCollector::setPriorityWithAdminPrivileges(pid, tier) : ProcessCollector::setPriority(pid, tier);
    }
    std::optional<ProcessDeveloperContext> fetchDeveloperContext(
        std::int32_t pid, const std::string& name, std::optional<Instant> startTime) override
    {
        return ProcessDeveloperContextCollector::shared().collect(pid, name, startTime);
    }
    std::vector<ContainerInfo> fetchContainers() override
    {
        // Once a socket is named, each call asks the runtime behind it and the fixed list no
        // longer counts.
        if (containerSocket.empty()) {
            return containers;
        }
        // The label is the same whichever runtime answers on the socket.
        const std::vector<SocketCandidate> sockets { { "Podman", containerSocket } };
        return ContainerRuntimeCollector::collectContainers(sockets);
    }
    ProcessActionResult controlContainer(const std::string& id, const std::string& socketPath, const std::string& action) override
    {
        return ContainerRuntimeCollector::controlLocalContainer(id, socketPath, action);
    }
    void disconnect() override { }

    // Listed as they are, unless a runtime socket is named.
    std::vector<ContainerInfo> containers;
    std::string containerSocket;

private:
    std::mutex mutex_;
    ProcessCollector collector_ { 4 };
};

class LocalActionsFactory final : public TelemetryBackendFactory {
public:
    // Public and created with the factory, so a test can set containers or containerSocket before
    // a store exists.
    std::shared_ptr<LocalActionsBackend> backend = std::make_shared<LocalActionsBackend>();
    std::shared_ptr<TelemetryBackend> makeLocal(const HardwareInfo&) override { return backend; }
    void updateRunningApps(TelemetryBackend&, const RunningAppsMap&) override { }
    // The host is ignored: a "remote" session acts on this machine's processes too.
    std::shared_ptr<TelemetryBackend> makeRemote(const RemoteHostConfig&) override { return backend; }
    ConnectionTestResult testConnection(const RemoteHostConfig& host, std::optional<std::string>, std::stop_token stop) override
    {
        return testBackendConnection(*makeRemote(host), stop);
    }
    // No error counts as permanent, so a failed connection is left to the session's retries.
    bool isPermanentAuthOrConfigError(const std::exception_ptr&) const override { return false; }
};

// A store over the real-process backend, its session running, with the given processes applied.
struct LocalStoreFixture {
    StoreFixture base;
    std::shared_ptr<LocalActionsFactory> factory = std::make_shared<LocalActionsFactory>();

    std::unique_ptr<TelemetryStore> makeStore()
    {
        // The Qt application is set up before the store is built.
        widgetApp();
        TelemetryStoreEnvironment environment = base.environment();
        environment.backends = factory;
        auto store = std::make_unique<TelemetryStore>(testHardware(), std::move(environment));
        // No host means this machine. The session must be running before applyProcesses, which
        // hands its bundle over under the current session's generation.
        store->restartSamplingSession(std::nullopt);
        // The tests publish their own samples.
        store->setIsPaused(true);
        return store;
    }

    // Publishes a fresh sample of this machine's processes on the processes page.
    void applyProcesses(TelemetryStore& store)
    {
        store.setSelectedSection(NavSection::processes);
        TelemetryTickBundle bundle;
        // The bundle holds processes and nothing else, so the other parts of the tick are absent,
        // not zero.
        bundle.processes = factory->backend->sampleProcesses();
        const ProcessDigest digest = digestProcesses(*bundle.processes);
        // The digest is built from the same list as the bundle, so the per-PID table and the two
        // top lists agree with the rows. The generation is read at the call, because a restart in
        // between would make an older one stale.
        store.applyBackendTick(store.sessionGeneration(), bundle, digest.byPID, digest.topCPU, digest.topMemory, std::nullopt);
    }
};

// Returns a copy of the store's row, or a bare entry with just the PID and the given name when the
// store does not list the process. The name argument is not used when a row is found, and in a
// bare entry the other fields keep their defaults.
inline ProcessEntry entryFor(const TelemetryStore& store, std::int32_t pid, const std::string& name = "child")
{
    if (const auto found = std::ranges::find(store.processes(), pid, &ProcessEntry::pid); found != store.processes().end()) {
        return *found;
    }
    ProcessEntry entry;
    entry.pid = pid;
    entry.name = name;
    return entry;
}

}
