/*
 * Feeds hand-made tick bundles to TelemetryStore::applyBackendTick and checks what is published,
 * recorded or dropped. The fixture's apply helpers add the session generation and, when the bundle
 * has processes, the result of digestProcesses; the tests then read current samples, bounded
 * histories, signals and flight recorder frames. State builds up from tick to tick within a test,
 * so the order of the calls matters. The closing suite checks digestProcesses on its own.
 */
#include "app/State/SamplingSession.hpp"
#include "tests/app/State/StoreTestSupport.hpp"

#include <gtest/gtest.h>

#include <QMenu>
#include <QMouseEvent>
#include <QWindow>
#include <QSignalSpy>

namespace orvantis {
namespace {

using test::cpuSample;
using test::process;
using test::StoreFixture;

class TickApplication : public ::testing::Test {
protected:
    StoreFixture fixture;
    std::unique_ptr<TelemetryStore> store = fixture.makeStore();

    // Uses the store's current generation, so the tick is not refused as belonging to another
    // session.
    void apply(const TelemetryTickBundle& bundle, std::optional<std::string> remoteLabel = std::nullopt)
    {
        applyAt(store->sessionGeneration(), bundle, std::move(remoteLabel));
    }
    // Without a process list the digest arguments are nullopt, not empty containers. The store can
    // then tell a tick that did not look at processes from one that found none.
    void applyAt(std::int64_t generation, const TelemetryTickBundle& bundle, std::optional<std::string> remoteLabel = std::nullopt)
    {
        if (bundle.processes) {
            const ProcessDigest digest = digestProcesses(*bundle.processes);
            store->applyBackendTick(generation, bundle, digest.byPID, digest.topCPU, digest.topMemory, remoteLabel);
        } else {
            store->applyBackendTick(generation, bundle, std::nullopt, std::nullopt, std::nullopt, remoteLabel);
        }
    }
    // The time passed is one second past the present, in milliseconds, so a frame recorded a
    // moment ago cannot lie after it. Ticks without an active remote host are found under "local".
    std::vector<FlightFrame> frames(const std::string& host = "local")
    {
        return store->flightRecorder().frames(host, FlightTimeWindow::twentyFourHours, 1000,
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count() + 1000);
    }
};

TEST_F(TickApplication, AnOldGenerationChangesNothing)
{
    QSignalSpy state(store.get(), &TelemetryStore::connectionStateChanged);
    TelemetryTickBundle bundle;
    bundle.cpu = cpuSample(50);
    bundle.latencyMs = 12;
    // The number is one ahead of the store's own, so the tick has to be refused for not matching.
    // The label and latency are there to show that even the connection state stays untouched.
    applyAt(store->sessionGeneration() + 1, bundle, "box");
    EXPECT_FALSE(store->currentCPU());
    EXPECT_TRUE(store->history().empty());
    EXPECT_EQ(state.count(), 0);
}

TEST_F(TickApplication, AnOpenMenuDropsTheTickButKeepsTheLatency)
{
    QMenu menu;
    menu.addAction(QStringLiteral("Item"));
    // popup() returns at once, unlike exec(), so the test can apply ticks while the menu is open.
    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(test::waitUntil([] { return QApplication::activePopupWidget() != nullptr; }));

    TelemetryTickBundle bundle;
    bundle.cpu = cpuSample(50);
    bundle.latencyMs = 37;
    apply(bundle, "box");
    EXPECT_EQ(store->connectionState(), (RemoteConnectionState { connection_state::Connected { "box", 37 } }));
    EXPECT_FALSE(store->currentCPU());
    EXPECT_TRUE(store->history().empty());
    EXPECT_EQ(store->flightRecorderRevision(), 0);
    menu.close();
    ASSERT_TRUE(test::waitUntil([] { return QApplication::activePopupWidget() == nullptr; }));
    apply(bundle, "box");
    // One entry, not two: the tick that came while the menu was open is dropped, not queued for
    // later.
    EXPECT_EQ(store->history().size(), 1u);
}

TEST_F(TickApplication, APopupPanelOrAButtonStateQtNeverSawReleasedHoldsNothingBack)
{
    TelemetryTickBundle bundle;
    bundle.cpu = cpuSample(50);
    apply(bundle, "box");
    ASSERT_EQ(store->history().size(), 1u);

    // A panel like the tray's dashboard stays live while it is open.
    QWidget panel(nullptr, Qt::Popup);
    panel.resize(200, 120);
    panel.show();
    ASSERT_TRUE(test::waitUntil([] { return QApplication::activePopupWidget() != nullptr; }));
    apply(bundle, "box");
    EXPECT_EQ(store->history().size(), 2u);

    // A press in one of the program's windows holds the tick back until its release.
    QWidget window;
    window.resize(200, 120);
    window.show();
    // Past the resize of its first showing, which counts as a live resize for a moment.
    test::waitUntil([] { return false; }, std::chrono::milliseconds(400));
    // A widget has a native window handle only once that window exists, so this has to follow
    // show().
    QWindow* handle = window.windowHandle();
    ASSERT_NE(handle, nullptr);
    const QPointF inside(20, 20);
    // The event goes straight to the window handle, so no real pointer button is involved and only
    // Qt's event delivery can tell the store about the press.
    QMouseEvent press(QEvent::MouseButtonPress, inside, handle->mapToGlobal(inside), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &press);
    apply(bundle, "box");
    EXPECT_EQ(store->history().size(), 2u);
    // For a release, the buttons argument describes the state after the event, hence NoButton.
    QMouseEvent release(QEvent::MouseButtonRelease, inside, handle->mapToGlobal(inside), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &release);
    apply(bundle, "box");
    EXPECT_EQ(store->history().size(), 3u);

    // A release that never arrives: the window being hidden ends the gesture.
    QCoreApplication::sendEvent(handle, &press);
    // The panel is still open here, but it was shown above to hold nothing back, so the unfinished
    // press alone stops this tick.
    apply(bundle, "box");
    EXPECT_EQ(store->history().size(), 3u);
    window.hide();
    apply(bundle, "box");
    EXPECT_EQ(store->history().size(), 4u);
    panel.close();
}

TEST_F(TickApplication, TheFirstTickWithoutCPUPublishesTheIdleSample)
{
    // The bundle has memory only. CPU, disk and network samples must still appear, so that readers
    // have values after the first tick. Using 5 of 0 bytes checks the percentage against a
    // division by zero.
    TelemetryTickBundle bundle;
    MemorySnapshot memory;
    memory.totalBytes = 0;
    memory.usedBytes = 5;
    bundle.memory = memory;
    apply(bundle);
    ASSERT_TRUE(store->currentCPU());
    EXPECT_EQ(store->currentCPU()->idlePercent, 100);
    ASSERT_EQ(store->history().size(), 1u);
    EXPECT_EQ(store->history()[0].cpuTotal, 0);
    EXPECT_EQ(store->history()[0].memoryUsedPercent, 0) << "a total of 0 gives 0 %";
    EXPECT_TRUE(store->currentDisk() && store->currentNetwork());
}

TEST_F(TickApplication, ProcessesAndCountsFollowOnlyTicksWithProcesses)
{
    TelemetryTickBundle withProcesses;
    withProcesses.cpu = cpuSample(30);
    GPUSnapshot gpu;
    gpu.deviceUtilizationPercent = 40;
    withProcesses.gpu = gpu;
    auto gui = process(12, "editor", 1, 900);
    gui.isGUIApp = true;
    // 2 << 20 is 2,097,152 bytes per second, which the recorded frame shows as 2. The other two
    // processes have no disk traffic and stay out of the disk list.
    gui.diskReadBytesPerSec = 2 << 20;
    withProcesses.processes = std::vector { process(10, "alpha", 5, 100), process(11, "beta", 9, 50), gui };
    apply(withProcesses);
    EXPECT_EQ(store->processCount(), 3);
    // The bundle gives no total, so it is summed from the list: 6 threads over three processes.
    EXPECT_EQ(store->totalThreadCount(), 6) << "the sum of the processes' threads";
    EXPECT_EQ(store->guiAppCount(), 1);
    ASSERT_EQ(store->topCPUProcesses().size(), 3u);
    EXPECT_EQ(store->topCPUProcesses()[0].pid, 11);
    EXPECT_EQ(store->topMemoryProcesses()[0].pid, 12);

    TelemetryTickBundle withoutProcesses;
    withoutProcesses.cpu = cpuSample(60);
    apply(withoutProcesses);
    // A tick without processes leaves the counts and top lists as they were, while the history
    // still grows by a point.
    EXPECT_EQ(store->processCount(), 3);
    EXPECT_EQ(store->history().size(), 2u);
    ASSERT_TRUE(store->currentGPU()) << "a tick without processes keeps the GPU sample";
    const auto recorded = frames();
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[1].topCPU.size(), 3u) << "the top lists of the last tick with processes";
    ASSERT_EQ(recorded[1].topDisk.size(), 1u);
    EXPECT_EQ(recorded[1].topDisk[0].pid, 12);
    EXPECT_FLOAT_EQ(recorded[1].topDisk[0].value, 2);
    // This sample makes both the performance and the efficiency value read the total of 60, and
    // the super value 0.
    EXPECT_FLOAT_EQ(recorded[1].cpuPerf, 60);
    EXPECT_FLOAT_EQ(recorded[1].cpuEff, 60);
    EXPECT_FLOAT_EQ(recorded[1].cpuSuper, 0);

