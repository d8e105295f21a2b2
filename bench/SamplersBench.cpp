/*
 * Times the local CPU, memory and disk collectors against the running machine, first together as
 * one tick and then each by itself, so a slow tick can be traced to its part. Collectors are built
 * before the timed loop and kept through it, so state carried from one sample to the next behaves
 * as in a long session. The volume list is a static call and needs no such setup.
 */
#include "core/Collectors/DiskMetricsCollector.hpp"
#include "core/Collectors/MemoryMetricsCollector.hpp"
#include "core/Collectors/SystemMetricsCollector.hpp"
#include "core/Platform/linux/LinuxMemoryReader.hpp"

#include <benchmark/benchmark.h>

namespace
{

// Gives bytes from a count in KiB, for example 16,000,000 KiB becomes 16,384,000,000. A failed
// read or a missing total gives 0.
std::uint64_t machineTotal()
{
    orvantis::LinuxMemoryReader reader;
    const auto counters = reader.readCounters();
    return counters ? counters->memTotalKiB.value_or(0) * 1024 : 0;
}

// What the local backend asks on every tick: CPU, memory and disk, read from this machine.
void cpuMemoryDiskSample(benchmark::State& state)
{
    orvantis::SystemMetricsCollector cpu;
    orvantis::MemoryMetricsCollector memory(machineTotal());
    orvantis::DiskMetricsCollector disk;
    cpu.prime();
    // This first read is made outside the timed loop, and its result is dropped.
    disk.sampleIO();
    for (auto _ : state) {
        benchmark::DoNotOptimize(cpu.sample());
        benchmark::DoNotOptimize(memory.sample());
        benchmark::DoNotOptimize(disk.sampleIO());
    }
}
BENCHMARK(cpuMemoryDiskSample);

void cpuSample(benchmark::State& state)
{
    orvantis::SystemMetricsCollector cpu;
    cpu.prime();
    for (auto _ : state) {
        benchmark::DoNotOptimize(cpu.sample());
    }
}
BENCHMARK(cpuSample);

void memorySample(benchmark::State& state)
{
    orvantis::MemoryMetricsCollector memory(machineTotal());
    for (auto _ : state) {
        benchmark::DoNotOptimize(memory.sample());
    }
}
BENCHMARK(memorySample);

void diskSample(benchmark::State& state)
{
    // Unlike the combined benchmark, nothing is read beforehand, so the first timed pass is also
    // this collector's first sample.
    orvantis::DiskMetricsCollector disk;
    for (auto _ : state) {
        benchmark::DoNotOptimize(disk.sampleIO());
    }
}
BENCHMARK(diskSample);

// The slow-metrics read of the volume list.
void volumeList(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(orvantis::DiskMetricsCollector::collectVolumes());
    }
}
BENCHMARK(volumeList);

}
