/*
 * Runs the store on the real local backend and clock while a child process burns CPU. It waits for
 * enough ticks to wrap the history, then checks the history, the per-core series and the process
 * count, and looks for the child in the recorded flight database. The recorder has to be flushed
 * before the database is opened for reading.
 */
#include "core/Services/FlightRecorderSQLiteStore.hpp"
#include "tests/app/State/StoreTestSupport.hpp"
#include "tests/support/ChildProcess.hpp"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <unistd.h>

using namespace std::chrono_literals;

namespace orvantis {
namespace {

int psProcessCount()
{
    // The "pid=" format prints no header, so one newline stands for one process, ps itself
    // included.
    const std::string output = test::runForOutput({ "ps", "-e", "-o", "pid=" });
    return int(std::count(output.begin(), output.end(), '\n'));
}

// This machine, sampled for real through the local backend, until the history has wrapped.
TEST(LocalSession, SamplesThisMachineIntoHistoryAndTheFlightDatabase)
{
    test::StoreFixture fixture;
    test::ChildProcess burner = test::ChildProcess::spawn({ "/usr/bin/yes" });
    ASSERT_GT(burner.pid(), 1);

    test::widgetApp();
    TelemetryStoreEnvironment environment = fixture.environment(true);
    environment.backends = standardTelemetryBackendFactory();
    environment.clock = bootTimeSessionClock();
    environment.collectSystemProfile = [] { return SystemProfile::collect(); };
    auto store = std::make_unique<TelemetryStore>(HardwareInfo::detect(), std::move(environment));
    store->setSamplingInterval(0.25);
    QSignalSpy ticks(store.get(), &TelemetryStore::historyChanged);
    store->start();

    int psCount = 0;
    bool countChecked = false;
    // ps runs inside the handler so that both counts are taken close together. Just the first
    // count above zero is compared, and the margin of 5 allows for processes that come and go in
    // between.
    QObject::connect(store.get(), &TelemetryStore::processCountChanged, store.get(), [&] {
        if (!countChecked && store->processCount() > 0) {
            psCount = psProcessCount();
            EXPECT_NEAR(double(store->processCount()), double(psCount), 5.0);
            countChecked = true;
        }
    });
    // At 0.25 s a tick, 61 ticks take a little over 15 s, so 120 s leaves room for a slow machine.
    // 61 is one more than the 60 points kept.
    ASSERT_TRUE(test::waitUntil([&] { return ticks.count() >= 61; }, 120s)) << ticks.count() << " ticks";
    EXPECT_TRUE(countChecked);
    EXPECT_EQ(store->history().size(), 60u);
    EXPECT_EQ(store->perCoreHistory().size(), std::size_t(sysconf(_SC_NPROCESSORS_ONLN)));

    store->flightRecorder().flush();
    FlightRecorderSQLiteStore database(fixture.folder.path() / "flight_recorder.sqlite");
    bool seen = false;
    for (const FlightFrame& frame : database.queryDecodingEveryRow("local", 0, 100000)) {
        for (const FlightProcessSample& sample : frame.topCPU) {
            // The PID and the name must match in the same sample, so another process called yes
            // does not count.
            seen = seen || (sample.pid == burner.pid() && sample.name == "yes");
        }
    }
    EXPECT_TRUE(seen) << "the CPU-burning child is among the recorded top CPU processes";
    store.reset();
}

}
}
