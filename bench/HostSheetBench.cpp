// Opening the SSH host sheet with 50 saved hosts and a 200-host ~/.ssh/config, offscreen: building it,
// reading the configuration text and laying out and painting the first frame. Target: at most 50 ms.
// Wall time, and the main thread's CPU time as a counter: other programs share the machine.

#include "app/State/TelemetryStore.hpp"
#include "app/Views/Remote/HostSwitcherSheet.hpp"
#include "core/Remote/SSHKeychainStore.hpp"
#include "tests/support/MemoryVault.hpp"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdlib>
#include <ctime>
#include <map>

using namespace orvantis;

namespace {

std::string sshConfigText(int hosts)
{
    std::string text = "Host *\n    ServerAliveInterval 30\n\n";
    for (int i = 0; i < hosts; ++i) {
        text += fmt::format("Host node-{0}\n    HostName 10.1.{1}.{2}\n    User ops{0}\n    Port {3}\n"
                            "    IdentityFile ~/.ssh/id_node{0}\n\n",
            i, i / 250, i % 250, 2200 + i);
    }
    return text;
}

// Counts only the calling thread's CPU time, so sleeping and work on other threads are left out.
// Only the difference between two readings on the same thread means anything.
double threadSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

void BM_OpenHostSheet(benchmark::State& state)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // QApplication keeps references to these, and the library may call this function several times
    // while it settles the iteration count, so all of them are static and the application is made
    // once.
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = { name, nullptr };
    static QApplication application(argc, argv);
    QTemporaryDir folder;
    TelemetryStoreEnvironment environment;
    environment.settings = std::make_shared<QSettings>(folder.filePath("settings.conf"), QSettings::IniFormat);
    environment.dataFolder = folder.path().toStdString();
    environment.flightPersistence = false;
    environment.backends = standardTelemetryBackendFactory();
    environment.collectSystemProfile = [] { return SystemProfile::collect(); };
    const std::string config = sshConfigText(200);
    // Captures the text by reference: it must stay declared before the store so that it outlives
    // it.
    environment.loadSSHConfigHosts = [&config] { return SSHConfigParser::parse(config, "/home/bench"); };
    TelemetryStore store(HardwareInfo::detect(), std::move(environment));
    // Gives node-0, node-3 up to node-147, so each saved host also appears in the configuration
    // text.
    for (int i = 0; i < 50; ++i) {
        RemoteHostConfig host;
        host.id = UUID::random();
        host.displayName = fmt::format("Server {}", i);
        host.host = fmt::format("node-{}", i * 3);
        host.user = "ops";
        store.addOrUpdateRemoteHost(host);
    }
    SSHKeychainStore passwords(std::make_unique<test::MemoryVault>());
    double cpu = 0;
    for (auto _ : state) {
        const double started = threadSeconds();
        // Held by a plain pointer so that it can be deleted while timing is paused.
        auto* sheet = new HostSwitcherSheet(store, passwords);
        sheet->show();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(sheet->grab());
        cpu += threadSeconds() - started;
        state.PauseTiming();
        delete sheet;
        // Handles events left over from the deletion here, so the next iteration isn't charged for
        // them.
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["cpu_ms"] = 1000 * cpu / double(state.iterations());
}
BENCHMARK(BM_OpenHostSheet)->Unit(benchmark::kMillisecond);

}
