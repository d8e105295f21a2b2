#pragma once

#include "core/Models/FlightFrame.hpp"
#include "core/Models/Instant.hpp"
#include "core/Services/FlightRecorderRingBuffer.hpp"
#include "core/Services/FlightRecorderSQLiteStore.hpp"
#include "core/Services/SerialWorker.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orvantis {

// The flight recorder: the newest frames of every host in memory, and with persistence on, every frame
// of the last 24 hours in the database, written in batches on a background worker. Callable from any
// thread; record() never waits for the disk.
class FlightRecorderStore {
public:
    using Clock = std::function<Instant()>;

    static constexpr int defaultRingCapacity = 1800;
    static constexpr std::size_t batchFrames = 15;
    static constexpr double flushIntervalSeconds = 15;
    static constexpr double pruneIntervalSeconds = 900;
    static constexpr std::int64_t retentionMs = 86'400'000;
    static constexpr std::string_view persistenceQueueLabel = "vexmoor.orvantis.flightrecorder";

    // Without a location the database is the default file in the data folder.
    explicit FlightRecorderStore(int ringCapacity = defaultRingCapacity,
        std::optional<std::filesystem::path> databaseURL = std::nullopt, bool enablePersistence = true,
        Clock clock = [] { return std::chrono::system_clock::now(); });
    // Waits for queued disk work and writes what is still pending, so a quit loses no frame.
    ~FlightRecorderStore();
    FlightRecorderStore(const FlightRecorderStore&) = delete;
    FlightRecorderStore& operator=(const FlightRecorderStore&) = delete;

    void record(const FlightFrame& frame);
    // The host's frames of the window ending at nowMs, oldest first, at most maxPoints (CPU peaks kept).
    // May read the database on the calling thread; a stop request ends that read between rows with an
    // empty answer.
    std::vector<FlightFrame> frames(const std::string& hostId, FlightTimeWindow window, int maxPoints,
        std::int64_t nowMs, std::stop_token stop = {});
    // Writes the pending frames on the calling thread, then prunes what is older than 24 hours.
    void flush();
    // Returns once the disk work queued so far has run (for the quit path).
    void waitForPersistence();

    bool isPersistent() const { return sqliteStore_ != nullptr; }
    int ringCapacity() const { return ringCapacity_; }
    // The database file; empty without persistence.
    std::filesystem::path databaseURL() const;

private:
    FlightRecorderRingBuffer& ringLocked(const std::string& hostId);
    std::vector<FlightFrame> ringSnapshot(const std::string& hostId, std::optional<std::int64_t> sinceMs);
    std::vector<FlightFrame> mergedWithRing(std::vector<FlightFrame> stored, const std::string& hostId,
        std::vector<FlightFrame>* ringFrames, int maxPoints);
    void scheduleWindowIndexIfWanted();
    std::int64_t nowMs() const;

    const int ringCapacity_;
    const Clock clock_;
    std::mutex lock_;
    std::unordered_map<std::string, FlightRecorderRingBuffer> buffersByHost_;
    std::vector<FlightFrame> pendingSQLiteBatch_;
    Instant lastFlushDate_;
    Instant lastPruneDate_;
    std::shared_ptr<FlightRecorderSQLiteStore> sqliteStore_;
    std::stop_source indexBuildStop_;
    std::atomic<bool> indexBuildQueued_ = false;
    // Declared last so it ends first, before the database it writes to.
    std::unique_ptr<SerialWorker> persistenceQueue_;
};

}
