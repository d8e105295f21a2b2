/*
 * Exercises the SQLite frame store on real files and judges it from outside, with the sqlite3
 * program and Python scripts, as well as through its own queries. Frames go in by batch, keyed by
 * host and millisecond, and come back from a query that takes a start time and a point limit and
 * keeps CPU peaks when it thins. The window index has to give the same answers as decoding the
 * rows one by one, which is checked after each kind of change. Further tests cover bad rows, a
 * path that cannot be created, writers killed while writing, and large prunes.
 */
#include "core/Services/FlightRecorderSQLiteStore.hpp"

#include "tests/support/FlightFrameSamples.hpp"
#include "tests/support/ProgramOutput.hpp"
#include "tests/support/TestSupport.hpp"

#include <charconv>
#include <csignal>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <limits>
#include <poll.h>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace orvantis;

namespace {

const float nan32 = std::numeric_limits<float>::quiet_NaN();

std::string sqliteProgram(const std::filesystem::path& database, const std::string& sql)
{
    const auto result = test::runProgram({ "sqlite3", database.string(), sql });
    EXPECT_EQ(result.exitCode, 0) << sql;
    return result.output;
}

std::vector<std::int64_t> times(const std::vector<FlightFrame>& frames)
{
    std::vector<std::int64_t> result;
    for (const auto& frame : frames) {
        result.push_back(frame.timestampMs);
    }
    return result;
}

// Uses each position as the timestamp, so times() on a thinned result gives the chosen positions
// directly, ready to compare with the reference.
std::vector<FlightFrame> framesWithCPU(const std::vector<float>& cpu)
{
    std::vector<FlightFrame> frames;
    for (std::size_t i = 0; i < cpu.size(); ++i) {
        frames.push_back(test::leanFlightFrame(static_cast<std::int64_t>(i), "local", cpu[i]));
    }
    return frames;
}

// One line of the reference script's input: the limit first, then the CPU values.
struct ThinningCase {
    std::vector<float> cpu;
    int maxPoints;
};

// An independent reading of the thinning rule, in Python; the chosen positions of every case.
std::vector<std::vector<std::int64_t>> referenceDownsample(const std::vector<ThinningCase>& cases)
{
    // Bucket i covers positions from int(r * i) up to but not including int(r * (i + 1)), with r =
    // n / max_points, and yields its highest value. The strict comparison keeps the earliest of
    // equal peaks. Since a comparison with NaN is false, a NaN never displaces a number, and one
    // that stands first in its bucket stays chosen.
    static const char* script = R"(import sys
for line in open(sys.argv[1]).read().splitlines():
    words = line.split()
    max_points = int(words[0])
    values = [float(v) for v in words[1:]]
    n = len(values)
    if max_points <= 0 or n <= max_points:
        picked = list(range(n))
    else:
        r = n / max_points
        picked = []
        for i in range(max_points):
            start = int(r * i)
            end = min(int(r * (i + 1)), n)
            if start >= end:
                continue
            best = start
            for j in range(start + 1, end):
                if values[j] > values[best]:
                    best = j
            picked.append(best)
    print(" ".join(str(p) for p in picked))
)";
    std::string input;
    for (const auto& c : cases) {
        input += std::to_string(c.maxPoints);
        for (float value : c.cpu) {
            input += ' ';
            // Widening to double is exact and the shortest text form reads back as the same
            // double, so Python compares the same values as the store does.
            input += std::isnan(value) ? std::string("nan") : fmt::format("{}", static_cast<double>(value));
        }
        input += '\n';
    }
    test::TemporaryFolder folder;
    const auto casesFile = folder.write("cases.txt", input);
    const auto result = test::runProgram({ "python3", "-c", script, casesFile.string() });
    EXPECT_EQ(result.exitCode, 0);
    std::vector<std::vector<std::int64_t>> answers;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        // Adds an entry for each output line, even one without numbers, so that answers stay lined
        // up with the cases.
        auto& picked = answers.emplace_back();
        for (std::int64_t position = 0; words >> position;) {
            picked.push_back(position);
        }
    }
    return answers;
}

}

