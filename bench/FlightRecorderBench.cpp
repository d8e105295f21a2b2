// The flight recorder against a day of frames: window queries, record() under load, batch writes, prunes.
#include "core/Models/FlightFramePayload.hpp"
#include "core/Services/FlightRecorderSQLiteStore.hpp"
#include "core/Services/FlightRecorderStore.hpp"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>
#include <unistd.h>

using namespace orvantis;

namespace {

using Clock = std::chrono::steady_clock;

// One frame a second for 24 hours.
constexpr std::int64_t dayFrames = 86'400;
constexpr std::int64_t remoteFrames = 43'200; // remote hosts sampled every 2 s
// Thirty minutes at one frame a second.
constexpr int ringFrames = 1800;
// Read once at startup, so the day file, the ring and the query bounds all share one reference
// time however long the benchmarks run.
const std::int64_t nowMs
    = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();

// Short, long and non-ASCII names together, so the encoded frames vary in size. Names are drawn
// with repetition, so one list can hold the same name twice.
const char* processNames[] = { "firefox-esr", "Web Content", "gnome-shell", "Xorg", "pipewire",
    "code --type=renderer --enable-crash-reporter", "systemd-journald", "Isolated Web Co", "tracker-miner-fs-3",
    "Menedżer plików — przeglądanie", "postgres: checkpointer", "clangd.main", "chromium --type=gpu-process",
    "evolution-data-server-calendar-factory", "kworker/u16:3-events_unbound", "dockerd", "rust-analyzer" };

// Builds one frame from the timestamp and the caller's generator. A fixed seed therefore repeats
// the same data from run to run of one build, and the generator has to be carried from frame to
// frame for the values to vary.
FlightFrame realisticFrame(std::int64_t timestampMs, const std::string& host, std::mt19937& random)
{
    // One sine wave per hour. A quarter of an hour in, the phase is about 1.571 and the sine about
    // 1, so the load is 25 + 15 = 40 plus up to 12 of noise.
    const double phase = static_cast<double>(timestampMs % 3'600'000) / 3'600'000.0 * 6.283;
    std::uniform_real_distribution<float> noise(0, 12);
    float cpu = static_cast<float>(25 + 15 * std::sin(phase)) + noise(random);
    // About one frame in 97 jumps to between 70 and 100, well above the usual ceiling of 52.
    if (random() % 97 == 0) {
        cpu = 70 + noise(random) * 2.5f; // spikes the peak-keeping must find
    }
    // Five samples whose values fall with rank: a scale of 12.5 gives bases of 62.5, 50, 37.5, 25
    // and 12.5, each with up to 12 of noise added, so neighbours can end up out of order.
    auto list = [&](double scale) {
        std::vector<FlightProcessSample> samples;
        for (int rank = 0; rank < 5; ++rank) {
            const char* name = processNames[random() % std::size(processNames)];
            samples.emplace_back(static_cast<std::int32_t>(1000 + random() % 60000), name,
                scale * (5 - rank) + noise(random));
        }
        return samples;
    };
    return FlightFrame(timestampMs, host, cpu, cpu * 1.1f, cpu * 0.9f, cpu * 0.4f, 11'000 + noise(random) * 100,
        35 + noise(random), 1024 + noise(random), noise(random) * 3, noise(random), noise(random) / 2, noise(random) / 4,
        noise(random) / 8, 48 + noise(random), 9 + noise(random), list(12.5), list(900.25), list(3.5));
}

std::filesystem::path benchFolder()
{
    // Never destroyed, so the exit handler that removes it can still read it.
    static const auto* folder = [] {
        // mkdtemp writes the final name over the X characters, so the pattern must be a writable
        // string of its own.
        std::string pattern = (std::filesystem::temp_directory_path() / "orvantis-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        auto* made = new std::filesystem::path(pattern);
        std::atexit([] { std::filesystem::remove_all(benchFolder()); });
        return made;
    }();
    return *folder;
}

// Writes frames oldest first, from endMs - count * stepMs to endMs - stepMs. The end itself is
// left out, so a following series can start exactly there without a duplicate timestamp.
void fill(FlightRecorderSQLiteStore& store, const std::string& host, std::int64_t count, std::int64_t stepMs,
    std::int64_t endMs, std::mt19937& random)
{
    std::vector<FlightFrame> batch;
    for (std::int64_t i = count; i > 0; --i) {
        batch.push_back(realisticFrame(endMs - i * stepMs, host, random));
        if (batch.size() == 2000) {
            store.insertBatch(batch);
            batch.clear();
        }
    }
    // The remainder: 84,600 local frames make 42 full batches and leave 600 for this call. It is
    // an empty batch when the count divides evenly by 2000.
    store.insertBatch(batch);
}

// A day of the local host (up to the ring's first frame) and two remote hosts; made once.
const std::filesystem::path& dayDatabase()
{
    // Built on first use and shared by later callers. The store is destroyed when the lambda
    // returns, before anyone can copy the file.
    static const std::filesystem::path path = [] {
        const auto file = benchFolder() / "day.sqlite";
        std::mt19937 random(42);
        FlightRecorderSQLiteStore store(file);
        // 84,600 frames, the last at nowMs - 1,801,000. The ring's first frame is one second
        // later, so the two join without a gap or an overlap.
        fill(store, "local", dayFrames - ringFrames, 1000, nowMs - ringFrames * 1000, random);
        fill(store, "7C1F0A2E-3B4D-4E5F-8A9B-0C1D2E3F4A5B", remoteFrames, 2000, nowMs, random);
        fill(store, "0B8E6D4C-2A19-4F37-9E5D-6C7B8A9F0E1D", remoteFrames, 2000, nowMs, random);
        return file;
    }();
    return path;
}

// Gives a benchmark its own file, so that its inserts and deletes leave the shared day untouched
// for the others. The name must differ between benchmarks that should not replace each other's
// copy.
std::filesystem::path copyOfDay(const std::string& name)
{
    const auto target = benchFolder() / name;
    // copy_file fails on an existing target, and a benchmark function can run more than once in a
    // process.
    std::filesystem::remove(target);
    std::filesystem::copy_file(dayDatabase(), target);
    // The copy's dirty pages would otherwise be written back during the measurement.
    ::sync();
    return target;
}

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Nearest rank: the smallest measured value that at least this fraction of the values do not
// exceed. For 50 values and 0.95, 47.5 rounds up to 48, giving index 47; a fraction of 1.0 gives
// the maximum. The values must not be empty. They are taken by copy because sorting reorders them.
double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(values.size()))) - 1;
    return values[std::min(index, values.size() - 1)];
}