    TelemetryTickBundle processesWithoutGPU = withProcesses;
    processesWithoutGPU.gpu.reset();
    // Totals given in the bundle win over those derived from the list: 99 instead of 6 threads, 7
    // instead of 1 GUI app.
    processesWithoutGPU.totalThreads = 99;
    processesWithoutGPU.guiAppCount = 7;
    apply(processesWithoutGPU);
    EXPECT_FALSE(store->currentGPU()) << "a tick with processes clears a missing GPU sample";
    EXPECT_EQ(store->totalThreadCount(), 99);
    EXPECT_EQ(store->guiAppCount(), 7);
}

TEST_F(TickApplication, TrackedProcessesKeepFortySamples)
{
    store->setSelectedProcessID(11);
    // The same pid is selected and inspected, which must give one series and not two.
    store->setInspectedProcessID(11);
    TelemetryTickBundle bundle;
    bundle.cpu = cpuSample(10);
    // The CPU value 8 is read back as 2 after normalising, and 3 << 20 bytes as 3 MB. Of the 45
    // ticks the series keeps 40.
    bundle.processes = std::vector { process(10, "alpha", 5, 100), process(11, "beta", 8, 3 << 20) };
    for (int i = 0; i < 45; ++i) {
        apply(bundle);
    }
    ASSERT_EQ(store->selectedProcessHistory().size(), 1u);
    const auto& series = store->selectedProcessHistory().at(11);
    EXPECT_EQ(series.size(), 40u);
    EXPECT_DOUBLE_EQ(series.back().cpu, 2) << "normalised CPU by default";
    EXPECT_DOUBLE_EQ(series.back().memMB, 3);

    // Pid 99 is in no list, so it must not get an empty series. Pid 11 is still selected but has
    // just left the list, so its series neither grows nor disappears.
    store->setInspectedProcessID(99);
    bundle.processes = std::vector { process(10, "alpha", 5, 100) };
    apply(bundle);
    EXPECT_EQ(store->selectedProcessHistory().at(11).size(), 40u) << "a missing pid keeps its series";
    EXPECT_FALSE(store->selectedProcessHistory().contains(99));

    store->setSelectedProcessID(std::nullopt);
    store->setInspectedProcessID(std::nullopt);
    // The cleared selection is checked after one more tick, with no pid left to keep a series for.
    apply(bundle);
    EXPECT_TRUE(store->selectedProcessHistory().empty());
}

TEST_F(TickApplication, HistoriesAreBoundedAndPerCoreSeriesRestartOnACoreChange)
{
    TelemetryTickBundle bundle;
    bundle.cpu = cpuSample(30, 4);
    // Five ticks more than the limit of 60. Ids keep counting after old points are removed, so the
    // newest point has id 65 although only 60 remain.
    for (int i = 0; i < 65; ++i) {
        apply(bundle);
    }
    EXPECT_EQ(store->history().size(), 60u);
    EXPECT_EQ(store->history().back().id, 65);
    ASSERT_EQ(store->perCoreHistory().size(), 4u);
    EXPECT_EQ(store->perCoreHistory()[0].size(), 60u);

    bundle.cpu = cpuSample(30, 2);
    // Two cores plus this one make three, where there were four, so every series starts again. Id
    // 7 has no slot among three, which leaves the last series empty.
    bundle.cpu->cores.push_back(CoreCPUSample { 7, 1, 1, 98 });
    apply(bundle);
    ASSERT_EQ(store->perCoreHistory().size(), 3u);
    EXPECT_EQ(store->perCoreHistory()[0].size(), 1u);
    EXPECT_TRUE(store->perCoreHistory()[2].empty()) << "an out-of-range core id is skipped";
}

TEST_F(TickApplication, NoFrameWithoutAVisibleSurfaceAndWithoutBackgroundRecording)
{
    store->setIsMainWindowVisible(false);
    store->setRecordFlightInBackground(false);
    TelemetryTickBundle bundle;
    bundle.cpu = cpuSample(30);
    apply(bundle);
    EXPECT_EQ(store->flightRecorderRevision(), 0);
    EXPECT_TRUE(frames().empty());
    // The HUD alone counts as a visible surface: the main window stays hidden and background
    // recording off, yet a frame is recorded.
    store->setIsHudVisible(true);
    apply(bundle);
    EXPECT_EQ(store->flightRecorderRevision(), 1);
}

TEST_F(TickApplication, ARemoteHostRecordsUnderItsId)
{
    RemoteHostConfig host;
    host.id = UUID::random();
    host.displayName = "box";
    host.host = "box.example";
    store->setSavedRemoteHosts({ host });
    store->setActiveRemoteHostID(host.id);
    TelemetryTickBundle bundle;
    bundle.cpu = cpuSample(30);
    // The name is 42 bytes long, 40 letters and a two-byte "é"; the recorder keeps the first 32.
    auto longName = process(5, std::string(40, 'x') + "é", 50, 1);
    bundle.processes = std::vector { longName };
    apply(bundle);
    // Frames are filed under the host's id text, not its display name or address.
    const auto recorded = frames(host.id.text());
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].topCPU[0].name.size(), 32u);
    EXPECT_TRUE(frames("local").empty());
}

TEST(ProcessDigest, StableTopListsAndLaterPidsWin)
{
    std::vector<ProcessEntry> list;
    for (int i = 0; i < 8; ++i) {
        // Pids 100 to 103 use 10 and pids 104 to 107 use 1, so places four and five fall on the
        // border between two groups of equal values.
        list.push_back(test::process(100 + i, "p", i < 4 ? 10 : 1, 100));
    }
    // A second entry for pid 100 replaces the first in the map. The top list ranks entries, so the
    // first one, with CPU 10, still leads it.
    list.push_back(test::process(100, "again", 0, 1));
    const ProcessDigest digest = digestProcesses(list);
    ASSERT_EQ(digest.topCPU.size(), 6u);
    EXPECT_EQ(digest.topCPU[0].pid, 100);
    EXPECT_EQ(digest.topCPU[3].pid, 103);
    EXPECT_EQ(digest.topCPU[4].pid, 104) << "equal values keep the backend's order";
    EXPECT_EQ(digest.byPID.at(100).name, "again");
}

}
}
