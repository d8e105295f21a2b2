#pragma once

// Shared by the process table tests: a store that only shows the samples a test hands it, a small
// fixed process tree, and the 2,000-process recording with an order that changes every sample.

#include "app/State/SamplingSession.hpp"
#include "app/State/TelemetryStore.hpp"
#include "tests/app/State/LocalActionsBackend.hpp"
#include "tests/support/RecordedTelemetry.hpp"

#include <QCoreApplication>

namespace orvantis::test {

inline ProcessEntry process(std::int32_t pid, std::int32_t ppid, std::string name, double cpu = 0, std::string path = "/usr/bin/x")
{
    ProcessEntry entry;
    entry.pid = pid;
    entry.ppid = ppid;
    entry.uid = 0;
    entry.name = std::move(name);
    entry.executablePath = std::move(path);
    entry.userName = "root";
    entry.status = ProcessStatus::sleeping;
    entry.cpuPercentRaw = cpu;
    entry.cpuPercentNormalized = cpu / 8;
    entry.memoryBytes = 1 << 20;
    entry.threadCount = 1;
    return entry;
}

// pid 1, a shell (500) with three children (leaf 503 empty-pathed), and a lone daemon (700).
inline std::vector<ProcessEntry> smallTree()
{
    return {process(1, 0, "init", 0.1, "/sbin/init"), process(500, 1, "shell", 3, "/bin/sh"),
        process(501, 500, "worker-a", 2), process(502, 500, "worker-b", 1), process(503, 500, "worker-c", 0.5, ""),
        process(700, 1, "daemon", 9)};
}

struct TableStore {
    LocalStoreFixture fixture;
    std::unique_ptr<TelemetryStore> store = fixture.makeStore();

    TableStore()
    {
        store->setLanguageSetting(AppLanguage::english);
        store->setProcessDisplayMode(ProcessDisplayMode::tree);
    }

    void apply(std::vector<ProcessEntry> processes)
    {
        store->setSelectedSection(NavSection::processes);
        TelemetryTickBundle bundle;
        bundle.processes = std::move(processes);
        const ProcessDigest digest = digestProcesses(*bundle.processes);
        store->applyBackendTick(store->sessionGeneration(), bundle, digest.byPID, digest.topCPU, digest.topMemory, std::nullopt);
    }
};

// The recording's processes widened to `count`, with CPU figures that reorder the rows for each k.
inline std::vector<ProcessEntry> reorderedSample(const std::vector<ProcessEntry>& base, int k)
{
    std::vector<ProcessEntry> processes = base;
    for (ProcessEntry& entry : processes) {
        const std::uint64_t mixed = static_cast<std::uint64_t>(entry.pid) * 7919u + static_cast<std::uint64_t>(k) * 104729u;
        entry.cpuPercentRaw = static_cast<double>(mixed % 1000) / 10.0;
        entry.cpuPercentNormalized = entry.cpuPercentRaw / 8;
    }
    return processes;
}

inline std::vector<ProcessEntry> manyProcesses(std::size_t count = 2000)
{
    const Recording recording = withProcessCount(recordedTelemetry(), count);
    for (const TelemetryTickBundle& sample : recording.samples)
        if (sample.processes && !sample.processes->empty())
            return *sample.processes;
    return {};
}

}
