/*
 * Fills a TelemetryStore with fixed snapshots, histories, counts and top-process lists through its
 * setters, so that the page has something to show in every card. The figures are constants or
 * computed from loop indexes, and only the CPU timestamp depends on the clock. View tests compare
 * against some of them literally, such as the 37.5 percent total, the eight cores and the third
 * memory row, so a change here has to be carried over there.
 */
#pragma once

// A store filled as after a minute of sampling a busy eight-core machine, for the overview's tests.

#include "app/State/TelemetryStore.hpp"

#include <chrono>
#include <cmath>

namespace orvantis::test {

inline ProcessEntry overviewProcess(std::int32_t pid, std::string name, double cpuRaw, std::uint64_t memory,
                                    std::string user = "alice")
{
    ProcessEntry entry;
    entry.pid = pid;
    entry.ppid = 1;
    entry.name = std::move(name);
    entry.userName = std::move(user);
    entry.cpuPercentRaw = cpuRaw;
    // Normalized means spread over the eight cores: a raw 150 becomes 18.75.
    entry.cpuPercentNormalized = cpuRaw / 8;
    entry.memoryBytes = memory;
    entry.threadCount = 4;
    return entry;
}

inline void fillOverviewStore(TelemetryStore& store)
{
    CPUSnapshot cpu;
    cpu.timestamp = std::chrono::system_clock::now();
    cpu.totalPercent = 37.5;
    cpu.userPercent = 25.25;
    cpu.systemPercent = 12.25;
    cpu.idlePercent = 62.5;
    cpu.loadAverageOne = 2.5;
    cpu.loadAverageFive = 1.75;
    cpu.loadAverageFifteen = 1.125;
    // Includes 40 and 40.1, the two sides of the tint limit, and 130, which lies above a full
    // core.
    const double loads[] = {12, 40, 40.1, 95, 130, 5, 72, 55};
    // The 70/30 split adds up to the load again: 40 becomes 28 and 12 with 60 idle. For 130 the
    // idle part is negative, -30.
    for (int i = 0; i < 8; ++i)
        cpu.cores.push_back(CoreCPUSample{i, loads[i] * 0.7, loads[i] * 0.3, 100 - loads[i]});
    store.setCurrentCPU(cpu);

    MemorySnapshot memory;
    memory.totalBytes = 16ULL << 30;
    memory.usedBytes = 6ULL << 30;
    memory.pressure = MemoryPressureLevel::warning;
    store.setCurrentMemory(memory);

    DiskIOSnapshot disk;
    disk.readBytesPerSec = 3.5 * 1048576;
    disk.writeBytesPerSec = 512 * 1024;
    store.setCurrentDisk(disk);
    NetworkSnapshot network;
    network.rxBytesPerSec = 1.25 * 1048576;
    network.txBytesPerSec = 20 * 1024;
    store.setCurrentNetwork(network);

    std::vector<TelemetryHistoryPoint> history;
    std::vector<std::vector<double>> perCore(8);
    for (int i = 0; i < 60; ++i) {
        TelemetryHistoryPoint point;
        point.id = i;
        // A slow wave between 10 and 50, the same on every run.
        point.cpuTotal = 30 + 20 * std::sin(i / 6.0);
        point.memoryUsedPercent = 37 + 2 * std::sin(i / 9.0);
        point.memoryUsedGB = 6 + 0.3 * std::sin(i / 9.0);
        history.push_back(point);
        for (int core = 0; core < 8; ++core)
            perCore[static_cast<std::size_t>(core)].push_back(std::fmod(i * (core + 3) * 7.0, 100));
    }
    store.setHistory(history);
    store.setPerCoreHistory(perCore);
    store.setProcessCount(412);
    store.setTotalThreadCount(1893);
    store.setGuiAppCount(7);
    store.setTopCPUProcesses({overviewProcess(4242, "compiler", 150, 800ULL << 20),
                              overviewProcess(77, "browser", 42.5, 2ULL << 30), overviewProcess(1, "init", 0.4, 12ULL << 20, "root")});
    // Largest memory first, which puts "editor" at index 2, where the click test looks for it.
    store.setTopMemoryProcesses({overviewProcess(77, "browser", 42.5, 2ULL << 30),
                                 overviewProcess(4242, "compiler", 150, 800ULL << 20),
                                 overviewProcess(901, "editor", 1.5, 256ULL << 20)});
}

}