TEST(FlightRecorderSQLiteStore, FileIsReadableByIndependentReaders)
{
    test::TemporaryFolder folder;
    // The folder "nested" does not exist yet, so the store has to create it.
    const auto path = folder.path() / "nested" / "flight_recorder.sqlite";
    std::vector<FlightFrame> frames;
    for (int i = 0; i < 30; ++i) {
        // The hosts alternate but no timestamp repeats, so ordering by time later gives the rows
        // back in the order of this list.
        frames.push_back(test::sampleFlightFrame(1'700'000'000'000 + i * 1000, i % 2 == 0 ? "local" : "6F0E3C1A-7B8D",
            static_cast<float>(i) * 3.3f + 0.1f));
    }
    FlightRecorderSQLiteStore store(path);
    EXPECT_EQ(store.databaseURL(), path);
    ASSERT_TRUE(store.isOpen());
    // The store stays open while the outside programs read, so the rows must be visible to other
    // connections once this returns.
    store.insertBatch(frames);

    // SQLite keeps the CREATE statements as they were written, so even a change of spacing in the
    // store's SQL fails this comparison.
    EXPECT_EQ(sqliteProgram(path, ".schema flight_frames"),
        "CREATE TABLE flight_frames (\n    host_id TEXT NOT NULL,\n    ts_ms INTEGER NOT NULL,\n"
        "    payload BLOB NOT NULL,\n    PRIMARY KEY (host_id, ts_ms)\n);\n"
        "CREATE INDEX idx_flight_frames_ts ON flight_frames(ts_ms);\n");
    EXPECT_EQ(sqliteProgram(path, "PRAGMA journal_mode;"), "wal\n");
    // Counts, in order, the rows, the payloads that are valid JSON, those stored as blobs, and
    // those whose own time and host agree with the key columns. Each has to be 30.
    EXPECT_EQ(sqliteProgram(path,
                  "SELECT count(*), sum(json_valid(payload)), sum(typeof(payload) = 'blob'), "
                  "sum(json_extract(payload, '$.timestampMs') = ts_ms AND json_extract(payload, '$.hostId') = host_id) "
                  "FROM flight_frames;"),
        "30|30|30|30\n");
    // Seventeen significant digits carry a double through text unchanged, which makes the exact
    // comparison below possible.
    const auto extracted = sqliteProgram(path,
        "SELECT ts_ms, printf('%!.17g', json_extract(payload, '$.cpuTotal')) FROM flight_frames ORDER BY ts_ms;");
    std::istringstream lines(extracted);
    std::string line;
    std::size_t row = 0;
    while (std::getline(lines, line)) {
        ASSERT_LT(row, frames.size());
        const auto bar = line.find('|');
        double value = 0;
        // Reads the part after the bar, within the bounds of the line and independent of locale.
        std::from_chars(line.data() + bar + 1, line.data() + line.size(), value);
        EXPECT_EQ(line.substr(0, bar), std::to_string(frames[row].timestampMs));
        EXPECT_EQ(value, static_cast<double>(frames[row].cpuTotal)) << line;
        ++row;
    }
    EXPECT_EQ(row, frames.size());

    // The key sets must match exactly, so adding, dropping or renaming a payload field fails here.
    // Comparing with type() instead of isinstance() keeps JSON true and false from passing as
    // numbers. The decode() call needs bytes, so a payload stored as text would stop the script.
    static const char* script = R"(import json, sqlite3, sys
frame_keys = {"timestampMs", "hostId", "cpuTotal", "cpuSuper", "cpuPerf", "cpuEff", "memUsedMB",
    "memPressurePct", "swapUsedMB", "gpuUtilPct", "diskReadMBps", "diskWriteMBps", "netRxMBps",
    "netTxMBps", "maxTempC", "packageWatts", "topCPU", "topMemory", "topDisk"}
numbers = frame_keys - {"timestampMs", "hostId", "topCPU", "topMemory", "topDisk"}
rows = sqlite3.connect(sys.argv[1]).execute("SELECT host_id, ts_ms, payload FROM flight_frames").fetchall()
good = 0
for host, ts, payload in rows:
    frame = json.loads(payload.decode("utf-8"))
    ok = set(frame) == frame_keys and frame["hostId"] == host and frame["timestampMs"] == ts
    ok = ok and type(frame["timestampMs"]) is int and all(type(frame[k]) in (int, float) for k in numbers)
    for key in ("topCPU", "topMemory", "topDisk"):
        for sample in frame[key]:
            ok = ok and set(sample) == {"pid", "name", "value"} and type(sample["pid"]) is int
            ok = ok and type(sample["name"]) is str and type(sample["value"]) in (int, float)
    good += ok
print(good, len(rows))
)";
    const auto python = test::runProgram({ "python3", "-c", script, path.string() });
    EXPECT_EQ(python.exitCode, 0);
    EXPECT_EQ(python.output, "30 30\n");
}

