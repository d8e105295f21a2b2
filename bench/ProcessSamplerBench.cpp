// One full process sample (stat, statm, uid, io, path and user caches) with 2,000 extra sleeping processes,
// or as many as ORVANTIS_BENCH_EXTRA_PROCESSES says (1000 gives about 1,100 processes on a quiet machine).
// Run from a Release build: build/bench/bench/bench_process_sampler.
#include "core/Collectors/ProcessCollector.hpp"
#include "core/Platform/linux/LinuxProcessTableReader.hpp"

#include <benchmark/benchmark.h>

#include <charconv>
#include <csignal>
#include <cstdlib>
#include <string_view>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

int extraProcesses()
{
    const char* text = std::getenv("ORVANTIS_BENCH_EXTRA_PROCESSES");
    int count = 2000;
    if (text != nullptr) {
        const std::string_view value(text);
        if (std::from_chars(value.data(), value.data() + value.size(), count).ec != std::errc {} || count < 0) {
            count = 2000;
        }
    }
    return count;
}

// Sleeping children started once for all benchmarks and ended by pid at exit.
class Sleepers
{
public:
    Sleepers()
    {
        const pid_t parent = ::getpid();
        const int count = extraProcesses();
        for (int index = 0; index < count; ++index) {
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
    sampleWith(state, { .keepFilesOpen = true, .parallelThreshold = 512 });
}
void BM_SampleDefaultOptions(benchmark::State& state)
{
    sampleWith(state, {});
}
void BM_SampleKeptFilesOneThread(benchmark::State& state)
{
    sampleWith(state, { .keepFilesOpen = true, .parallelThreshold = SIZE_MAX });
}
// Every file of every process read at each sample, sleepers that did not run included.
void BM_SampleKeptFilesOneThreadReadingAll(benchmark::State& state)
{
    sampleWith(state, { .keepFilesOpen = true, .parallelThreshold = SIZE_MAX, .reuseUnchanged = false });
}
void BM_SampleReopenedFilesOneThread(benchmark::State& state)
{
    sampleWith(state, { .keepFilesOpen = false, .parallelThreshold = SIZE_MAX });
}

}

// Wall time per sample, and the CPU time of the whole process (all reader threads) per sample.
BENCHMARK(BM_SampleDefaultOptions)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_SampleKeptFilesParallel)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_SampleKeptFilesOneThread)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_SampleKeptFilesOneThreadReadingAll)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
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
