// One full process sample (stat, statm, uid, io, path and user caches) with 2,000 extra live processes.
// Run from a Release build: build/bench/bench/bench_process_sampler.
#include "core/Collectors/ProcessCollector.hpp"
#include "core/Platform/linux/LinuxProcessTableReader.hpp"

#include <benchmark/benchmark.h>

#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

constexpr int extraProcesses = 2000;

// Sleeping children started once for all benchmarks and ended by pid at exit.
class Sleepers
{
public:
    Sleepers()
    {
        const pid_t parent = ::getpid();
        for (int index = 0; index < extraProcesses; ++index) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (::getppid() != parent) {
                    ::_exit(0);
                }
                for (;;) {
                    ::pause();
                }
            }
            if (pid > 0) {
                pids.push_back(pid);
            }
        }
    }
    ~Sleepers()
    {
        for (const pid_t pid : pids) {
            ::kill(pid, SIGKILL);
        }
        for (const pid_t pid : pids) {
            ::waitpid(pid, nullptr, 0);
        }
    }
    std::vector<pid_t> pids;
};

Sleepers& sleepers()
{
    static Sleepers instance;
    return instance;
}

void sampleWith(benchmark::State& state, orvantis::LinuxProcessTableReader::Options options)
{
    sleepers();
    orvantis::ProcessCollector collector(static_cast<int>(std::thread::hardware_concurrency()),
        std::make_unique<orvantis::LinuxProcessTableReader>("/", options));
    collector.sample({}); // the first sample opens the files and fills the path and user caches
    std::size_t listed = 0;
    for (auto _ : state) {
        const auto sample = collector.sample({});
        listed = sample.processes.size();
        benchmark::DoNotOptimize(sample.totalThreads);
    }
    state.counters["processes"] = static_cast<double>(listed);
}

void BM_SampleKeptFilesParallel(benchmark::State& state)
{
    sampleWith(state, {});
}
void BM_SampleKeptFilesOneThread(benchmark::State& state)
{
    sampleWith(state, { .keepFilesOpen = true, .parallelThreshold = SIZE_MAX });
}
void BM_SampleReopenedFilesOneThread(benchmark::State& state)
{
    sampleWith(state, { .keepFilesOpen = false, .parallelThreshold = SIZE_MAX });
}

}

// Wall time per sample, and the CPU time of the whole process (all reader threads) per sample.
BENCHMARK(BM_SampleKeptFilesParallel)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_SampleKeptFilesOneThread)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_SampleReopenedFilesOneThread)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
// The reads alone, without the collector's rates, names and caches.
void BM_ReadTableOnly(benchmark::State& state)
{
    sleepers();
    orvantis::LinuxProcessTableReader reader("/");
    std::vector<orvantis::RawProcessRecord> records;
    reader.readTable(records);
    for (auto _ : state) {
        reader.readTable(records);
        benchmark::DoNotOptimize(records.data());
    }
}
BENCHMARK(BM_ReadTableOnly)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