TEST(FlightRecorderSQLiteStore, DownsamplingAgreesWithAReferenceReading)
{
    // The documented examples first.
    const auto ten = framesWithCPU({ 1, 9, 2, 3, 4, 8, 5, 6, 7, 0 });
    // Here r is 10 / 3, giving positions 0-2, 3-5 and 6-9. Their peaks are 9, 8 and 7, at
    // positions 1, 5 and 8.
    EXPECT_EQ(times(FlightRecorderSQLiteStore::downsampleKeepingPeaks(ten, 3)), (std::vector<std::int64_t> { 1, 5, 8 }));
    const auto tie = framesWithCPU({ 40, 55, 55, 10 });
    // Both 55s share the single bucket, and the earlier one wins.
    EXPECT_EQ(times(FlightRecorderSQLiteStore::downsampleKeepingPeaks(tie, 1)), (std::vector<std::int64_t> { 1 }));
    const auto many = framesWithCPU(std::vector<float>(161, 5));
    // Just over the limit, r is 1.00625, so bucket i still starts at position i and none of the
    // 160 comes out empty.
    EXPECT_EQ(FlightRecorderSQLiteStore::downsampleKeepingPeaks(many, 160).size(), 160u);
    const std::vector<FlightFrame> exact(many.begin(), many.begin() + 160);
    EXPECT_EQ(FlightRecorderSQLiteStore::downsampleKeepingPeaks(exact, 160), exact);
    // A limit of zero or less means no thinning.
    EXPECT_EQ(FlightRecorderSQLiteStore::downsampleKeepingPeaks(many, 0), many);
    EXPECT_EQ(FlightRecorderSQLiteStore::downsampleKeepingPeaks(many, -4), many);

    // Then random lists with ties and NaNs against the reference.
    std::mt19937 random(12345);
    std::vector<ThinningCase> cases;
    for (int round = 0; round < 12; ++round) {
        const std::size_t count = 1 + random() % 900;
        std::vector<float> cpu;
        for (std::size_t i = 0; i < count; ++i) {
            const unsigned roll = random() % 10;
            // About one value in ten is NaN. Even rounds draw from just five values, which forces
            // many ties, and odd rounds from a thousand. Quarters are exact in a float, so no
            // rounding blurs the ties.
            cpu.push_back(roll == 0 ? nan32 : static_cast<float>(random() % (round % 2 == 0 ? 5 : 1000)) / 4);
        }
        if (round == 3) {
            cpu[0] = nan32; // a NaN first in its bucket is never replaced
        }
        // The last two limits lie on either side of the length, where thinning stops applying. For
        // a list of one frame, count - 1 is 0 and asks for everything.
        for (int maxPoints : { 1, 2, 3, 7, 160, 320, static_cast<int>(count) - 1, static_cast<int>(count) + 5 }) {
            cases.push_back({ cpu, maxPoints });
        }
    }
    const auto expected = referenceDownsample(cases);
    // Stops before indexing if the script failed or gave too few lines.
    ASSERT_EQ(expected.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(times(FlightRecorderSQLiteStore::downsampleKeepingPeaks(framesWithCPU(cases[i].cpu), cases[i].maxPoints)),
            expected[i])
            << cases[i].cpu.size() << " frames to " << cases[i].maxPoints;
    }
}

