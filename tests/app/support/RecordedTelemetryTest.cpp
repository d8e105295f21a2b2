/*
 * Checks the recordings that stand in for live telemetry, first on their own and then inside the
 * real store. The first four tests look at recordings and at the replaying backend directly: order
 * and looping, parsed agent sessions, hostile names and widened process lists. The last two build
 * a store with makeRecordedStore, script any remote hosts on its factory, and only then start it.
 * The store's state arrives some time after a call, so they wait with waitUntil before reading it,
 * and stop the store at the end.
 */
#include "tests/app/support/RecordedStore.hpp"

#include "core/Remote/SSHRemoteTelemetryBackend.hpp"

#include <gtest/gtest.h>

namespace orvantis::test {
namespace {

TEST(RecordedTelemetryTest, ReplaysTheRecordingInOrderLoopingWithOnlyThePartsAskedFor)
{
    const Recording recording = recordedTelemetry();
    // Samples 0 and 1 are both read below, so a shorter recording has to end the test here.
    ASSERT_GE(recording.samples.size(), 2u);
    EXPECT_GT(recording.hardware.logicalCores, 0);
    EXPECT_GT(recording.hardware.totalMemoryBytes, 0u);
    // The process list is optional and is dereferenced on the next line, hence ASSERT.
    ASSERT_TRUE(recording.samples[0].processes);
    EXPECT_FALSE(recording.samples[0].processes->empty());

    RecordedTelemetryBackend backend(recording);
    EXPECT_EQ(backend.connect({}).first, recording.hardware);
    const TelemetryTickBundle full = backend.nextSample(true, true, true, {});
    EXPECT_EQ(full, recording.samples[0]);
    // A light call still moves the replay on: it returns the CPU and memory of sample 1, with the
    // parts that were not asked for left empty.
    const TelemetryTickBundle light = backend.nextSample(false, false, false, {});
    EXPECT_EQ(light.cpu, recording.samples[1].cpu);
    EXPECT_EQ(light.memory, recording.samples[1].memory);
    EXPECT_FALSE(light.processes);
    EXPECT_FALSE(light.totalThreads);
    EXPECT_FALSE(light.ports);
    EXPECT_FALSE(light.volumes);
    EXPECT_FALSE(light.smart);
    // The two calls above used samples 0 and 1, so this runs through the rest. With 5 samples it
    // makes 3 calls, and the sixth call overall must return sample 0 again; with 2 samples the
    // loop does nothing.
    for (std::size_t i = 2; i < recording.samples.size(); ++i)
        backend.nextSample(true, true, true, {});
    EXPECT_EQ(backend.nextSample(true, true, true, {}), recording.samples[0]) << "loops to the first sample";
}

TEST(RecordedTelemetryTest, AgentSessionsGoThroughTheRealParser)
{
    for (const char* name : {"agent-output-linux-radeon-laptop", "agent-output-linux-nvidia-server",
             "agent-output-macos-host"}) {
        // Names the session in a failure message, as the checks are the same for all three.
        SCOPED_TRACE(name);
        const Recording recording = recordingFromAgentSession(fixturePath(std::string(name) + "/session.txt"));
        EXPECT_FALSE(recording.samples.empty());
        EXPECT_GT(recording.hardware.logicalCores, 0);
        EXPECT_TRUE(recording.samples.back().cpu);
        EXPECT_EQ(recording.samples.back().latencyMs, 12);
    }
    // The loop only asks for plausible values. Exact strings from one session also catch a parser
    // that fills a field with the wrong text.
    const Recording laptop
        = recordingFromAgentSession(fixturePath("agent-output-linux-radeon-laptop/session.txt"));
    EXPECT_EQ(laptop.hardware.cpuBrand, "AMD EPYC 7B13 64-Core Processor");
    EXPECT_EQ(laptop.profile.computerName, "thinkpad-e14");
}

TEST(RecordedTelemetryTest, TheHostileCopyPutsEveryTrapIntoTheNames)
{
    const Recording hostile = withHostileNames(recordedTelemetry());
    const std::string& brand = hostile.hardware.cpuBrand;
    EXPECT_NE(brand.find("<b>x</b>"), std::string::npos);
    EXPECT_NE(brand.find('\n'), std::string::npos);
    // U+202E is the right-to-left override, which makes the text after it display reversed.
    EXPECT_NE(brand.find("\u202E"), std::string::npos);
    // size() counts UTF-8 bytes, not characters.
    EXPECT_GE(brand.size(), 10000u);
    EXPECT_NE(hostile.profile.computerName.find("\u202E"), std::string::npos);
    const auto& processes = *hostile.samples[0].processes;
    // Guards the indexing below. The hostile names replace those of the first processes, in the
    // order of hostileNames().
    ASSERT_GE(processes.size(), hostileNames().size());
    for (std::size_t i = 0; i < hostileNames().size(); ++i)
        EXPECT_EQ(processes[i].name, hostileNames()[i]);
}

TEST(RecordedTelemetryTest, WideningKeepsPidsUniqueAndCountsThreads)
{
    const Recording wide = withProcessCount(recordedTelemetry(), 2000);
    const auto& processes = *wide.samples[0].processes;
    ASSERT_EQ(processes.size(), 2000u);
    // A set drops duplicates, so 2000 pids in it mean that no two processes share one.
    std::set<std::int32_t> pids;
    std::int64_t threads = 0;
    for (const auto& process : processes) {
        pids.insert(process.pid);
        threads += process.threadCount;
    }
    EXPECT_EQ(pids.size(), 2000u);
    // The sample states its thread total separately from the list, so widening the list has to
    // bring that total along.
    EXPECT_EQ(wide.samples[0].totalThreads, threads);
}

TEST(RecordedTelemetryTest, TheRealStorePublishesTheRecordedFigures)
{
    const Recording recording = recordedTelemetry();
    auto recorded = makeRecordedStore(recording);
    // The first star opens the unique_ptr, the second is RecordedStore's own operator, which gives
    // the store.
    TelemetryStore& store = **recorded;
    store.setSelectedSection(NavSection::processes);
    store.start();
    ASSERT_TRUE(waitUntil([&] { return store.processCount() > 0 && store.currentMemory().has_value(); }));
    // The replay keeps moving while the test waits, so the count may come from any sample. Every
    // sample must carry a process list for this loop.
    std::set<std::int64_t> recordedCounts;
    for (const auto& sample : recording.samples)
        recordedCounts.insert(static_cast<std::int64_t>(sample.processes->size()));
    EXPECT_TRUE(recordedCounts.contains(store.processCount()));
    // Compared with sample 0 whichever sample is current, which relies on total memory being the
    // same throughout the recording.
    EXPECT_EQ(store.currentMemory()->totalBytes, recording.samples[0].memory->totalBytes);
    EXPECT_EQ(store.hardware().cpuBrand, recording.hardware.cpuBrand);
    store.stop();
}

TEST(RecordedTelemetryTest, RemoteHostsConnectReplayOrFailAsScripted)
{
    auto recorded = makeRecordedStore();
    TelemetryStore& store = **recorded;
    RecordedRemote server;
    server.recording = recordingFromAgentSession(fixturePath("agent-output-linux-nvidia-server/session.txt"));
    // The factory finds a script by this name, which has to equal the host field of the
    // configuration used to connect.
    recorded->factory->setRemote("gpu-box", server);
    RecordedRemote locked;
    locked.connectError = "Permission denied (publickey,password).";
    recorded->factory->setRemote("locked", locked);
    store.start();

    RemoteHostConfig box;
    box.id = UUID::random();
    box.displayName = "GPU box";
    box.host = "gpu-box";
    store.connectToRemoteHost(box);
    ASSERT_TRUE(waitUntil([&] {
        return std::holds_alternative<connection_state::Connected>(store.connectionState().value);
    }));
    // While a remote is connected, hardware() describes that host and no longer this machine.
    EXPECT_EQ(store.hardware().cpuBrand, server.recording->hardware.cpuBrand);

    // Copied for the remaining fields; the new id keeps it a different host from the one connected
    // now.
    RemoteHostConfig shut = box;
    shut.id = UUID::random();
    shut.displayName = "Locked";
    shut.host = "locked";
    store.connectToRemoteHost(shut);
    ASSERT_TRUE(waitUntil([&] {
        return std::holds_alternative<connection_state::Failed>(store.connectionState().value);
    }));
    // std::get throws when another state is held, so it may only follow the wait for Failed.
    EXPECT_EQ(std::get<connection_state::Failed>(store.connectionState().value).message,
        "Permission denied (publickey,password).");
    store.stop();
}

}
}