// Fills the ring with the last 30 minutes, as a recorder that ran for a while would hold.
void fillRing(FlightRecorderStore& recorder, std::mt19937& random)
{
    // Runs from nowMs - 1,800,000 to nowMs - 1000, in time order.
    for (std::int64_t i = ringFrames; i > 0; --i) {
        recorder.record(realisticFrame(nowMs - i * 1000, "local", random));
    }
    recorder.waitForPersistence();
}

// Measures one window twice over: a first query on a freshly opened recorder, then 50 queries on a
// warmed one. The figures that matter are the counters, taken with its own clock; the time the
// library reports covers only opening the recorder, the cold query and closing it.
void windowLatency(benchmark::State& state, FlightTimeWindow window)
{
    for (auto _ : state) {
        state.PauseTiming();
        const auto path = copyOfDay(std::string("window-") + std::string(rawValue(window)) + ".sqlite");
        std::mt19937 random(7);
        state.ResumeTiming();
        // Cold: a recorder just opened on a day's file, its index not built yet.
        FlightRecorderStore recorder(ringFrames, path, true);
        const auto coldStart = Clock::now();
        benchmark::DoNotOptimize(recorder.frames("local", window, 160, nowMs));
        const double coldMs = millisecondsSince(coldStart);
        state.PauseTiming();
        fillRing(recorder, random); // also waits until the index is built
        std::vector<double> steady;
        std::int64_t frameMs = nowMs;
        for (int call = 0; call < 50; ++call) {
            // A new frame precedes each query and the query's end moves with it, so every call has
            // to take in fresh data instead of repeating the previous question.
            frameMs += 1000;
            recorder.record(realisticFrame(frameMs, "local", random));
            const auto start = Clock::now();
            benchmark::DoNotOptimize(recorder.frames("local", window, 160, frameMs));
            steady.push_back(millisecondsSince(start));
        }
        state.counters["cold_ms"] = coldMs;
        state.counters["steady_p50_ms"] = percentile(steady, 0.50);
        state.counters["steady_p95_ms"] = percentile(steady, 0.95);
        state.counters["steady_max_ms"] = percentile(steady, 1.0);
        // The library needs timing running again before the next pass. The recorder is destroyed
        // after this line, so its closing is part of the reported time.
        state.ResumeTiming();
    }
}

