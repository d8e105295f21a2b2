// The main thread while the store downloads a 200 MiB archive from the local feed peer, verifies it and
// unpacks it: the largest gap between the ticks of a 1 ms timer, offscreen. Target: at most 16 ms.

#include "app/State/TelemetryStore.hpp"
#include "core/Updates/UpdateManifest.hpp"
#include "tests/core/Updates/UpdateTestSupport.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdlib>

using namespace orvantis;
using namespace orvantis::test;

namespace {

// Orvantis.app with 200 MiB that do not compress, zipped by cmake, and a signed manifest offering it.
AvailableUpdate publish(const std::filesystem::path& feed, const FeedServer& server, const Ed25519TestKey& key)
{
    const auto package = feed / "package";
    const auto bundle = package / "Orvantis.app";
    std::filesystem::create_directories(bundle / "bin");
    std::filesystem::create_directories(bundle / "share");
    writeFile(bundle / "bundle-info.json",
        R"({"CFBundleIdentifier": "vexmoor.Orvantis", "CFBundleShortVersionString": "9.4.0", "CFBundleVersion": "940"})");
    std::filesystem::copy_file("/bin/true", bundle / "bin" / "Orvantis");
    if (runProgram({ "sh", "-c", "head -c 209715200 /dev/urandom > '" + (bundle / "share" / "payload.bin").string() + "'" })
            .exitCode
        != 0) {
        throw std::runtime_error("cannot make the payload");
    }
    const auto zip = feed / "Orvantis-9.4.0.zip";
    if (runProgram({ "cmake", "-E", "chdir", package.string(), "cmake", "-E", "tar", "cf", zip.string(), "--format=zip",
                       "Orvantis.app" })
            .exitCode
        != 0) {
        throw std::runtime_error("cannot zip the bundle");
    }
    std::filesystem::remove_all(package);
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
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = { name, nullptr };
    static QApplication application(argc, argv);
    ScopedCacheFolder cache;
    TemporaryFolder feed;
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
    environment.environment = { { "ORVANTIS_UPDATE_FEED_URL", server.url("/files/manifest.json") },
        { "ORVANTIS_UPDATE_ED25519_PUBKEY", key.publicKeyBase64() } };
    TelemetryStore store(HardwareInfo::detect(), std::move(environment));

    double worstMs = 0;
    double flowSeconds = 0;
    // The state the longest gap ended in (4 downloading, 5 verifying, 7 ready for a manual install).
    double worstState = 0;
    for (auto _ : state) {
        store.setAvailableUpdate(offer);
        QElapsedTimer flow;
        QElapsedTimer sinceTick;
        double longest = 0;
        QTimer heartbeat;
        heartbeat.setTimerType(Qt::PreciseTimer);
        heartbeat.setInterval(1);
        std::size_t longestIn = 0;
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            const double gap = sinceTick.nsecsElapsed() / 1e6;
            if (gap > longest) {
                longest = gap;
                longestIn = store.updateState().index();
            }
            sinceTick.restart();
        });
        flow.start();
        sinceTick.start();
        heartbeat.start();
        store.downloadAndInstallAvailableUpdate();
        while (std::holds_alternative<UpdateStates::Downloading>(store.updateState())
            || std::holds_alternative<UpdateStates::Verifying>(store.updateState())) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        heartbeat.stop();
        if (!std::holds_alternative<UpdateStates::ManualInstallReady>(store.updateState())) {
            state.SkipWithError("the update flow did not end ready for a manual install");
            return;
        }
        if (longest > worstMs) {
            worstMs = longest;
            worstState = static_cast<double>(longestIn);
        }
        flowSeconds = flow.nsecsElapsed() / 1e9;
        std::filesystem::remove_all(cache.updatesRoot());
    }
    state.counters["max_main_thread_stall_ms"] = worstMs;
    state.counters["flow_s"] = flowSeconds;
    state.counters["stall_ended_in_state"] = worstState;
}

}

BENCHMARK(BM_UpdateFlowMainThreadStall)->Iterations(2)->Unit(benchmark::kMillisecond);