TEST(FlightRecorderSQLiteStore, RowsAreKeyedByHostAndMillisecond)
{
    test::TemporaryFolder folder;
    FlightRecorderSQLiteStore store(folder.path() / "f.sqlite");
    auto nanFrame = test::sampleFlightFrame(2000, "local", 1);
    // JSON has no NaN, so this frame cannot be stored, and it must not take the rest of its batch
    // down with it.
    nanFrame.gpuUtilPct = nan32;
    store.insertBatch({ test::sampleFlightFrame(1000, "local", 10), nanFrame, test::sampleFlightFrame(3000, "local", 30),
        test::sampleFlightFrame(1000, "remote", 11) });
    // A second frame of the same host and millisecond replaces the first.
    store.insertBatch({ test::sampleFlightFrame(3000, "local", 33), test::sampleFlightFrame(4000, "local", 40) });
    // An empty batch has to be accepted and change nothing.
    store.insertBatch({});

    // A limit of 0 returns the rows unthinned.
    const auto local = store.query("local", 0, 0);
    EXPECT_EQ(times(local), (std::vector<std::int64_t> { 1000, 3000, 4000 })) << "the NaN frame alone is left out";
    EXPECT_EQ(local[1].cpuTotal, 33);
    EXPECT_EQ(local[0], test::sampleFlightFrame(1000, "local", 10));
    EXPECT_EQ(times(store.query("remote", 0, 160)), (std::vector<std::int64_t> { 1000 }));
    EXPECT_TRUE(store.query("elsewhere", 0, 160).empty());
    // The start time is inclusive: 3000 itself is returned.
    EXPECT_EQ(times(store.query("local", 3000, 160)), (std::vector<std::int64_t> { 3000, 4000 }));
    EXPECT_EQ(times(store.query("local", 4001, 160)), (std::vector<std::int64_t> {}));
    EXPECT_EQ(store.query("local", 0, 2).size(), 2u);

    // The cut is exclusive and applies across hosts: the rows at 3000 stay, while the 1000 rows of
    // both "local" and "remote" go.
    store.pruneOlderThan(3000);
    EXPECT_EQ(times(store.query("local", 0, 0)), (std::vector<std::int64_t> { 3000, 4000 }));
    EXPECT_TRUE(store.query("remote", 0, 0).empty());
}

TEST(FlightRecorderSQLiteStore, UnreadableRowsAreSkipped)
{
    test::TemporaryFolder folder;
    const auto path = folder.path() / "f.sqlite";
    FlightRecorderSQLiteStore store(path);
    store.insertBatch({ test::sampleFlightFrame(1000), test::sampleFlightFrame(5000) });
    // Adds a payload lacking one field, an empty one and one that is not JSON. They lie between
    // two good rows, so the query has to get past them to reach 5000.
    sqliteProgram(path,
        "INSERT INTO flight_frames VALUES ('local', 2000, json_remove(("
        "SELECT payload FROM flight_frames WHERE ts_ms = 1000), '$.packageWatts'));"
        "INSERT INTO flight_frames VALUES ('local', 3000, zeroblob(0));"
        "INSERT INTO flight_frames VALUES ('local', 4000, 'not json');");
    EXPECT_EQ(times(store.query("local", 0, 160)), (std::vector<std::int64_t> { 1000, 5000 }));
}