void BM_Frames24h(benchmark::State& state) { windowLatency(state, FlightTimeWindow::twentyFourHours); }
void BM_Frames1h(benchmark::State& state) { windowLatency(state, FlightTimeWindow::oneHour); }
void BM_Frames15m(benchmark::State& state) { windowLatency(state, FlightTimeWindow::fifteenMinutes); }
// A single pass is a whole scenario, and its counters are assigned, not summed, so further passes
// would only overwrite them.
BENCHMARK(BM_Frames24h)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frames1h)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frames15m)->Iterations(1)->Unit(benchmark::kMillisecond);

// The literal reading of a day: every row decoded under the lock.
void BM_Day24hDecodingEveryRow(benchmark::State& state)
{
    // Opens the shared day file itself, not a copy, which is fine only while this benchmark does
    // nothing but query.
    FlightRecorderSQLiteStore store(dayDatabase());
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.queryDecodingEveryRow("local", nowMs - 86'400'000, 320));
    }
}
BENCHMARK(BM_Day24hDecodingEveryRow)->Iterations(3)->Unit(benchmark::kMillisecond);

// One 15-frame batch into a day's file: one transaction on the persistence worker.
void BM_InsertBatchOf15(benchmark::State& state)
{
    // The library may call this function several times while it settles on an iteration count;
    // each call starts from a fresh copy. Within a call the file keeps growing by 15 rows per
    // iteration.
    FlightRecorderSQLiteStore store(copyOfDay("batch.sqlite"));
    std::mt19937 random(3);
    std::int64_t frameMs = nowMs;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<FlightFrame> batch;
        for (int i = 0; i < 15; ++i) {
            // The timestamp carries on across batches, so no frame reuses the time of an earlier
            // one.
            batch.push_back(realisticFrame(frameMs += 1000, "local", random));
        }
        state.ResumeTiming();
        store.insertBatch(batch);
    }
}
BENCHMARK(BM_InsertBatchOf15)->Unit(benchmark::kMillisecond);

// record() on the calling thread while batches, 24-hour queries and prunes run.
void BM_RecordUnderLoad(benchmark::State& state)
{
    const auto path = copyOfDay("record.sqlite");
    // Simulated time, shared by the recording loop, the reader thread and the recorder's clock
    // callback, hence atomic. It is declared outside the loop because the callback holds a
    // reference to it and must not outlive it.
    std::atomic<std::int64_t> clockMs = nowMs;
    for (auto _ : state) {
        FlightRecorderStore recorder(ringFrames, path, true,
            [&] { return Instant(std::chrono::milliseconds(clockMs.load())); });
        // Lets the work of opening the file finish first, so it does not count against the
        // recorded frames.
        recorder.waitForPersistence();
        std::atomic<bool> running = true;
        std::atomic<int> queries = 0;
        std::thread reader([&] {
            while (running) {
                benchmark::DoNotOptimize(recorder.frames("local", FlightTimeWindow::twentyFourHours, 160, clockMs));
                ++queries;
            }
        });
        std::mt19937 random(5);
        std::vector<double> costs;
        // Three quarters of an hour of frames, paced at one per millisecond so the 180 batches, the
        // three prunes of 15 minutes of rows and the queries overlap the recording.
        for (int i = 0; i < 2700; ++i) {
            // Moves the clock before the frame is made, so the frame carries the recorder's
            // current time. The 2700 steps of 1000 ms make 45 simulated minutes in under three
            // seconds of pacing.
            clockMs += 1000;
            auto frame = realisticFrame(clockMs, "local", random);
            // Starts after the frame is built, leaving the cost of generating it out.
            const auto start = Clock::now();
            recorder.record(frame);
            // Milliseconds to microseconds: 0.012 ms is stored as 12.
            costs.push_back(millisecondsSince(start) * 1000);
            // Counted from the start of the call, so a record of 0.3 ms sleeps for the other 0.7,
            // and one longer than a millisecond does not sleep at all.
            std::this_thread::sleep_until(start + std::chrono::milliseconds(1));
        }
        running = false;
        // The reader uses the recorder and the locals by reference, so it has to end before they
        // go out of scope.
        reader.join();
        state.counters["record_p50_us"] = percentile(costs, 0.50);
        state.counters["record_p99_us"] = percentile(costs, 0.99);
        state.counters["record_max_us"] = percentile(costs, 1.0);
        state.counters["queries_meanwhile"] = queries.load();
    }
}
BENCHMARK(BM_RecordUnderLoad)->Iterations(1)->Unit(benchmark::kMillisecond);

