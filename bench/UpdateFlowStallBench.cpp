// The main thread while the store downloads a 200 MiB archive from the local feed peer, verifies it and
// unpacks it: the largest gap between the ticks of a 1 ms timer, offscreen, without the update sheet
// (argument 0) and with it shown, as a person watching the progress has it (argument 1). Target: at
// most 16 ms.

#include "app/State/TelemetryStore.hpp"
#include "app/Views/Updates/UpdateSheet.hpp"
#include "core/Updates/UpdateManifest.hpp"
#include "tests/core/Updates/UpdateTestSupport.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdlib>
#include <ctime>

using namespace orvantis;
using namespace orvantis::test;

namespace {

// The clock chooses whose time is read: the thread clock covers just the calling thread, the
// process clock all threads together. Seconds and nanoseconds are joined into one figure, so 2 s
// and 500,000,000 ns give 2.5.
double cpuSeconds(clockid_t clock)
{
    timespec now {};
    ::clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Orvantis.app with 200 MiB that do not compress, zipped by cmake, and a signed manifest offering it.
AvailableUpdate publish(const std::filesystem::path& feed, const FeedServer& server, const Ed25519TestKey& key)
{
    // Builds the feed in dependency order: bundle, zip, then the manifest, whose hash, size and
    // signature are taken from the finished zip. The version 9.4.0 and build 940 appear in the
    // bundle, the asset, the manifest and the returned offer, and must be changed together.
    const auto package = feed / "package";
    const auto bundle = package / "Orvantis.app";
    std::filesystem::create_directories(bundle / "bin");
    std::filesystem::create_directories(bundle / "share");
    writeFile(bundle / "bundle-info.json",
        R"({"CFBundleIdentifier": "vexmoor.Orvantis", "CFBundleShortVersionString": "9.4.0", "CFBundleVersion": "940"})");
    // Gives the bundle a real executable without having to build one.
    std::filesystem::copy_file("/bin/true", bundle / "bin" / "Orvantis");
    // 209715200 is 200 * 1024 * 1024. Random bytes keep the zip about as large as its contents, so
    // download, hashing and unpacking all handle the full size.
    if (runProgram({ "sh", "-c", "head -c 209715200 /dev/urandom > '" + (bundle / "share" / "payload.bin").string() + "'" })
            .exitCode
        != 0) {
        throw std::runtime_error("cannot make the payload");
    }
    const auto zip = feed / "Orvantis-9.4.0.zip";
    // The inner cmake runs inside the package folder, so the entries in the zip begin with
    // Orvantis.app/ and not with the temporary folder's path.
    if (runProgram({ "cmake", "-E", "chdir", package.string(), "cmake", "-E", "tar", "cf", zip.string(), "--format=zip",
                       "Orvantis.app" })
            .exitCode
        != 0) {
        throw std::runtime_error("cannot zip the bundle");
    }
    std::filesystem::remove_all(package);
    // Must come after the zip is complete: any later change to the file would break the hash, the
    // size and the signature at once.
    UpdatePlatformAsset asset { "9.4.0", 940, server.url("/files/" + zip.filename().string()), std::nullopt,
        opensslSha256(zip), static_cast<std::int64_t>(std::filesystem::file_size(zip)), key.signBase64(zip),
        std::nullopt };
    UpdateManifest manifest;
    manifest.schemaVersion = 1;
    manifest.latestVersion = "9.4.0";
    manifest.buildNumber = 940;
    manifest.platforms.emplace(UpdateConfig::defaultPlatformKey(), asset);
    writeFile(feed / "manifest.json", encodeUpdateManifest(manifest));
    return AvailableUpdate { AppVersion(9, 4, 0, 940), std::nullopt, "", "", asset };
}

void BM_UpdateFlowMainThreadStall(benchmark::State& state)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Static because QApplication keeps a reference to argc and uses argv for as long as it lives,
    // and because this function is entered more than once while a process may hold just one
    // application.
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = { name, nullptr };
    static QApplication application(argc, argv);
    ScopedCacheFolder cache;
    TemporaryFolder feed;
    // Declared before the store, so it is destroyed after it and can still answer while the store
    // is being taken down.
    FeedServer server(feed.path());
    const Ed25519TestKey key(feed.path() / "key");
    const AvailableUpdate offer = publish(feed.path(), server, key);

    TemporaryFolder data;
    TelemetryStoreEnvironment environment;
    environment.settings = std::make_shared<QSettings>(
        QString::fromStdString((data.path() / "settings.conf").string()), QSettings::IniFormat);
    environment.dataFolder = data.path();
    environment.flightPersistence = false;
    environment.backends = standardTelemetryBackendFactory();
    environment.collectSystemProfile = [] { return SystemProfile::collect(); };
    // Points the store at the local feed and at the key that signed the zip; with another key the
    // signature check could not succeed.
    environment.environment = { { "ORVANTIS_UPDATE_FEED_URL", server.url("/files/manifest.json") },
        { "ORVANTIS_UPDATE_ED25519_PUBKEY", key.publicKeyBase64() } };
    TelemetryStore store(HardwareInfo::detect(), std::move(environment));
    std::unique_ptr<UpdateSheet> sheet;
    if (state.range(0) == 1) {
        sheet = std::make_unique<UpdateSheet>(store);
        // The unique_ptr owns the sheet. If closing also deleted it, the pointer would delete it a
        // second time.
        sheet->setAttribute(Qt::WA_DeleteOnClose, false);
        sheet->show();
        // Lets the sheet's first events run now, so that the cost of showing it is not counted as
        // a stall of the update.
        QCoreApplication::processEvents();
    }

    // The stall figures keep the worst pass of the run, while the flow and CPU totals below are
    // overwritten and so describe the last pass.
    double worstMs = 0;
    double flowSeconds = 0;
    // The state the longest gap ended in (4 downloading, 5 verifying, 7 ready for a manual install).
    double worstState = 0;
    double worstCPU = 0;
    double mainThreadCPU = 0;
    double processCPU = 0;
    for (auto _ : state) {
        // Offered again on each pass, since the previous one left the store in its ready state.
        store.setAvailableUpdate(offer);
        QElapsedTimer flow;
        QElapsedTimer sinceTick;
        double longest = 0;
        QTimer heartbeat;
        // A coarse timer may fire early or late by design, which would blur gaps of a few
        // milliseconds.
        heartbeat.setTimerType(Qt::PreciseTimer);
        heartbeat.setInterval(1);
        std::size_t longestIn = 0;
        // The main thread's own CPU time within the longest gap: a gap far longer than it is the
        // scheduler's (a loaded machine), not work on this thread.
        double longestCPU = 0;
        double tickCPU = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        // Any work that keeps the event loop busy delays this tick, so the gap measures the stall
        // from outside without touching the store. The interval itself is included: an idle loop
        // shows about 1 ms, and a handler that blocks for 12 ms shows at least 12.
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            const double gap = sinceTick.nsecsElapsed() / 1e6;
            const double nowCPU = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
            if (gap > longest) {
                longest = gap;
                // The index is the position of the active alternative in the state variant, so
                // reordering the alternatives changes the reported number. It is read when the
                // late tick arrives, so a gap that spans a change of state is booked to the later
                // state.
                longestIn = store.updateState().index();
                longestCPU = (nowCPU - tickCPU) * 1e3;
            }
            tickCPU = nowCPU;
            sinceTick.restart();
        });
        const double mainThreadStart = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        const double processStart = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        flow.start();
        // Started before the update is requested, so work done synchronously inside that call
        // counts towards the first gap.
        sinceTick.start();
        heartbeat.start();
        store.downloadAndInstallAvailableUpdate();
        // The store must already be downloading or verifying when the request returns, because any
        // other state ends the loop at once. Failures leave the loop in the same way and are told
        // apart by the check after it.
        while (std::holds_alternative<UpdateStates::Downloading>(store.updateState())
            || std::holds_alternative<UpdateStates::Verifying>(store.updateState())) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        heartbeat.stop();
        // A flow that stopped early would report a flatteringly short stall, so it returns before
        // any counter is set.
        if (!std::holds_alternative<UpdateStates::ManualInstallReady>(store.updateState())) {
            state.SkipWithError("the update flow did not end ready for a manual install");
            return;
        }
        if (longest > worstMs) {
            worstMs = longest;
            worstState = static_cast<double>(longestIn);
            worstCPU = longestCPU;
        }
        flowSeconds = flow.nsecsElapsed() / 1e9;
        mainThreadCPU = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - mainThreadStart;
        processCPU = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processStart;
        // Clears what this pass put in the updates folder, so the next one downloads and unpacks
        // anew.
        std::filesystem::remove_all(cache.updatesRoot());
    }
    state.counters["max_main_thread_stall_ms"] = worstMs;
    state.counters["flow_s"] = flowSeconds;
    state.counters["stall_ended_in_state"] = worstState;
    state.counters["stall_main_thread_cpu_ms"] = worstCPU;
    state.counters["main_thread_cpu_s"] = mainThreadCPU;
    state.counters["process_cpu_s"] = processCPU;
}

}

// Two passes for each argument give the worst gap a second chance to show without repeating the
// large download many times.
BENCHMARK(BM_UpdateFlowMainThreadStall)->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond);