// Damaged files are set aside (FlightRecorderDamageTest); a file that cannot be made at all only makes
// frames missing.
TEST(FlightRecorderSQLiteStore, AFileThatCannotBeMadeOnlyMakesFramesMissing)
{
    test::TemporaryFolder folder;
    const auto blocker = folder.write("blocker", "a file where a folder should be");
    // The parent of this path is a regular file, so the folder cannot be made whatever rights the
    // test runs with.
    FlightRecorderSQLiteStore store(blocker / "f.sqlite");
    EXPECT_FALSE(store.isOpen());
    store.insertBatch({ test::sampleFlightFrame(100'000) });
    store.pruneOlderThan(50);
    // On a store that did not open, building must do nothing, and the index must not be asked for
    // again.
    store.buildWindowIndex();
    EXPECT_FALSE(store.isWindowIndexReady());
    EXPECT_FALSE(store.wantsWindowIndex());
    EXPECT_TRUE(store.query("local", 0, 160).empty());
    EXPECT_EQ(store.waitingFrameCount(), 0u) << "frames wait only for a lock";
    EXPECT_EQ(test::runProgram({ "cat", blocker.string() }).output, "a file where a folder should be");
}

TEST(FlightRecorderSQLiteStore, DefaultLocationIsTheDataFolder)
{
    test::TemporaryFolder folder;
    // Must be set before the store below is constructed, because the default location is worked
    // out from the environment.
    const test::ScopedEnvironmentVariable dataHome("XDG_DATA_HOME", folder.path().string());
    FlightRecorderSQLiteStore store;
    EXPECT_EQ(store.databaseURL(), folder.path() / "Orvantis" / "flight_recorder.sqlite");
    EXPECT_TRUE(store.isOpen());
    store.insertBatch({ test::sampleFlightFrame(1) });
    EXPECT_TRUE(std::filesystem::exists(store.databaseURL()));
}

// Writers killed at random moments: the file stays sound and holds whole batches only.
TEST(FlightRecorderSQLiteStore, KilledWriterLeavesWholeBatchesOnly)
{
    test::TemporaryFolder folder;
    const auto path = folder.path() / "f.sqlite";
    std::mt19937 random(777);
    // All rounds write to the same file, so each new writer opens what the killed one left behind,
    // including its unfinished log.
    for (int round = 0; round < 25; ++round) {
        // The writer says when its first batch is in, so a slow start on a loaded machine still leaves
        // the kill landing amid writes.
        int started[2];
        ASSERT_EQ(pipe(started), 0);
        const pid_t writer = fork();
        ASSERT_GE(writer, 0);
        // The child loops until it is killed and so never returns into the test framework; its
        // store is never closed in an orderly way.
        if (writer == 0) {
            close(started[0]);
            FlightRecorderSQLiteStore store(path);
            // Each round starts 100,000 batch numbers after the last, which keeps one writer's
            // rows from replacing another's.
            for (std::int64_t batch = round * 100'000LL;; ++batch) {
                std::vector<FlightFrame> frames;
                for (int i = 0; i < 15; ++i) {
                    // Dividing the timestamp by 100 gives back the batch number: batch 200,003,
                    // frame 4 is stored at 20,000,304. The whole-batch check below groups by this.
                    frames.push_back(test::sampleFlightFrame(batch * 100 + i));
                }
                store.insertBatch(frames);
                // Signals once; the -1 set below marks the pipe as done, and later batches skip
                // this.
                if (started[1] >= 0) {
                    (void)!write(started[1], "1", 1);
                    close(started[1]);
                    started[1] = -1;
                }
            }
        }
        // If the parent kept its own copy of the write end open, a writer that died early could
        // not end the wait through the pipe closing.
        close(started[1]);
        pollfd first { started[0], POLLIN, 0 };
        // Waits up to 30 s; a timeout returns 0 and leaves this false.
        const bool wroteOnce = poll(&first, 1, 30'000) == 1;
        close(started[0]);
        // A delay of 0 to 79 ms moves the kill to a different point of the write cycle each round.
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 80));
        kill(writer, SIGKILL);
        int status = 0;
        // Reaps the writer before the next one starts, so two never write at once. It also comes
        // before the assertions, so a failed round leaves no child behind.
        waitpid(writer, &status, 0);
        ASSERT_TRUE(wroteOnce) << "writer " << round << " got no batch in";
        ASSERT_TRUE(WIFSIGNALED(status));
    }
    EXPECT_EQ(sqliteProgram(path, "PRAGMA integrity_check;"), "ok\n");
    // Counts the batches that do not have exactly 15 rows. One torn by a kill would appear here.
    EXPECT_EQ(sqliteProgram(path, "SELECT count(*) FROM (SELECT ts_ms / 100 FROM flight_frames GROUP BY 1 HAVING count(*) != 15);"),
        "0\n");
    const auto rows = sqliteProgram(path, "SELECT count(*) FROM flight_frames;");
    EXPECT_GE(std::stoll(rows), 25 * 15) << "every writer got batches in";
    FlightRecorderSQLiteStore reopened(path);
    EXPECT_FALSE(reopened.query("local", 0, 160).empty());
}

// The index answers exactly what decoding every row answers, through rows of an earlier run, an
// unreadable row, replacements within one millisecond, prunes and another connection's writes.
TEST(FlightRecorderSQLiteStore, IndexedQueryEqualsDecodingEveryRow)
{
    test::TemporaryFolder folder;
    const auto path = folder.path() / "f.sqlite";
    {
        // Closed at the end of this scope, so the store under test starts with rows that it did
        // not write itself.
        FlightRecorderSQLiteStore earlier(path);
        std::vector<FlightFrame> frames;
        for (int i = 0; i < 1200; ++i) {
            // 7919 leaves a remainder of 2 when divided by 13, so the values run 0, 2, 4 up to 12,
            // then 1, 3 and so on, repeating every 13 frames. Buckets thus hold peaks in varying
            // places and equal peaks too.
            frames.push_back(test::leanFlightFrame(i * 1000LL, "local", static_cast<float>((i * 7919) % 13)));
            if (i % 5 == 0) {
                frames.push_back(test::leanFlightFrame(i * 1000LL, "remote", static_cast<float>(i % 17)));
            }
        }
        earlier.insertBatch(frames);
    }
    // Two rows that cannot be decoded, one lacking most fields and one empty. They sit right at
    // the start time 600,001 used in the comparison.
    sqliteProgram(path,
        "INSERT INTO flight_frames VALUES ('local', 600001, '{\"timestampMs\":600001}');"
        "INSERT INTO flight_frames VALUES ('local', 600002, zeroblob(0));");

    FlightRecorderSQLiteStore store(path);
    // Rows found on opening are not indexed by themselves; the store asks for the index and the
    // caller has to build it.
    EXPECT_TRUE(store.wantsWindowIndex());
    store.buildWindowIndex();
    ASSERT_TRUE(store.isWindowIndexReady());

    const auto compare = [&](const char* stage) {
        for (const char* host : { "local", "remote", "nobody" }) {
            // The start times cover the whole table, a window opening on the unreadable rows, one
            // with just the last ten local frames, and one past the end.
            for (std::int64_t since : std::initializer_list<std::int64_t> { std::numeric_limits<std::int64_t>::min(), 600'001,
                     1'190'000, 9'000'000 }) {
                // From 600,001 on, "local" at first has exactly 599 readable frames, those at
                // 601,000 to 1,199,000. An index that counted the two unreadable rows as well
                // would see 601 and thin a window that the full decoding returns whole.
                for (int maxPoints : { 1, 160, 599, 0 }) {
                    EXPECT_EQ(store.query(host, since, maxPoints), store.queryDecodingEveryRow(host, since, maxPoints))
                        << stage << ": " << host << " since " << since << " max " << maxPoints;
                }
            }
        }
    };
    compare("built");
    // Querying across the unreadable rows must not cost the store its index.
    EXPECT_TRUE(store.isWindowIndexReady());

    // Replacements, one of them twice within the batch, a peak, and a new host.
    store.insertBatch({ test::leanFlightFrame(400'000, "local", 99), test::leanFlightFrame(401'000, "local", 0),
        test::leanFlightFrame(401'000, "local", 50), test::leanFlightFrame(1'200'000, "local", 12),
        test::leanFlightFrame(5, "new-host", 1) });
    // Nothing was rebuilt in between, so the index has to follow the store's own writes. For
    // 401,000, given twice in the batch, the later value of 50 counts.
    compare("after replacing");
    // Takes away the oldest 300 local rows, so bucket limits move and peaks may change.
    store.pruneOlderThan(300'000);
    compare("after pruning");
    EXPECT_TRUE(store.isWindowIndexReady());

    // A write through another connection makes the index stale; answers stay right and a rebuild restores it.
    sqliteProgram(path, "UPDATE flight_frames SET payload = json_set(payload, '$.cpuTotal', 1000.0) WHERE ts_ms = 800000;");
    // The rows at 800,000, one local and one remote, now hold the highest value of their host. An
    // answer built from remembered peaks could miss them.
    compare("after another connection wrote");
    EXPECT_FALSE(store.isWindowIndexReady());
    EXPECT_TRUE(store.wantsWindowIndex());
    store.buildWindowIndex();
    EXPECT_TRUE(store.isWindowIndexReady());
    compare("rebuilt");
}

TEST(FlightRecorderSQLiteStore, PruneOfManyRowsSharingMillisecondsFinishes)
{
    test::TemporaryFolder folder;
    FlightRecorderSQLiteStore store(folder.path() / "f.sqlite");
    std::vector<FlightFrame> frames;
    // 1,200 hosts share each of the two milliseconds, so a prune done in steps cannot tell its
    // rows apart by time alone.
    for (int host = 0; host < 1200; ++host) {
        frames.push_back(test::leanFlightFrame(10, fmt::format("host-{}", host)));
        frames.push_back(test::leanFlightFrame(20, fmt::format("host-{}", host)));
    }
    // These run from 100 to 3099; the prune at 3000 leaves the last 100 of them.
    for (int i = 0; i < 3000; ++i) {
        frames.push_back(test::leanFlightFrame(100 + i));
    }
    store.insertBatch(frames);
    store.buildWindowIndex();
    store.pruneOlderThan(3000);
    EXPECT_TRUE(store.query("host-7", 0, 0).empty());
    EXPECT_EQ(store.query("local", 0, 0).size(), 100u);
    // Thinning to 10 points checks that the index dropped the pruned rows as well.
    EXPECT_EQ(store.query("local", 0, 10), store.queryDecodingEveryRow("local", 0, 10));
}

// A prune in many steps must let the write-ahead log be recycled, or the log grows by every page deleted.
TEST(FlightRecorderSQLiteStore, PruneKeepsTheWriteAheadLogSmall)
{
    test::TemporaryFolder folder;
    const auto path = folder.path() / "f.sqlite";
    const auto log = path.string() + "-wal";
    // Stays open throughout, because closing the last connection normally removes the log file
    // whose size is measured here.
    FlightRecorderSQLiteStore store(path);
    // Sixty batches of 500 give timestamps 0 to 29,999, so the prune at 30,000 deletes every row.
    for (int batch = 0; batch < 60; ++batch) {
        std::vector<FlightFrame> frames;
        for (int i = 0; i < 500; ++i) {
            frames.push_back(test::leanFlightFrame(batch * 500 + i));
        }
        store.insertBatch(frames);
    }
    // Guards the premise: with more than 12 MiB of data, a prune that kept its changed pages in
    // the log would go well past the 6 MiB limit below.
    ASSERT_GT(std::filesystem::file_size(path), 12u << 20);
    // A checkpoint lets the log be reused but need not shorten the file, so the size reached by
    // the inserts has to be allowed for.
    const auto logBefore = std::filesystem::file_size(log);
    store.pruneOlderThan(30'000);
    EXPECT_TRUE(store.query("local", 0, 0).empty());
    // The bound is the larger of 6 MiB and the earlier size, so it is growth caused by the prune
    // that fails the test.
    EXPECT_LE(std::filesystem::file_size(log), std::max<std::uintmax_t>(logBefore, 6u << 20));
}