// Pruning a whole day while a query asks again and again: the longest a query waits for the lock.
void BM_PruneDayWhileQuerying(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        FlightRecorderSQLiteStore store(copyOfDay("prune.sqlite"));
        state.ResumeTiming();
        std::atomic<bool> pruning = true;
        std::vector<double> waits;
        std::thread asker([&] {
            while (pruning) {
                const auto start = Clock::now();
                // No row is as new as this start, so the query has next to nothing to read and its
                // duration is mainly the wait for the lock.
                benchmark::DoNotOptimize(store.query("local", nowMs + 1, 160));
                waits.push_back(millisecondsSince(start));
            }
        });
        const auto start = Clock::now();
        // The bound lies past the newest row of every host, so the whole day goes, not just the
        // local frames.
        store.pruneOlderThan(nowMs + 1);
        const double pruneMs = millisecondsSince(start);
        pruning = false;
        // Only the asking thread touches the waits until here; the join makes them readable.
        asker.join();
        state.counters["prune_total_ms"] = pruneMs;
        // The prune may finish before the other thread asks even once, and percentile needs at
        // least one value.
        state.counters["longest_query_wait_ms"] = waits.empty() ? 0 : percentile(waits, 1.0);
    }
}
BENCHMARK(BM_PruneDayWhileQuerying)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same day deleted by one statement: how long a single delete would hold the lock.
void BM_PruneDayOneStatement(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const auto path = copyOfDay("prune-one.sqlite");
        sqlite3* db = nullptr;
        // Without the create flag, a missing copy is an error and not a new, empty database.
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
        // The same bound as the store's prune above, so both delete the same rows and the times
        // compare directly.
        const std::string sql = "DELETE FROM flight_frames WHERE ts_ms < " + std::to_string(nowMs + 1) + ";";
        state.ResumeTiming();
        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        // Closing the connection stays outside the measurement; only the delete counts.
        state.PauseTiming();
        sqlite3_close_v2(db);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PruneDayOneStatement)->Iterations(1)->Unit(benchmark::kMillisecond);

// The file after a day of one host recorded at one frame a second, written in 15-frame batches.
void BM_DatabaseSizeAfterADay(benchmark::State& state)
{
    for (auto _ : state) {
        const auto path = benchFolder() / "size.sqlite";
        std::filesystem::remove(path);
        std::mt19937 random(11);
        std::uintmax_t payloadBytes = 0;
        {
            // The inner block destroys the store before the file's size is read.
            FlightRecorderSQLiteStore store(path);
            std::vector<FlightFrame> batch;
            for (std::int64_t i = dayFrames; i > 0; --i) {
                batch.push_back(realisticFrame(nowMs - i * 1000, "local", random));
                // Encodes each frame a second time just to learn its size; a frame that fails to
                // encode adds 0 to the mean.
                payloadBytes += encodeFlightFramePayload(batch.back()).value_or("").size();
                // 86,400 frames make exactly 5,760 batches of 15, so nothing is left to insert
                // after the loop. A day or batch size that does not divide evenly would need a
                // final insert.
                if (batch.size() == 15) {
                    store.insertBatch(batch);
                    batch.clear();
                }
            }
        }
        state.counters["file_MiB"] = static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);
        state.counters["mean_payload_bytes"] = static_cast<double>(payloadBytes) / dayFrames;
    }
}
BENCHMARK(BM_DatabaseSizeAfterADay)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_EncodePayload(benchmark::State& state)
{
    std::mt19937 random(1);
    // Made once, so the loop times the encoding alone and not the random frame.
    const auto frame = realisticFrame(nowMs, "local", random);
    for (auto _ : state) {
        benchmark::DoNotOptimize(encodeFlightFramePayload(frame));
    }
}
BENCHMARK(BM_EncodePayload);

void BM_DecodePayload(benchmark::State& state)
{
    std::mt19937 random(1);
    // Throws if the encoding gave nothing, so the loop below cannot end up timing the decoding of
    // a missing payload.
    const auto payload = encodeFlightFramePayload(realisticFrame(nowMs, "local", random)).value();
    for (auto _ : state) {
        benchmark::DoNotOptimize(decodeFlightFramePayload(payload));
    }
}
BENCHMARK(BM_DecodePayload);

}
