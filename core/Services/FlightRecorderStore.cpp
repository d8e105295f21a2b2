/*
 * Each recorded frame goes into its host's in-memory ring and, with a database, into a pending
 * batch that a background worker writes. Long windows ask the database first and add the newer
 * ring frames; short ones use the ring and turn to the database when it holds too few. lock_
 * guards the rings, the pending batch and the two dates, and is released before disk work is
 * queued or done.
 */
#include "core/Services/FlightRecorderStore.hpp"

#include <chrono>
#include <limits>

namespace orvantis {

namespace {

constexpr std::size_t ringFramesEnoughForShortWindows = 5;

// Expects an amount of zero or more, since the limit is computed as min + amount. A value 5 above
// the minimum less 10 gives the minimum instead of overflowing.
std::int64_t saturatingSubtract(std::int64_t value, std::int64_t amount)
{
    return value < std::numeric_limits<std::int64_t>::min() + amount ? std::numeric_limits<std::int64_t>::min()
                                                                      : value - amount;
}

double secondsBetween(Instant earlier, Instant later)
{
    return std::chrono::duration<double>(later - earlier).count();
}

bool isServedFromDatabase(FlightTimeWindow window)
{
    return window == FlightTimeWindow::oneHour || window == FlightTimeWindow::twentyFourHours;
}

}

// Both dates start at construction, so the first prune from record() is due 900 s later. They read
// clock_ because the parameter has been moved from by then.
FlightRecorderStore::FlightRecorderStore(int ringCapacity, std::optional<std::filesystem::path> databaseURL,
    bool enablePersistence, Clock clock)
    : ringCapacity_(ringCapacity < 1 ? 1 : ringCapacity)
    , clock_(std::move(clock))
    , lastFlushDate_(clock_())
    , lastPruneDate_(lastFlushDate_)
{
    if (!enablePersistence) {
        return;
    }
    sqliteStore_ = std::make_shared<FlightRecorderSQLiteStore>(std::move(databaseURL));
    // The thread name keeps the label's last part; the system allows 15 bytes.
    persistenceQueue_ = std::make_unique<SerialWorker>("flightrecorder");
    scheduleWindowIndexIfWanted();
}

FlightRecorderStore::~FlightRecorderStore()
{
    if (persistenceQueue_ == nullptr) {
        return;
    }
    // Stopped first, so the drain does not sit through a whole index build. The drain comes before
    // flush() so that batches queued earlier are written before the last pending frames, and no
    // queued build still uses this object.
    indexBuildStop_.request_stop();
    persistenceQueue_->drain();
    flush();
}

std::filesystem::path FlightRecorderStore::databaseURL() const
{
    return sqliteStore_ ? sqliteStore_->databaseURL() : std::filesystem::path();
}

std::int64_t FlightRecorderStore::nowMs() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(clock_().time_since_epoch()).count();
}

FlightRecorderRingBuffer& FlightRecorderStore::ringLocked(const std::string& hostId)
{
    auto found = buffersByHost_.find(hostId);
    if (found == buffersByHost_.end()) {
        found = buffersByHost_.emplace(hostId, FlightRecorderRingBuffer(ringCapacity_)).first;
    }
    return found->second;
}

void FlightRecorderStore::record(const FlightFrame& frame)
{
    std::vector<FlightFrame> batch;
    bool pruneDue = false;
    {
        std::lock_guard guard(lock_);
        ringLocked(frame.hostId).append(frame);
        if (sqliteStore_ == nullptr) {
            return;
        }
        pendingSQLiteBatch_.push_back(frame);
        const Instant now = clock_();
        // Age is checked only when a frame arrives; there is no timer. With the last flush at 0 s
        // and a frame every 6 s, those of 6, 12 and 18 s go out together at 18 s.
        if (pendingSQLiteBatch_.size() >= batchFrames
            || secondsBetween(lastFlushDate_, now) >= flushIntervalSeconds) {
            batch.swap(pendingSQLiteBatch_);
            pendingSQLiteBatch_.reserve(batchFrames);
            lastFlushDate_ = now;
        }
        if (secondsBetween(lastPruneDate_, now) >= pruneIntervalSeconds) {
            pruneDue = true;
            lastPruneDate_ = now;
        }
    }
    if (batch.empty() && !pruneDue) {
        return;
    }
    // The cut-off comes from the frame's own time, fixed now rather than when the item runs.
    const std::int64_t cutoffMs = saturatingSubtract(frame.timestampMs, retentionMs);
    persistenceQueue_->async([store = sqliteStore_, batch = std::move(batch), pruneDue, cutoffMs] {
        store->insertBatch(batch);
        if (pruneDue) {
            store->pruneOlderThan(cutoffMs);
        }
    });
}

std::vector<FlightFrame> FlightRecorderStore::ringSnapshot(const std::string& hostId,
    std::optional<std::int64_t> sinceMs)
{
    std::vector<PackedFlightFrame> shared;
    {
        std::lock_guard guard(lock_);
        auto found = buffersByHost_.find(hostId);
        if (found != buffersByHost_.end()) {
            shared = found->second.sharedSnapshot(sinceMs);
        }
    }
    // Unpacked after the lock is released, so record() never waits for it.
    std::vector<FlightFrame> frames;
    frames.reserve(shared.size());
    for (const auto& frame : shared) {
        frames.push_back(frame.unpack());
    }
    return frames;
}

