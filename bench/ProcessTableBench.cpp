/*
 * Times the building of process rows from a synthetic list, for the twelve combinations of two
 * list sizes, three display modes and search on or off. The generator uses a fixed seed, so a
 * given size yields the same list each time. The list and the request are prepared before the
 * loop, which leaves the build alone in the timing.
 */
#include "core/Models/ProcessHierarchy.hpp"

#include <benchmark/benchmark.h>
#include <random>

using namespace orvantis;

namespace {

// A forest shaped like a desktop: a few apps with helpers, shells with children, daemon chains.
std::vector<ProcessEntry> syntheticProcesses(int count)
{
    std::mt19937 random(42);
    std::vector<ProcessEntry> list;
    list.reserve(static_cast<std::size_t>(count));
    const char* names[] = { "chrome", "node", "python3", "bash", "systemd", "kworker", "Xorg", "postgres", "sshd" };
    for (int i = 0; i < count; ++i) {
        ProcessEntry entry;
        entry.pid = 100 + i;
        // The parent is drawn from the entries before this one, so no cycle can form: entry 10
        // gets a pid from 100 to 109.
        entry.ppid = i < 10 ? 1 : 100 + static_cast<int>(random() % static_cast<unsigned>(i));
        entry.name = std::string(names[random() % 9]) + (i % 3 ? "-worker" : "");
        entry.userName = i % 4 ? "dev" : "root";
        entry.uid = i % 4 ? 1000 : 0;
        entry.executablePath = "/usr/bin/" + entry.name;
        entry.isGUIApp = i % 97 == 0;
        entry.cpuPercentRaw = static_cast<double>(random() % 1000) / 10;
        entry.cpuPercentNormalized = entry.cpuPercentRaw / 8;
        entry.memoryBytes = random() % (1u << 30);
        entry.threadCount = static_cast<int>(random() % 64);
        list.push_back(std::move(entry));
    }
    return list;
}

void buildRows(benchmark::State& state)
{
    const auto processes = syntheticProcesses(static_cast<int>(state.range(0)));
    ProcessHierarchyRequest request;
    request.mode = static_cast<ProcessDisplayMode>(state.range(1));
    request.searchText = state.range(2) ? "work" : "";
    request.sortColumn = ProcessSortColumn::cpu;
    for (const auto& entry : processes) {
        // Expands the even pids, half of the list, so open and closed parents are mixed.
        if (entry.pid % 2 == 0) {
            request.expandedPIDs.insert(entry.pid);
        }
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(ProcessHierarchyBuilder::build(processes, request));
    }
}

}

BENCHMARK(buildRows)
    ->ArgNames({ "entries", "mode", "search" })
    ->ArgsProduct({ { 2000, 10000 }, { 0, 1, 2 }, { 0, 1 } })
    ->Unit(benchmark::kMillisecond);
