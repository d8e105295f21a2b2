/*
 * Drives the flight recorder against SQLite files in temporary folders and checks what reaches the
 * file and what a window query returns. A recorded frame goes into an in-memory ring and, with
 * persistence on, into a pending batch that is written later by count, by elapsed time, by a flush
 * or by the recorder's end. Most tests move a manual clock by hand, so intervals pass without
 * sleeping, and they wait for persistence or flush before reading the file through a second
 * connection. Frame times are passed separately from the clock, which lets a test tell which of
 * the two a decision uses.
 */
#include "core/Services/FlightRecorderStore.hpp"

#include "tests/support/FlightFrameSamples.hpp"
#include "tests/support/ProgramOutput.hpp"
#include "tests/support/TestSupport.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace orvantis;

namespace {

constexpr std::int64_t startMs = 1'700'000'000'000;
constexpr std::int64_t hourMs = 3'600'000;

// A clock the test moves by hand.
struct ManualClock {
    // Atomic, so another thread can read the clock while the test moves it.
    std::atomic<std::int64_t> ms = startMs;

    // The returned function holds a pointer to this clock, so the clock must outlive the recorder.
    // The tests declare it first, and locals are destroyed in reverse order.
    FlightRecorderStore::Clock function()
    {
        return [this] { return Instant(std::chrono::milliseconds(ms.load())); };
    }
    // Fractions of a millisecond are cut off: 0.0015 seconds moves the clock by 1 ms.
    void advanceSeconds(double seconds) { ms += static_cast<std::int64_t>(seconds * 1000); }
};

std::vector<std::int64_t> times(const std::vector<FlightFrame>& frames)
{
    std::vector<std::int64_t> result;
    for (const auto& frame : frames) {
        result.push_back(frame.timestampMs);
    }
    return result;
}

// What the file holds, read through a connection of its own.
std::vector<std::int64_t> storedTimes(const std::filesystem::path& path, const std::string& host = "local")
{
    // The lowest possible start time excludes no row by age, and the final 0 sets no row limit:
    // the concurrency test gets 400 rows per host back through this helper.
    return times(FlightRecorderSQLiteStore(path).queryDecodingEveryRow(host, std::numeric_limits<std::int64_t>::min(), 0));
}

void storeDirectly(const std::filesystem::path& path, const std::vector<FlightFrame>& frames)
{
    // The temporary store is destroyed at the end of this statement, so the rows are in place
    // before the caller goes on. They bypass the recorder and are therefore in no ring.
    FlightRecorderSQLiteStore(path).insertBatch(frames);
}

}

TEST(FlightRecorderStore, WritesBatchesOfFifteenOrAfterFifteenSeconds)
{
    test::TemporaryFolder folder;
    const auto path = folder.path() / "f.sqlite";
    ManualClock clock;
    // The first argument is how many frames the ring keeps; the test without persistence passes 3
    // and gets the three newest back.
    FlightRecorderStore recorder(1800, path, true, clock.function());
    EXPECT_TRUE(recorder.isPersistent());
    EXPECT_EQ(recorder.databaseURL(), path);
    for (int i = 0; i < 14; ++i) {
        recorder.record(test::leanFlightFrame(clock.ms));
        clock.advanceSeconds(1);
    }
    // Writing is separate from recording, so without this wait an empty file might only mean that
    // a write had not finished yet.
    recorder.waitForPersistence();
    EXPECT_TRUE(storedTimes(path).empty()) << "14 frames within 15 s wait";
    // The fifteenth frame arrives when the clock stands at 14 s, so it is the count that sends the
    // batch, not the elapsed time.
    recorder.record(test::leanFlightFrame(clock.ms));
    recorder.waitForPersistence();
    EXPECT_EQ(storedTimes(path).size(), 15u);

    // One frame 15 s after the last batch goes out alone.
    clock.advanceSeconds(15);
    // The clock is now at 29 s, 15 s after the batch written at 14 s. A different host name lets
    // the query count this frame apart from the first fifteen.
    recorder.record(test::leanFlightFrame(clock.ms, "6F0E3C1A"));
    recorder.waitForPersistence();
    EXPECT_EQ(storedTimes(path, "6F0E3C1A").size(), 1u);

    // A recorder that waited 15 s before its first frame writes it at once.
    FlightRecorderStore late(1800, folder.path() / "late.sqlite", true, clock.function());
    // The interval runs from construction when nothing has been written yet: the recorder was made
    // at 29 s and its first frame comes at 44 s.
    clock.advanceSeconds(15);
    late.record(test::leanFlightFrame(clock.ms));
    late.waitForPersistence();
    EXPECT_EQ(storedTimes(folder.path() / "late.sqlite").size(), 1u);
}