// Stored frames followed by the ring frames newer than the last of them (not written yet, or written
// after the query), thinned once more. ringFrames, when given, is the window's ring snapshot already
// taken; otherwise only the newer frames are copied out of the ring.
std::vector<FlightFrame> FlightRecorderStore::mergedWithRing(std::vector<FlightFrame> stored,
    const std::string& hostId, std::vector<FlightFrame>* ringFrames, int maxPoints)
{
    // Callers pass a non-empty list. With its last frame at 10000 ms, ring frames at 9000 and
    // 10000 count as already stored and one at 11000 is added, so no stored frame appears twice.
    const std::int64_t lastStoredMs = stored.back().timestampMs;
    if (ringFrames != nullptr) {
        for (auto& frame : *ringFrames) {
            if (frame.timestampMs > lastStoredMs) {
                stored.push_back(std::move(frame));
            }
        }
    } else if (lastStoredMs < std::numeric_limits<std::int64_t>::max()) {
        for (auto& frame : ringSnapshot(hostId, lastStoredMs + 1)) {
            stored.push_back(std::move(frame));
        }
    }
    return FlightRecorderSQLiteStore::downsampleKeepingPeaks(std::move(stored), maxPoints);
}

// The database is asked for twice the points, 600 for a limit of 300, so the last thinning after
// the merge still has peaks to choose from.
std::vector<FlightFrame> FlightRecorderStore::frames(const std::string& hostId, FlightTimeWindow window,
    int maxPoints, std::int64_t nowMs, std::stop_token stop)
{
    const std::int64_t sinceMs = saturatingSubtract(nowMs, durationMs(window));
    // Saturated, so a huge maxPoints cannot wrap into "no thinning at all".
    const int storedPoints = maxPoints > std::numeric_limits<int>::max() / 2 ? std::numeric_limits<int>::max()
                                                                             : 2 * maxPoints;
    if (sqliteStore_ != nullptr && isServedFromDatabase(window)) {
        // These windows always consult the database, so only the ring frames newer than its answer are
        // copied.
        auto stored = sqliteStore_->query(hostId, sinceMs, storedPoints, stop);
        scheduleWindowIndexIfWanted();
        // A stopped read answers empty, just like a window without rows; without this check it
        // would fall through to the ring frames below.
        if (stop.stop_requested()) {
            return {};
        }
        if (!stored.empty()) {
            return mergedWithRing(std::move(stored), hostId, nullptr, maxPoints);
        }
        return FlightRecorderSQLiteStore::downsampleKeepingPeaks(ringSnapshot(hostId, sinceMs), maxPoints);
    }
    auto ringFrames = ringSnapshot(hostId, sinceMs);
    // The ring starts empty with each run, so the database may hold frames of a short window that
    // the ring lacks. When it has none either, the few ring frames are the answer.
    if (sqliteStore_ != nullptr && ringFrames.size() < ringFramesEnoughForShortWindows) {
        auto stored = sqliteStore_->query(hostId, sinceMs, storedPoints, stop);
        scheduleWindowIndexIfWanted();
        if (!stored.empty()) {
            return mergedWithRing(std::move(stored), hostId, &ringFrames, maxPoints);
        }
    }
    return FlightRecorderSQLiteStore::downsampleKeepingPeaks(std::move(ringFrames), maxPoints);
}

void FlightRecorderStore::flush()
{
    std::vector<FlightFrame> batch;
    {
        std::lock_guard guard(lock_);
        batch.swap(pendingSQLiteBatch_);
        pendingSQLiteBatch_.reserve(batchFrames);
        // Restarts the interval, so record() does not send the next frame off alone right after
        // this flush.
        lastFlushDate_ = clock_();
    }
    // Frames kept waiting for another process's lock get one more try.
    if (sqliteStore_ == nullptr || (batch.empty() && sqliteStore_->waitingFrameCount() == 0)) {
        return;
    }
    sqliteStore_->insertBatch(batch);
    sqliteStore_->pruneOlderThan(saturatingSubtract(nowMs(), retentionMs));
}

void FlightRecorderStore::waitForPersistence()
{
    if (persistenceQueue_ != nullptr) {
        persistenceQueue_->drain();
    }
}

void FlightRecorderStore::scheduleWindowIndexIfWanted()
{
    // The exchange comes last, so the flag is set only when a build is wanted, and then lets one
    // wait in the queue at a time.
    if (sqliteStore_ == nullptr || !sqliteStore_->wantsWindowIndex() || indexBuildQueued_.exchange(true)) {
        return;
    }
    persistenceQueue_->async([this, store = sqliteStore_, stop = indexBuildStop_.get_token()] {
        // Cleared before the build runs, so that another build wanted in the meantime can be
        // queued behind this one.
        indexBuildQueued_ = false;
        store->buildWindowIndex(stop);
    });
}

}
