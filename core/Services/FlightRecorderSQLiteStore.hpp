#pragma once

#include "core/Models/FlightFrame.hpp"
#include "core/Services/FlightFrameIndex.hpp"
#include "core/Services/TicketLock.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace orvantis {

// The flight recorder's file: one row per frame and host, written in batches, pruned by age.
// Never reports an error. A file that is not the recorder's database (damaged, cut short, another
// schema, not a regular file) is renamed aside, never deleted, and a new file takes its place. While
// another process holds the file's lock, each write waits a bounded time and the frames it could not
// write stay in memory for the next one. A file that cannot be opened at all only makes frames missing.
// Every operation holds the store's lock, so calls from several threads run one after the other.
class FlightRecorderSQLiteStore {
public:
    // Without a location the file is "flight_recorder.sqlite" in the data folder.
    explicit FlightRecorderSQLiteStore(std::optional<std::filesystem::path> databaseURL = std::nullopt);
    ~FlightRecorderSQLiteStore();
    FlightRecorderSQLiteStore(const FlightRecorderSQLiteStore&) = delete;
    FlightRecorderSQLiteStore& operator=(const FlightRecorderSQLiteStore&) = delete;

    // Empty when no data folder could be made.
    static std::filesystem::path defaultDatabaseURL();
    const std::filesystem::path& databaseURL() const { return databaseURL_; }
    bool isOpen() const;

    // The longest wait for another process's lock per operation.
    static constexpr int lockWaitMs = 1000;

    // One transaction; a frame that cannot be encoded is left out, the others are stored. Frames still
    // waiting for a lock held elsewhere go first; frames older than retentionMs before the newest are
    // no longer kept waiting.
    void insertBatch(const std::vector<FlightFrame>& frames);
    // Frames kept in memory because another process held the lock.
    std::size_t waitingFrameCount() const;
    // The host's frames at or after sinceMs, oldest first, thinned to maxPoints keeping CPU peaks.
    // Uses the window index when it is ready; the answer is the same as queryDecodingEveryRow's.
    // A stop request ends the read between rows with an empty answer.
    std::vector<FlightFrame> query(const std::string& hostId, std::int64_t sinceMs, int maxPoints,
        std::stop_token stop = {});
    // The same answer read by decoding every row of the window.
    std::vector<FlightFrame> queryDecodingEveryRow(const std::string& hostId, std::int64_t sinceMs, int maxPoints);
    // Deletes every host's frames before cutoffMs, a bounded number of rows per lock hold.
    void pruneOlderThan(std::int64_t cutoffMs);

    static std::vector<FlightFrame> downsampleKeepingPeaks(std::vector<FlightFrame> frames, int maxPoints);

    // Reads every row once to build the window index; takes seconds for a day of frames, so it runs
    // on a background thread and lets other calls in between its chunks. Stops early on request.
    void buildWindowIndex(std::stop_token stop = {});
    bool isWindowIndexReady() const;
    // True when the index is missing (not built yet, or the file was changed by another connection)
    // and a build could make it.
    bool wantsWindowIndex() const;

    static constexpr std::int64_t waitingRetentionMs = 86'400'000;

private:
    enum class IndexState { absent, building, ready, unavailable };
    // What the last attempt to make the file usable found.
    enum class FileState { unprepared, ready, locked, unavailable };

    void open();
    void openFile(int busyTimeoutMs);
    void closeLocked();
    // Makes the file the recorder's database; sets a file that is not one aside and starts anew once.
    bool ensureReadyLocked();
    int prepareLocked();
    void setAsideLocked();
    // After a statement failed: a damaged file is set aside and a new one prepared.
    bool recoverFromLocked(int resultCode);
    void writeWaitingLocked(std::vector<FlightFrame> frames);
    // SQLITE_OK, or the code of a damaged file or of a lock held elsewhere (the batch rolled back).
    int insertLocked(const std::vector<FlightFrame>& frames);
    std::vector<FlightFrame> decodeEveryRowLocked(const std::string& hostId, std::int64_t sinceMs,
        int maxPoints, std::stop_token stop = {});
    std::optional<std::vector<FlightFrame>> queryThroughIndexLocked(const std::string& hostId,
        std::int64_t sinceMs, int maxPoints, std::stop_token stop);
    std::optional<std::int64_t> dataVersionLocked();
    bool pruneStepLocked(std::int64_t cutoffMs);
    bool indexChunkLocked(const std::string& hostId, std::int64_t& cursor, bool& finished);
    std::optional<std::vector<std::string>> storedHostsLocked();
    void dropIndexLocked(IndexState state);

    // Frames decoded for recent indexed answers: the next answer mostly picks the same peaks.
    struct DecodedFrame {
        FlightFrame frame;
        std::uint64_t lastUsedBy = 0;
    };

    mutable TicketLock lock_;
    sqlite3* db_ = nullptr;
    FileState fileState_ = FileState::unprepared;
    std::vector<FlightFrame> waiting_;
    bool lockLogged_ = false;
    std::filesystem::path databaseURL_;
    FlightFrameIndex index_;
    IndexState indexState_ = IndexState::absent;
    std::int64_t indexDataVersion_ = 0;
    std::map<std::pair<std::string, std::int64_t>, DecodedFrame> decoded_;
    std::uint64_t indexedQueries_ = 0;
};

}
