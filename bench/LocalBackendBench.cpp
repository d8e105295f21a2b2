#include "core/Remote/LocalMacTelemetryBackend.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <string_view>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using orvantis::LocalMacTelemetryBackend;

// Extra sleeping processes, so the process table and the socket scan see a busy machine. They die
// with this program.
class Sleepers {
public:
    explicit Sleepers(int count)
    {
        const pid_t parent = ::getpid();
        for (int i = 0; i < count; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (::getppid() != parent) {
                    ::_exit(0);
                }
                while (true) {
                    ::pause();
                }
            }
            if (pid > 0) {
                pids_.push_back(pid);
            }
        }
    }
    ~Sleepers()
    {
        for (const pid_t pid : pids_) {
            ::kill(pid, SIGKILL);
        }
        for (const pid_t pid : pids_) {
            ::waitpid(pid, nullptr, 0);
        }
    }
    std::size_t size() const { return pids_.size(); }

private:
    std::vector<pid_t> pids_;
};

// One full sample: processes, ports and slow metrics, with 2,000 extra sleeping processes.
void fullSampleWith2000Sleepers(benchmark::State& state)
{
    Sleepers sleepers(2000);
    LocalMacTelemetryBackend backend(orvantis::HardwareInfo::detect());
    backend.connect({});
    std::size_t processes = 0;
    for (auto _ : state) {
        const auto bundle = backend.nextSample(true, true, true, {});
        processes = bundle.processes ? bundle.processes->size() : 0;
        benchmark::DoNotOptimize(bundle);
    }
    state.counters["processes"] = static_cast<double>(processes);
    state.counters["sleepers"] = static_cast<double>(sleepers.size());
}
BENCHMARK(fullSampleWith2000Sleepers)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The store's schedule: a sample every second, processes every 2 s, ports every 3 s, slow metrics
// every 30 s. Registered only when ORVANTIS_SAMPLING_LOOP_SECONDS is set (bench/sampling-vs-btop.sh
// measures this program's CPU time from outside while it runs).
void samplingLoop(benchmark::State& state, int seconds)
{
    LocalMacTelemetryBackend backend(orvantis::HardwareInfo::detect());
    backend.connect({});
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int tick = 0; tick < seconds; ++tick) {
            std::this_thread::sleep_until(start + std::chrono::seconds(tick));
            benchmark::DoNotOptimize(backend.nextSample(tick % 2 == 0, tick % 3 == 0, tick % 30 == 0, {}));
        }
    }
}

const bool samplingLoopRegistered = [] {
    const char* text = std::getenv("ORVANTIS_SAMPLING_LOOP_SECONDS");
    if (text == nullptr) {
        return false;
    }
    int seconds = 0;
    const std::string_view value(text);
    if (std::from_chars(value.data(), value.data() + value.size(), seconds).ec != std::errc {} || seconds < 1) {
        return false;
    }
    benchmark::RegisterBenchmark("samplingLoop", samplingLoop, seconds)
        ->Iterations(1)
        ->Unit(benchmark::kSecond)
        ->MeasureProcessCPUTime()
        ->UseRealTime();
    return true;
}();

}
