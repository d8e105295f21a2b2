#include "core/Collectors/ListeningPortsCollector.hpp"
#include "core/Collectors/NetworkMetricsCollector.hpp"

#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace orvantis;

namespace
{

// Every process of this machine with its command name, as the process sampler would hand it over.
ProcessByPID processesOfThisMachine()
{
    ProcessByPID processes;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        std::int32_t pid = 0;
        const auto [end, failure] = std::from_chars(name.data(), name.data() + name.size(), pid);
        if (failure != std::errc() || end != name.data() + name.size())
            continue;
        std::ifstream comm(entry.path() / "comm");
        ProcessEntry process;
        process.pid = pid;
        process.name.assign(std::istreambuf_iterator<char>(comm), std::istreambuf_iterator<char>());
        processes.emplace(pid, std::move(process));
    }
    return processes;
}

// A few loopback listeners of this process, so the listing has entries to build and sort.
std::vector<int> openListeners()
{
    std::vector<int> sockets;
    for (int type : { SOCK_STREAM, SOCK_STREAM, SOCK_STREAM, SOCK_DGRAM, SOCK_DGRAM }) {
        const int fd = ::socket(AF_INET, type, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
            && (type == SOCK_DGRAM || ::listen(fd, 4) == 0))
            sockets.push_back(fd);
    }
    return sockets;
}

// Arguments: 0 reads the live system as the collector does; 1 the /proc/net tables under another
// name for the same root, the path taken when the netlink dump is unavailable.
void listeningPortsOfEveryProcess(benchmark::State& state)
{
    const ProcessByPID processes = processesOfThisMachine();
    const std::vector<int> listeners = openListeners();
    const std::filesystem::path root = state.range(0) == 0 ? "/" : "/proc/self/root";
    std::size_t ports = 0;
    for (auto _ : state) {
        auto entries = ListeningPortsCollector::collect(processes, root);
        ports = entries.size();
        benchmark::DoNotOptimize(entries);
    }
    state.counters["processes"] = static_cast<double>(processes.size());
    state.counters["ports"] = static_cast<double>(ports);
    for (int fd : listeners)
        ::close(fd);
}
BENCHMARK(listeningPortsOfEveryProcess)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The sampling loop's listing: owners remembered between listings, so a steady machine costs a socket
// table, one stat per process and one readlink per remembered listener (a full scan every tenth time).
void listeningPortsWithOwnerCache(benchmark::State& state)
{
    const ProcessByPID processes = processesOfThisMachine();
    const std::vector<int> listeners = openListeners();
    SocketOwnerCache owners;
    std::size_t ports = 0;
    for (auto _ : state) {
        auto entries = ListeningPortsCollector::collect(processes, owners);
        ports = entries.size();
        benchmark::DoNotOptimize(entries);
    }
    const auto counters = owners.counters();
    state.counters["processes"] = static_cast<double>(processes.size());
    state.counters["ports"] = static_cast<double>(ports);
    state.counters["fullScans"] = static_cast<double>(counters.fullScans);
    state.counters["processScans"] = static_cast<double>(counters.processScans);
    for (int fd : listeners)
        ::close(fd);
}
BENCHMARK(listeningPortsWithOwnerCache)->Unit(benchmark::kMicrosecond);

void networkSample(benchmark::State& state)
{
    NetworkMetricsCollector collector;
    std::size_t interfaces = 0;
    for (auto _ : state) {
        auto snapshot = collector.sample();
        interfaces = snapshot.interfaces.size();
        benchmark::DoNotOptimize(snapshot);
    }
    state.counters["interfaces"] = static_cast<double>(interfaces);
}
BENCHMARK(networkSample)->Unit(benchmark::kMicrosecond);

}
