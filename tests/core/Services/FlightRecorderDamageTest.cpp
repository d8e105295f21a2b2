/*
 * Puts damaged, foreign or locked files at the recorder's path and checks that recording carries
 * on without losing frames. For damage, a bad file is placed first, thirty seconds of frames are
 * recorded on a hand-driven clock, and then the new database and the file set aside are inspected
 * from outside with the sqlite3 program. For locking, a Python child process takes the write lock
 * and lets go when told to through marker files. The recorder has to be destroyed, or asked to
 * wait for persistence, before the rows on disk are counted.
 */
#include "core/Services/FlightRecorderStore.hpp"

#include "tests/support/ChildProcess.hpp"
#include "tests/support/FlightFrameSamples.hpp"
#include "tests/support/HostileFiles.hpp"
#include "tests/support/ProgramOutput.hpp"
#include "tests/support/TestSupport.hpp"

#include <atomic>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

using namespace orvantis;

namespace {

constexpr std::int64_t startMs = 1'700'000'000'000;

struct ManualClock {
    // Atomic so that the recorder may read the time from another thread while the test moves it
    // on.
    std::atomic<std::int64_t> ms = startMs;

    FlightRecorderStore::Clock function()
    {
        // The returned function keeps a pointer to this clock, so the clock has to outlive the
        // recorder that uses it.
        return [this] { return Instant(std::chrono::milliseconds(ms.load())); };
    }
};

std::string bytesOf(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void sqlite(const std::filesystem::path& database, const std::string& sql)
{
    const auto result = test::runProgram({ "sqlite3", database.string(), sql });
    // A failed assertion here returns from this helper alone; the calling test goes on with the
    // failure recorded.
    ASSERT_EQ(result.exitCode, 0) << sql;
}

// Rows of the recorder's table, read by the sqlite3 program; -1 when it cannot be read.
int storedRows(const std::filesystem::path& database)
{
    const auto result = test::runProgram({ "sqlite3", database.string(), "SELECT count(*) FROM flight_frames;" });
    return result.exitCode == 0 ? std::stoi(result.output) : -1;
}

std::vector<std::filesystem::path> asideFiles(const std::filesystem::path& database)
{
    std::vector<std::filesystem::path> found;
    const std::string prefix = database.filename().string() + ".bad-";
    for (const auto& item : std::filesystem::directory_iterator(database.parent_path())) {
        const auto name = item.path().filename().string();
        // The log and shared-memory files that belong to a set-aside database carry the same
        // prefix. Skipping them makes one database count once.
        if (name.starts_with(prefix) && !name.ends_with("-wal") && !name.ends_with("-shm")) {
            found.push_back(item.path());
        }
    }
    return found;
}

// 30 s of frames at one a second through the recorder, then its quit.
void recordThirtySeconds(const std::filesystem::path& database)
{
    // Declared before the recorder so that it is destroyed after it; the recorder's destructor
    // runs at the end of this function and may still need the time.
    ManualClock clock;
    FlightRecorderStore recorder(1800, database, true, clock.function());
    for (int second = 0; second < 30; ++second) {
        clock.ms += 1000;
        recorder.record(test::leanFlightFrame(clock.ms.load()));
    }
}

void makeRecorderFile(const std::filesystem::path& path, int frames)
{
    {
        // The inner scope closes the store before the sqlite3 program opens the same file.
        FlightRecorderSQLiteStore store(path);
        std::vector<FlightFrame> batch;
        for (int i = 0; i < frames; ++i) {
            batch.push_back(test::sampleFlightFrame(i * 1000));
        }
        store.insertBatch(batch);
    }
    // Moves the rows from the write-ahead log into the main file and empties the log, so damage
    // done to the main file cannot be made good from the log.
    sqlite(path, "PRAGMA wal_checkpoint(TRUNCATE);");
}

}

// Whatever is at the recorder's path, recording goes on in a new file and the old one is kept as it was.
TEST(FlightRecorderDamage, AFileThatIsNotTheRecordersIsSetAsideAndRecordingGoesOn)
{
    struct Case {
        std::string name;
        std::function<void(const std::filesystem::path&)> damage;
    };
    // The last two cases are sound SQLite databases with the wrong schema, so a check of the file
    // format alone would accept them.
    const std::vector<Case> regularFiles {
        { "not a database", [](const auto& path) { std::ofstream(path) << std::string(8192, 'Z'); } },
        { "damaged header",
            [](const auto& path) {
                makeRecorderFile(path, 50);
                // Opening for both reading and writing keeps the rest of the file. The 16 bytes
                // written cover exactly the signature string at the start of an SQLite file, while
                // the pages after it stay intact.
                std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
                file.write("garbage in header", 16);
            } },
        { "cut short",
            [](const auto& path) {
                makeRecorderFile(path, 400);
                // The header survives but half of the pages it counts on are gone.
                std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
            } },
        { "other columns",
            [](const auto& path) { sqlite(path, "CREATE TABLE flight_frames (a TEXT, b INTEGER);"); } },
        { "a view in place of the table",
            [](const auto& path) {
                // The view has the right name and column names, so reading from it works, but
                // SQLite cannot insert into a plain view.
                sqlite(path, "CREATE TABLE t (host_id TEXT, ts_ms INTEGER, payload BLOB);"
                             "CREATE VIEW flight_frames AS SELECT * FROM t;");
            } },
    };
    for (const auto& [name, damage] : regularFiles) {
        SCOPED_TRACE(name);
        test::TemporaryFolder folder;
        const auto database = folder.path() / "flight_recorder.sqlite";
        damage(database);
        // Has to be read before recording starts, since the recorder then moves the file and makes
        // a new one at this path.
        const std::string before = bytesOf(database);

        recordThirtySeconds(database);

        // The recorder is already destroyed here, so its last frames must have been written on the
        // way out.
        EXPECT_EQ(storedRows(database), 30);
        const auto aside = asideFiles(database);
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_TRUE(bytesOf(aside[0]) == before) << "the damaged file is kept byte for byte";
    }
    for (const auto kind : test::allHostileFiles) {
        if (kind == test::HostileFile::overCap) {
            continue; // a large recorder file is normal; a large damaged one is "not a database" above
        }
        SCOPED_TRACE(std::string(test::name(kind)));
        test::TemporaryFolder folder;
        const auto database = folder.path() / "flight_recorder.sqlite";
        test::placeHostileFile(kind, database, 0);
        const auto started = std::chrono::steady_clock::now();
        recordThirtySeconds(database);
        // Opening some kinds of file can block, so the whole run has a generous time limit.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
        EXPECT_EQ(storedRows(database), 30);
        EXPECT_EQ(asideFiles(database).size(), 1u);
    }
}

// Another process holds the file's write lock: writes wait a bounded time, the frames stay in memory,
// and all of them reach the file once the lock is let go.
TEST(FlightRecorderDamage, ALockHeldElsewhereKeepsFramesWaitingUntilItIsLetGo)
{
    // Arguments are the database, the marker to create once the lock is held, and the marker to
    // wait for. Turning off the module's own transaction handling lets the explicit BEGIN and
    // COMMIT act as written, and a zero timeout makes the script fail at once if it cannot get the
    // lock.
    static const char* holder = R"(import os, sqlite3, sys, time
c = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=0)
c.execute("BEGIN EXCLUSIVE")
open(sys.argv[2], "w").close()
while not os.path.exists(sys.argv[3]):
    time.sleep(0.02)
c.execute("COMMIT")
)";
    for (const bool lockedBeforeOpening : { true, false }) {
        SCOPED_TRACE(lockedBeforeOpening ? "locked before the recorder opens" : "locked while it records");
        test::TemporaryFolder folder;
        const auto database = folder.path() / "flight_recorder.sqlite";
        const auto locked = folder.path() / "locked";
        const auto release = folder.path() / "release";
        // Lives outside the lambda so that the child is still at hand when its exit code is
        // collected further down.
        test::ChildProcess lockHolder;
        // True once the holder has the lock; a loaded machine may take seconds to start python.
        const auto holdLock = [&] {
            lockHolder = test::ChildProcess::spawn({ "python3", "-c", holder, database.string(), locked.string(), release.string() });
            // 3000 rounds of 10 ms give the child about 30 s to create its marker.
            for (int i = 0; i < 3000 && !std::filesystem::exists(locked); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            return std::filesystem::exists(locked);
        };
        if (lockedBeforeOpening) {
            ASSERT_TRUE(holdLock());
        }
        ManualClock clock;
        {
            const auto opening = std::chrono::steady_clock::now();
            // Destroyed at the end of this inner block, so the search for set-aside files below
            // also covers what happens on closing.
            FlightRecorderStore recorder(1800, database, true, clock.function());
            EXPECT_LT(std::chrono::steady_clock::now() - opening, std::chrono::milliseconds(500))
                << "opening never waits for the lock";
            if (!lockedBeforeOpening) {
                ASSERT_TRUE(holdLock());
            }
            for (int second = 0; second < 30; ++second) {
                clock.ms += 1000;
                recorder.record(test::leanFlightFrame(clock.ms.load()));
            }
            recorder.waitForPersistence();
            // Below 1 allows for both outcomes: 0 when the table can be read but is empty, and -1
            // when the lock or a missing table makes the sqlite3 program fail.
            EXPECT_LT(storedRows(database), 1) << "nothing is written while the lock is held";
            // Creating this file makes the script commit and exit. Waiting for exit code 0 ensures
            // that the lock is gone before more frames come.
            std::ofstream(release).close();
            EXPECT_EQ(lockHolder.wait(), 0);
            // Fifteen further frames give the recorder occasion to write again; the 30 held back
            // plus these make the 45 expected.
            for (int second = 30; second < 45; ++second) {
                clock.ms += 1000;
                recorder.record(test::leanFlightFrame(clock.ms.load()));
            }
            recorder.waitForPersistence();
            EXPECT_EQ(storedRows(database), 45) << "no frame was dropped while the lock was held";
        }
        EXPECT_TRUE(asideFiles(database).empty()) << "a locked file is not damaged";
    }
}