TEST(FlightRecorderStore, PrunesEvery900SecondsFromTheFramesOwnTime)
{
    test::TemporaryFolder folder;
    const auto path = folder.path() / "f.sqlite";
    // The middle row tells two possible cut-offs apart. A frame time of start + 2 h puts the
    // cut-off at start - 22 h and removes the 23-hour-old row, while the clock's own time would
    // put it near start - 23.75 h and keep that row.
    storeDirectly(path,
        { test::leanFlightFrame(startMs - 25 * hourMs), test::leanFlightFrame(startMs - 23 * hourMs),
            test::leanFlightFrame(startMs - 21 * hourMs) });
    ManualClock clock;
    FlightRecorderStore recorder(1800, path, true, clock.function());
    clock.advanceSeconds(899);
    // More than 15 s have passed since construction, so this frame is written at once and joins
    // the three seeded rows, making four.
    recorder.record(test::leanFlightFrame(clock.ms));
    recorder.waitForPersistence();
    EXPECT_EQ(storedTimes(path).size(), 4u) << "no prune before 900 s";

    // The cut-off is this frame's time (two hours ahead of the clock) minus 24 hours.
    clock.advanceSeconds(1);
    const std::int64_t aheadMs = startMs + 2 * hourMs;
    recorder.record(test::leanFlightFrame(aheadMs));
    recorder.waitForPersistence();
    EXPECT_EQ(storedTimes(path), (std::vector<std::int64_t> { startMs - 21 * hourMs, startMs + 899'000 }))
        << "the frame itself waits: the last batch went out a second ago";

    // A prune falls due even when no batch is taken (a flush just emptied it).
    clock.advanceSeconds(899);
    // This writes the waiting frame at 1799 s and restarts the batch interval. It does not put off
    // the next periodic prune, which still falls due at 1800 s, 900 s after the previous one.
    recorder.flush();
    // Inserted after the flush, so that only the prune triggered by the next record can remove it.
    storeDirectly(path, { test::leanFlightFrame(startMs - 30 * hourMs) });
    clock.advanceSeconds(1);
    recorder.record(test::leanFlightFrame(clock.ms));
    recorder.waitForPersistence();
    EXPECT_EQ(storedTimes(path), (std::vector<std::int64_t> { startMs - 21 * hourMs, startMs + 899'000, aheadMs }))
        << "the old row is pruned and the new frame waits in the pending batch";
}

TEST(FlightRecorderStore, FlushWritesPendingFramesAndPrunesOnlyWhenThereAreAny)
{
    test::TemporaryFolder folder;
    const auto path = folder.path() / "f.sqlite";
    // At 25 hours this row is already past the 24-hour limit, so its presence or absence shows
    // whether a flush pruned.
    storeDirectly(path, { test::leanFlightFrame(startMs - 25 * hourMs) });
    ManualClock clock;
    {
        FlightRecorderStore recorder(1800, path, true, clock.function());
        recorder.flush();
        EXPECT_EQ(storedTimes(path).size(), 1u) << "an empty flush does not prune";
        recorder.record(test::leanFlightFrame(startMs));
        // The file is read straight afterwards with no wait, so flush must return with the write
        // and the prune finished.
        recorder.flush();
        EXPECT_EQ(storedTimes(path), (std::vector<std::int64_t> { startMs }));
        // Seven frames are below the batch size and the clock stands still, so they stay pending
        // until the closing brace destroys the recorder. One stored row plus seven gives the eight
        // expected below.
        for (int i = 1; i <= 7; ++i) {
            recorder.record(test::leanFlightFrame(startMs + i));
        }
    }
    EXPECT_EQ(storedTimes(path).size(), 8u) << "the recorder's end writes what was pending";
}

TEST(FlightRecorderStore, WindowsMergeRingAndDatabase)
{
    test::TemporaryFolder folder;
    const auto path = folder.path() / "f.sqlite";
    ManualClock clock;
    // Queries take this time as their present, while the recorder's clock stays at startMs. No
    // time-based batch can fall due, so only a count of fifteen writes to the file.
    const std::int64_t nowMs = startMs + 3'000'000;
    std::vector<FlightFrame> earlier;
    for (int i = 0; i < 20; ++i) {
        // These frames lie 600 to 581 s before nowMs: inside the fifteen-minute window but outside
        // the one-minute window.
        earlier.push_back(test::leanFlightFrame(nowMs - 600'000 + i * 1000, "local", 77));
    }
    storeDirectly(path, earlier);
    std::vector<std::int64_t> earlierTimes = times(earlier);

    FlightRecorderStore recorder(1800, path, true, clock.function());
    std::vector<std::int64_t> ringTimes;
    for (int i = 0; i < 4; ++i) {
        ringTimes.push_back(nowMs - 10'000 + i * 1000);
        recorder.record(test::leanFlightFrame(ringTimes.back(), "local", 10));
    }
    auto both = earlierTimes;
    both.insert(both.end(), ringTimes.begin(), ringTimes.end());
    EXPECT_EQ(times(recorder.frames("local", FlightTimeWindow::fifteenMinutes, 160, nowMs)), both)
        << "four ring frames are too few: the database fills in";
    EXPECT_EQ(times(recorder.frames("local", FlightTimeWindow::oneMinute, 160, nowMs)), ringTimes)
        << "nothing stored within the minute";

    ringTimes.push_back(nowMs - 5000);
    both.push_back(nowMs - 5000);
    recorder.record(test::leanFlightFrame(ringTimes.back(), "local", 10));
    // The twenty stored frames also lie in this window but are left out: once the ring has five
    // frames for it, the database is not asked. The longer windows below still return both
    // sources.
    EXPECT_EQ(times(recorder.frames("local", FlightTimeWindow::fifteenMinutes, 160, nowMs)), ringTimes)
        << "five ring frames answer from memory";
    EXPECT_EQ(times(recorder.frames("local", FlightTimeWindow::oneMinute, 160, nowMs)), ringTimes);
    EXPECT_EQ(times(recorder.frames("local", FlightTimeWindow::oneHour, 160, nowMs)), both);
    EXPECT_EQ(times(recorder.frames("local", FlightTimeWindow::twentyFourHours, 160, nowMs)), both);
    // Twenty-five frames are available, so the limit of 10 applies to the merged answer.
    EXPECT_EQ(recorder.frames("local", FlightTimeWindow::twentyFourHours, 10, nowMs).size(), 10u);
    EXPECT_TRUE(recorder.frames("elsewhere", FlightTimeWindow::twentyFourHours, 160, nowMs).empty());

    // Once a batch is written the stored and ring frames overlap; each appears once, the newest included.
    for (int i = 0; i < 12; ++i) {
        // With the five frames already pending, the tenth of these completes a batch of fifteen.
        // The last two stay pending, so the next query meets frames held in both places and frames
        // held in the ring alone.
        recorder.record(test::leanFlightFrame(nowMs - 4000 + i * 100, "local", 10));
    }
    recorder.waitForPersistence();
    recorder.record(test::leanFlightFrame(nowMs, "local", 10));
    const auto day = times(recorder.frames("local", FlightTimeWindow::twentyFourHours, 1000, nowMs));
    EXPECT_EQ(day.size(), 20u + 5u + 12u + 1u);
    EXPECT_TRUE(std::is_sorted(day.begin(), day.end()));
    // This search compares neighbours only, so it rules out duplicates just because the order was
    // checked first.
    EXPECT_EQ(std::adjacent_find(day.begin(), day.end()), day.end());
    EXPECT_EQ(day.back(), nowMs);

    // A stored row that no longer reads is skipped; the rest still come back.
    const auto result = test::runProgram({ "sqlite3", path.string(),
        "UPDATE flight_frames SET payload = 'not json' WHERE ts_ms = " + std::to_string(earlierTimes[3]) + ";" });
    ASSERT_EQ(result.exitCode, 0);
    const auto afterDamage = times(recorder.frames("local", FlightTimeWindow::twentyFourHours, 1000, nowMs));
    EXPECT_EQ(afterDamage.size(), day.size() - 1);
    EXPECT_EQ(std::count(afterDamage.begin(), afterDamage.end(), earlierTimes[3]), 0);
}

TEST(FlightRecorderStore, WithoutPersistenceEverythingComesFromTheRing)
{
    test::TemporaryFolder folder;
    // With no path given, a default database would land under this directory, where the last check
    // can see it.
    const test::ScopedEnvironmentVariable dataHome("XDG_DATA_HOME", folder.path().string());
    ManualClock clock;
    {
        FlightRecorderStore recorder(3, std::nullopt, false, clock.function());
        EXPECT_FALSE(recorder.isPersistent());
        EXPECT_TRUE(recorder.databaseURL().empty());
        for (int i = 0; i < 40; ++i) {
            // Each step exceeds the 15 s batch interval and forty of them pass the 900 s prune
            // interval, so both would fall due if there were a file.
            clock.advanceSeconds(60);
            recorder.record(test::leanFlightFrame(startMs + i * 1000));
        }
        for (auto window : allFlightTimeWindows) {
            // Forty frames went into a ring of three, leaving those at 37, 38 and 39 s. They are
            // at most 3 s old at query time, so even the shortest window holds them.
            EXPECT_EQ(times(recorder.frames("local", window, 160, startMs + 40'000)),
                (std::vector<std::int64_t> { startMs + 37'000, startMs + 38'000, startMs + 39'000 }))
                << rawValue(window);
        }
        recorder.flush();
    }
    // Checked after the recorder is gone, because its end is also a moment when pending frames are
    // written.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "Orvantis")) << "no file is made";
}

TEST(FlightRecorderStore, AnUnusableDatabaseLeavesTheRings)
{
    test::TemporaryFolder folder;
    // An SQLite file starts with a fixed header, so a page of 0x01 bytes cannot be opened as a
    // database.
    const auto garbage = folder.write("garbage.sqlite", std::string(4096, '\x01'));
    ManualClock clock;
    FlightRecorderStore recorder(1800, garbage, true, clock.function());
    // Forty frames are enough for batches to fall due while recording, so failed writes must leave
    // the ring intact.
    for (int i = 0; i < 40; ++i) {
        clock.advanceSeconds(1);
        recorder.record(test::leanFlightFrame(startMs + i * 1000));
    }
    recorder.flush();
    recorder.waitForPersistence();
    EXPECT_EQ(recorder.frames("local", FlightTimeWindow::twentyFourHours, 160, startMs + 40'000).size(), 40u);
}

// Many threads record and ask at once; nothing is lost, and the end writes every frame.
TEST(FlightRecorderStore, ConcurrentRecordingAndQueries)
{
    test::TemporaryFolder folder;
    const auto path = folder.path() / "f.sqlite";
    constexpr int hosts = 4;
    constexpr int framesPerHost = 400;
    // Real times: the recorder's end prunes by the real clock.
    const std::int64_t baseMs
        = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count()
        - framesPerHost * 1000;
    {
        FlightRecorderStore recorder(1800, path);
        std::atomic<bool> recording = true;
        std::vector<std::thread> readers;
        std::atomic<int> answers = 0;
        for (int reader = 0; reader < 2; ++reader) {
            // The loop variable is captured by value because it changes while the thread runs; the
            // rest is shared by reference and outlives the joins below.
            readers.emplace_back([&, reader] {
                while (recording) {
                    const auto window = reader == 0 ? FlightTimeWindow::twentyFourHours : FlightTimeWindow::oneMinute;
                    const auto frames = recorder.frames("host-1", window, 50, baseMs + framesPerHost * 1000);
                    EXPECT_LE(frames.size(), 50u);
                    EXPECT_TRUE(std::is_sorted(frames.begin(), frames.end(),
                        [](const auto& a, const auto& b) { return a.timestampMs < b.timestampMs; }));
                    ++answers;
                }
            });
        }
        std::vector<std::thread> writers;
        for (int host = 0; host < hosts; ++host) {
            writers.emplace_back([&, host] {
                for (int i = 0; i < framesPerHost; ++i) {
                    recorder.record(test::leanFlightFrame(baseMs + i * 1000, "host-" + std::to_string(host), i % 50));
                }
            });
        }
        for (auto& writer : writers) {
            writer.join();
        }
        // Cleared only after the writers are joined, so the readers keep querying while frames
        // arrive. They loop until this flag falls, so it must come before their joins.
        recording = false;
        for (auto& reader : readers) {
            reader.join();
        }
        // The checks inside the readers prove nothing unless at least one query ran.
        EXPECT_GT(answers.load(), 0);
        // A limit of 0 returns everything in the window. The 400 frames span under seven minutes,
        // so they fit into fifteen.
        EXPECT_EQ(recorder.frames("host-2", FlightTimeWindow::fifteenMinutes, 0, baseMs + framesPerHost * 1000).size(),
            static_cast<std::size_t>(framesPerHost));
    }
    // Read after the block has closed, since the recorder's destruction writes the frames still
    // pending.
    for (int host = 0; host < hosts; ++host) {
        EXPECT_EQ(storedTimes(path, "host-" + std::to_string(host)).size(), static_cast<std::size_t>(framesPerHost));
    }
}

TEST(FlightRecorderStore, AStopRequestEndsADatabaseReadWithNothing)
{
    test::TemporaryFolder folder;
    const auto path = folder.path() / "f.sqlite";
    ManualClock clock;
    std::vector<FlightFrame> stored;
    for (int i = 0; i < 400; ++i) {
        // The rows are 3000 to 2601 s old, so the one-hour window covers them, and with an empty
        // ring they can come from the database alone.
        stored.push_back(test::leanFlightFrame(startMs - 3'000'000 + i * 1000, "local", 10));
    }
    storeDirectly(path, stored);
    FlightRecorderStore recorder(1800, path, true, clock.function());
    std::stop_source stop;
    // The same query before the stop returns a full 160, so the empty answers below come from the
    // stop request. A stop source cannot be reset, so later tokens stay stopped.
    EXPECT_EQ(recorder.frames("local", FlightTimeWindow::oneHour, 160, startMs, stop.get_token()).size(), 160u);
    stop.request_stop();
    EXPECT_TRUE(recorder.frames("local", FlightTimeWindow::oneHour, 160, startMs, stop.get_token()).empty());
    EXPECT_TRUE(recorder.frames("local", FlightTimeWindow::twentyFourHours, 160, startMs, stop.get_token()).empty());
    FlightRecorderSQLiteStore direct(path);
    EXPECT_TRUE(direct.query("local", 0, 160, stop.get_token()).empty());
    direct.buildWindowIndex();
    // Fatal on failure, because the next query would otherwise not be testing the indexed path.
    ASSERT_TRUE(direct.isWindowIndexReady());
    EXPECT_TRUE(direct.query("local", 0, 160, stop.get_token()).empty()) << "through the index too";
    // Without a token the indexed query fills its limit, so the empty answer above was not the
    // index failing to find rows.
    EXPECT_EQ(direct.query("local", 0, 160).size(), 160u);
}
