/*
 * Stores frames as encoded payloads in one SQLite table keyed by host and time, and answers window
 * queries thinned to a number of points. Methods ending in Locked expect lock_ to be held, and
 * ensureReadyLocked runs before rows are touched, checking or replacing the file. Frames that meet
 * another process's lock wait in waiting_ and lead the next batch. buildWindowIndex fills index_
 * in chunks; a query can then choose frames by CPU total and decode just those. Inserts and prunes
 * keep index_ and decoded_ in step with the table.
 */
#include "core/Services/FlightRecorderSQLiteStore.hpp"

#include "core/Models/FlightFramePayload.hpp"
#include "core/Services/FlightRecorderFileCheck.hpp"
#include "core/Services/DataFolder.hpp"
#include "core/Services/PeakDownsampling.hpp"
#include "core/Services/ProgramLog.hpp"
#include "core/Services/SetAside.hpp"

#include <fmt/format.h>

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <string_view>
#include <sys/stat.h>
#include <utility>

namespace orvantis {

namespace {

using flight_file::isDamage;
using flight_file::isLockHeldElsewhere;
using flight_file::schemaMismatch;
using flight_file::Statement;

constexpr const char* journalModeSQL = "PRAGMA journal_mode=WAL;";
constexpr const char* syncModeSQL = "PRAGMA synchronous=NORMAL;";
constexpr const char* tableSQL = "CREATE TABLE IF NOT EXISTS flight_frames (\n"
                                 "    host_id TEXT NOT NULL,\n"
                                 "    ts_ms INTEGER NOT NULL,\n"
                                 "    payload BLOB NOT NULL,\n"
                                 "    PRIMARY KEY (host_id, ts_ms)\n"
                                 ");";
constexpr const char* timeIndexSQL = "CREATE INDEX IF NOT EXISTS idx_flight_frames_ts ON flight_frames(ts_ms);";
constexpr const char* batchStartSQL = "BEGIN IMMEDIATE TRANSACTION;";
// A frame with the host and time of a stored row replaces that row, so writing a batch again makes
// no duplicates.
constexpr const char* insertSQL = "INSERT OR REPLACE INTO flight_frames (host_id, ts_ms, payload) VALUES (?, ?, ?);";
constexpr const char* batchEndSQL = "COMMIT;";
constexpr const char* batchAbandonSQL = "ROLLBACK;";
constexpr const char* querySQL
    = "SELECT payload FROM flight_frames WHERE host_id = ? AND ts_ms >= ? ORDER BY ts_ms ASC;";
constexpr const char* pruneSQL = "DELETE FROM flight_frames WHERE ts_ms < ?;";

// Statements of the window index and of the bounded prune.
constexpr const char* dataVersionSQL = "PRAGMA data_version;";
constexpr const char* hostsSQL = "SELECT DISTINCT host_id FROM flight_frames;";
constexpr const char* indexChunkSQL = "SELECT ts_ms, payload FROM flight_frames WHERE host_id = ? AND ts_ms >= ? "
                                      "ORDER BY ts_ms ASC LIMIT ?;";
constexpr const char* fetchOneSQL = "SELECT payload FROM flight_frames WHERE host_id = ? AND ts_ms = ?;";
// Skipping pruneChunkRows rows yields the time of the next one; deleting everything before that
// time removes at most pruneChunkRows rows.
constexpr const char* pruneBoundarySQL
    = "SELECT ts_ms FROM flight_frames WHERE ts_ms < ? ORDER BY ts_ms ASC LIMIT 1 OFFSET ?;";

// Rows decoded per lock hold while the index is built (a few milliseconds each).
constexpr int indexChunkRows = 512;
// Rows deleted per lock hold while pruning, so a query never waits for a whole day's delete.
constexpr int pruneChunkRows = 256;
// Decoded frames are kept while one of the last few indexed answers used them.
constexpr std::uint64_t decodedFrameAnswers = 3;
// Builds restarted because another connection kept writing before the index gives up for now.
constexpr int indexBuildAttempts = 3;

void bindText(sqlite3_stmt* statement, int index, const std::string& text)
{
    // The length -1 ends the text at its first NUL, which boundHostId mirrors for the keys in
    // memory. SQLITE_TRANSIENT makes SQLite copy the text, so the string need not outlive the
    // call.
    sqlite3_bind_text(statement, index, text.c_str(), -1, SQLITE_TRANSIENT);
}

std::string_view columnBytes(sqlite3_stmt* statement, int column)
{
    // The blob is fetched before its length, because fetching may convert the value and change its
    // size. The view returned is good only until the statement is stepped, reset or finalized.
    const void* bytes = sqlite3_column_blob(statement, column);
    const int length = sqlite3_column_bytes(statement, column);
    if (bytes == nullptr || length <= 0) {
        return {};
    }
    return { static_cast<const char*>(bytes), static_cast<std::size_t>(length) };
}

// The host key as SQLite stores it: the text up to its first NUL.
std::string boundHostId(const std::string& hostId)
{
    return std::string(hostId.c_str());
}

}

FlightRecorderSQLiteStore::FlightRecorderSQLiteStore(std::optional<std::filesystem::path> databaseURL)
    : databaseURL_(databaseURL ? std::move(*databaseURL) : defaultDatabaseURL())
{
    std::lock_guard guard(lock_);
    open();
}

FlightRecorderSQLiteStore::~FlightRecorderSQLiteStore()
{
    std::lock_guard guard(lock_);
    if (db_ != nullptr) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

std::filesystem::path FlightRecorderSQLiteStore::defaultDatabaseURL()
{
    auto folder = orvantisDataFolder();
    return folder ? *folder / "flight_recorder.sqlite" : std::filesystem::path();
}

void FlightRecorderSQLiteStore::open()
{
    // Without a data folder db_ stays null, and reads return nothing. SQLite would take an empty
    // name as a request for a temporary database.
    if (databaseURL_.empty()) {
        return;
    }
    std::error_code ignored;
    std::filesystem::create_directories(databaseURL_.parent_path(), ignored);
    // Start-up never waits for another process's lock: the first write does.
    openFile(0);
    // A lock met here leaves the state at locked, and the next insert, query or prune tries again
    // with the longer timeout set below.
    ensureReadyLocked();
    if (db_ != nullptr) {
        sqlite3_busy_timeout(db_, lockWaitMs);
    }
}

void FlightRecorderSQLiteStore::openFile(int busyTimeoutMs)
{
    // SQLite would block on a FIFO's first read and read a device without end: anything but a regular
    // file is set aside unopened.
    struct stat status {};
    // After a successful move the name is free and the open below creates a new file. If the move
    // fails, nothing is opened and db_ stays null.
    if (::stat(databaseURL_.c_str(), &status) == 0 && !S_ISREG(status.st_mode)
        && !setAsideWithTimestamp(databaseURL_)) {
        fileState_ = FileState::unavailable;
        return;
    }
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(databaseURL_.c_str(), &handle,
            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr)
        != SQLITE_OK) {
        // SQLite can hand back a handle even when opening fails, and that handle still has to be
        // closed.
        if (handle != nullptr) {
            sqlite3_close_v2(handle);
        }
        fileState_ = FileState::unavailable;
        return;
    }
    db_ = handle;
    sqlite3_busy_timeout(db_, busyTimeoutMs);
    fileState_ = FileState::unprepared;
}

void FlightRecorderSQLiteStore::closeLocked()
{
    if (db_ != nullptr) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    // The index and the decoded frames describe rows of the file just closed and must not answer
    // for its successor.
    dropIndexLocked(IndexState::absent);
}

int FlightRecorderSQLiteStore::prepareLocked()
{
    // Judged before anything is written: a file set aside must stay byte for byte as it was found.
    if (const int state = flight_file::recorderSchemaState(db_); state != SQLITE_OK) {
        return state;
    }
    if (flight_file::isCutShort(db_, databaseURL_)) {
        return schemaMismatch;
    }
    // Damage and locks end the preparation, since the caller handles both by their code. Other
    // results let the remaining statements run.
    for (const char* sql : { journalModeSQL, syncModeSQL, tableSQL, timeIndexSQL }) {
        const int code = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
        if (isDamage(code) || isLockHeldElsewhere(code)) {
            return code;
        }
    }
    return SQLITE_OK;
}

void FlightRecorderSQLiteStore::setAsideLocked()
{
    closeLocked();
    flight_file::setAsideDatabase(databaseURL_);
}

bool FlightRecorderSQLiteStore::ensureReadyLocked()
{
    if (fileState_ == FileState::ready) {
        return true;
    }
    // A file that could not be opened is not tried again here. With an open handle, the locked and
    // unavailable states do go through preparation again on each call.
    if (db_ == nullptr) {
        return false;
    }
    const int code = prepareLocked();
    if (code == SQLITE_OK) {
        fileState_ = FileState::ready;
        return true;
    }
    if (isLockHeldElsewhere(code)) {
        fileState_ = FileState::locked;
        return false;
    }
    if (isDamage(code) || code == schemaMismatch) {
        // recoverFromLocked acts on damage codes alone, and schemaMismatch is not one: -1 & 0xff
        // is 255. Both cases are therefore passed on as SQLITE_NOTADB.
        return recoverFromLocked(SQLITE_NOTADB);
    }
    fileState_ = FileState::unavailable;
    return false;
}

bool FlightRecorderSQLiteStore::recoverFromLocked(int resultCode)
{
    if (!isDamage(resultCode)) {
        return false;
    }
    int busyTimeoutMs = lockWaitMs;
    // The state has to be read before openFile, which sets it to unprepared for every file it
    // opens.
    if (fileState_ == FileState::unprepared) {
        busyTimeoutMs = 0; // still opening: no wait
    }
    setAsideLocked();
    openFile(busyTimeoutMs);
    if (db_ == nullptr) {
        return false;
    }
    // One new file per damage: if that one fails too, the folder is at fault, not the file.
    const int code = prepareLocked();
    fileState_ = code == SQLITE_OK ? FileState::ready
        : isLockHeldElsewhere(code) ? FileState::locked
                                    : FileState::unavailable;
    return fileState_ == FileState::ready;
}

bool FlightRecorderSQLiteStore::isOpen() const
{
    std::lock_guard guard(lock_);
    return db_ != nullptr;
}

void FlightRecorderSQLiteStore::insertBatch(const std::vector<FlightFrame>& frames)
{
    std::lock_guard guard(lock_);
    if (frames.empty() && waiting_.empty()) {
        return;
    }
    // Waiting frames go in front of the new ones, so a newer frame with the same host and time is
    // written last and wins.
    std::vector<FlightFrame> batch = std::exchange(waiting_, {});
    batch.insert(batch.end(), frames.begin(), frames.end());
    writeWaitingLocked(std::move(batch));
}

std::size_t FlightRecorderSQLiteStore::waitingFrameCount() const
{
    std::lock_guard guard(lock_);
    return waiting_.size();
}

void FlightRecorderSQLiteStore::writeWaitingLocked(std::vector<FlightFrame> frames)
{
    // A locked file is turned into SQLITE_BUSY so that the frames are kept below. Any other
    // unready state yields SQLITE_OK, and the frames are not held in memory.
    int code = ensureReadyLocked() ? insertLocked(frames) : (fileState_ == FileState::locked ? SQLITE_BUSY : SQLITE_OK);
    // The whole batch is written again, because the rows from the first try belong to the file
    // that was set aside. If the new file is locked, the code from this second try sends the batch
    // to waiting_.
    if (isDamage(code) && recoverFromLocked(code)) {
        code = insertLocked(frames);
    }
    if (!isLockHeldElsewhere(code)) {
        lockLogged_ = false;
        return;
    }
    // Once per wait, not once per batch.
    if (!std::exchange(lockLogged_, true)) {
        logLine(fmt::format("{} is locked by another process; frames wait in memory", databaseURL_.string()));
    }
    // Kept for the next write; what the file would already have pruned is let go.
    std::int64_t newestMs = std::numeric_limits<std::int64_t>::min();
    for (const auto& frame : frames) {
        newestMs = std::max(newestMs, frame.timestampMs);
    }
    // The comparison comes first because subtracting from a time near the smallest value would
    // overflow. In that case the cut-off is the smallest value itself and no frame is dropped.
    const std::int64_t cutoffMs = newestMs < std::numeric_limits<std::int64_t>::min() + waitingRetentionMs
        ? std::numeric_limits<std::int64_t>::min()
        : newestMs - waitingRetentionMs;
    std::erase_if(frames, [cutoffMs](const FlightFrame& frame) { return frame.timestampMs < cutoffMs; });
    waiting_ = std::move(frames);
}

int FlightRecorderSQLiteStore::insertLocked(const std::vector<FlightFrame>& frames)
{
    // An immediate transaction takes the write lock at once, so another writer shows up here,
    // before a row has been written. If it fails for another reason, each insert commits by itself
    // and no COMMIT follows.
    const int begun = sqlite3_exec(db_, batchStartSQL, nullptr, nullptr, nullptr);
    if (isDamage(begun) || isLockHeldElsewhere(begun)) {
        return begun;
    }
    const bool inTransaction = begun == SQLITE_OK;
    Statement insert(db_, insertSQL);
    if (!insert) {
        // The code is read before the rollback, which would overwrite the connection's last error.
        const int code = sqlite3_errcode(db_);
        sqlite3_exec(db_, batchAbandonSQL, nullptr, nullptr, nullptr);
        return isDamage(code) || isLockHeldElsewhere(code) ? code : SQLITE_OK;
    }
    // Rows are also noted during a build, because its cursor may already have passed their time,
    // or their host may be missing from its list.
    const bool tracked = indexState_ == IndexState::building || indexState_ == IndexState::ready;
    struct Stored {
        std::string hostId;
        std::int64_t timestampMs;
        float cpuTotal;
    };
    std::vector<Stored> stored;
    int failure = SQLITE_OK;
    for (const auto& frame : frames) {
        auto payload = encodeFlightFramePayload(frame);
        if (!payload) {
            continue;
        }
        sqlite3_reset(insert.get());
        sqlite3_clear_bindings(insert.get());
        bindText(insert.get(), 1, frame.hostId);
        sqlite3_bind_int64(insert.get(), 2, frame.timestampMs);
        sqlite3_bind_blob(insert.get(), 3, payload->data(), static_cast<int>(payload->size()), SQLITE_TRANSIENT);
        const int code = sqlite3_step(insert.get());
        if (code == SQLITE_DONE && tracked) {
            // Rows are only collected here; they enter the index after the commit, so a rollback
            // leaves no entry without a row. The key is cut at the first NUL to match the stored
            // host.
            stored.push_back({ boundHostId(frame.hostId), frame.timestampMs, frame.cpuTotal });
        } else if (code != SQLITE_DONE && (isDamage(code) || isLockHeldElsewhere(code))) {
            failure = code;
            break;
        }
    }
    sqlite3_reset(insert.get());
    if (failure != SQLITE_OK) {
        // The rollback also takes back the rows of this batch that were already inserted, so the
        // caller can keep or repeat the whole batch.
        sqlite3_exec(db_, batchAbandonSQL, nullptr, nullptr, nullptr);
        return failure;
    }
    const int ended = inTransaction ? sqlite3_exec(db_, batchEndSQL, nullptr, nullptr, nullptr) : SQLITE_OK;
    const bool committed = ended == SQLITE_OK;
    // A failed commit can leave the transaction open; every later batch would join it and never reach
    // the file, so it is ended here.
    if (sqlite3_get_autocommit(db_) == 0) {
        sqlite3_exec(db_, batchAbandonSQL, nullptr, nullptr, nullptr);
    }
    if (committed) {
        for (const auto& row : stored) {
            index_.upsert(row.hostId, row.timestampMs, row.cpuTotal);
            // The row may have replaced an older one, so a frame decoded from the old payload must
            // go.
            decoded_.erase({ row.hostId, row.timestampMs });
        }
    }
    return isDamage(ended) || isLockHeldElsewhere(ended) ? ended : SQLITE_OK;
}

std::vector<FlightFrame> FlightRecorderSQLiteStore::query(const std::string& hostId, std::int64_t sinceMs,
    int maxPoints, std::stop_token stop)
{
    std::lock_guard guard(lock_);
    if (!ensureReadyLocked()) {
        return {};
    }
    // No value means the index cannot answer and every row is read instead. An empty list is an
    // answer and is returned as it is.
    if (auto thinned = queryThroughIndexLocked(hostId, sinceMs, maxPoints, stop)) {
        return std::move(*thinned);
    }
    return decodeEveryRowLocked(hostId, sinceMs, maxPoints, stop);
}

std::vector<FlightFrame> FlightRecorderSQLiteStore::queryDecodingEveryRow(const std::string& hostId,
    std::int64_t sinceMs, int maxPoints)
{
    std::lock_guard guard(lock_);
    if (!ensureReadyLocked()) {
        return {};
    }
    return decodeEveryRowLocked(hostId, sinceMs, maxPoints);
}

std::vector<FlightFrame> FlightRecorderSQLiteStore::decodeEveryRowLocked(const std::string& hostId,
    std::int64_t sinceMs, int maxPoints, std::stop_token stop)
{
    std::vector<FlightFrame> frames;
    int status = SQLITE_OK;
    {
        // The inner scope finalizes the statement before the recovery below closes the connection;
        // sqlite3_close_v2 would otherwise keep the old file open until the statement is gone.
        Statement select(db_, querySQL);
        if (!select) {
            return {};
        }
        bindText(select.get(), 1, hostId);
        sqlite3_bind_int64(select.get(), 2, sinceMs);
        while ((status = sqlite3_step(select.get())) == SQLITE_ROW) {
            // A stopped query gives up the frames read so far, so the caller gets nothing rather
            // than a partial window.
            if (stop.stop_requested()) {
                return {};
            }
            const auto payload = columnBytes(select.get(), 0);
            if (payload.empty()) {
                continue;
            }
            if (auto frame = decodeFlightFramePayload(payload)) {
                frames.push_back(std::move(*frame));
            }
        }
    }
    if (isDamage(status)) {
        // Damage found by reading: the file is set aside and the next write goes to a new one.
        recoverFromLocked(status);
        return {};
    }
    return downsampleKeepingPeaks(std::move(frames), maxPoints);
}

std::optional<std::vector<FlightFrame>> FlightRecorderSQLiteStore::queryThroughIndexLocked(
    const std::string& hostId, std::int64_t sinceMs, int maxPoints, std::stop_token stop)
{
    if (indexState_ != IndexState::ready || maxPoints <= 0) {
        return std::nullopt;
    }
    // The data version changes when another connection commits, not through this connection's own
    // writes. That is why inserts and prunes here update the index themselves.
    const auto version = dataVersionLocked();
    if (!version || *version != indexDataVersion_) {
        // Another connection wrote to the file: the index may be wrong until it is rebuilt.
        dropIndexLocked(IndexState::absent);
        return std::nullopt;
    }
    const std::string host = boundHostId(hostId);
    // The entries are a view into index_, so nothing in the loop may change the index and then go
    // on using them.
    const auto entries = index_.since(host, sinceMs);
    // Without thinning every row is read anyway.
    if (entries.size() <= static_cast<std::size_t>(maxPoints)) {
        return std::nullopt;
    }
    const auto positions = peakRepresentativePositions(
        entries.size(), maxPoints, [&](std::size_t i) { return entries[i].cpuTotal; });
    Statement fetch(db_, fetchOneSQL);
    if (!fetch) {
        return std::nullopt;
    }
    const std::uint64_t answer = ++indexedQueries_;
    std::vector<FlightFrame> frames;
    frames.reserve(positions.size());
    for (const std::size_t position : positions) {
        // An empty list, not nullopt, keeps query from starting the full read after a stop.
        if (stop.stop_requested()) {
            return std::vector<FlightFrame> {};
        }
        const std::int64_t timestampMs = entries[position].timestampMs;
        auto cached = decoded_.find({ host, timestampMs });
        if (cached != decoded_.end()) {
            cached->second.lastUsedBy = answer;
            frames.push_back(cached->second.frame);
            continue;
        }
        sqlite3_reset(fetch.get());
        sqlite3_clear_bindings(fetch.get());
        bindText(fetch.get(), 1, hostId);
        sqlite3_bind_int64(fetch.get(), 2, timestampMs);
        std::optional<FlightFrame> frame;
        if (sqlite3_step(fetch.get()) == SQLITE_ROW) {
            if (auto decoded = decodeFlightFramePayload(columnBytes(fetch.get(), 0))) {
                frame = std::move(*decoded);
            }
        }
        // The index lists rows that decoded, so a row that is gone or unreadable shows it no
        // longer matches the file. Dropping it invalidates entries, hence the immediate return to
        // the full read.
        if (!frame) {
            dropIndexLocked(IndexState::absent);
            return std::nullopt;
        }
        // The cache gets a copy first; the original is then moved into the answer.
        decoded_.insert_or_assign({ host, timestampMs }, DecodedFrame { *frame, answer });
        frames.push_back(std::move(*frame));
    }
    // A frame last used by answer 5 stays through answers 6 and 7 and is removed at the end of
    // answer 8, when 5 + 3 <= 8. Overlapping windows thus decode few frames anew.
    std::erase_if(decoded_, [&](const auto& item) { return item.second.lastUsedBy + decodedFrameAnswers <= answer; });
    return frames;
}

void FlightRecorderSQLiteStore::dropIndexLocked(IndexState state)
{
    indexState_ = state;
    index_.clear();
    decoded_.clear();
}

std::optional<std::int64_t> FlightRecorderSQLiteStore::dataVersionLocked()
{
    Statement pragma(db_, dataVersionSQL);
    if (!pragma || sqlite3_step(pragma.get()) != SQLITE_ROW) {
        return std::nullopt;
    }
    return sqlite3_column_int64(pragma.get(), 0);
}

// The lock is taken anew for each step, so inserts and queries can run in between. With one row at
// each time from 1 to 600 and a cut-off of 601, the steps delete below 257 and below 513; then
// fewer than 257 rows remain, no boundary is found, and the last delete uses 601.
void FlightRecorderSQLiteStore::pruneOlderThan(std::int64_t cutoffMs)
{
    // Each step deletes a bounded number of the oldest rows with the same statement and a nearer
    // cut-off; the last one uses the caller's cut-off.
    std::optional<std::int64_t> lastStepCutoff;
    for (;;) {
        std::lock_guard guard(lock_);
        if (!ensureReadyLocked()) {
            return;
        }
        std::optional<std::int64_t> stepCutoff;
        {
            // Finalized before the delete: a statement left open keeps a read transaction, and the
            // checkpoints then cannot recycle the write-ahead log, which grows by every deleted page.
            Statement boundary(db_, pruneBoundarySQL);
            if (boundary) {
                sqlite3_bind_int64(boundary.get(), 1, cutoffMs);
                sqlite3_bind_int64(boundary.get(), 2, pruneChunkRows);
                if (sqlite3_step(boundary.get()) == SQLITE_ROW) {
                    stepCutoff = sqlite3_column_int64(boundary.get(), 0);
                }
            }
        }
        // Many rows of one millisecond (several hosts) can make a step delete nothing: finish then.
        const bool advances = stepCutoff && (!lastStepCutoff || *stepCutoff > *lastStepCutoff);
        // A step that fails also leads to the final delete, so the loop cannot repeat the same
        // boundary forever.
        if (!advances || !pruneStepLocked(*stepCutoff)) {
            pruneStepLocked(cutoffMs);
            return;
        }
        lastStepCutoff = stepCutoff;
    }
}

bool FlightRecorderSQLiteStore::pruneStepLocked(std::int64_t cutoffMs)
{
    Statement prune(db_, pruneSQL);
    if (!prune) {
        return false;
    }
    sqlite3_bind_int64(prune.get(), 1, cutoffMs);
    if (sqlite3_step(prune.get()) != SQLITE_DONE) {
        return false;
    }
    // Memory is trimmed only after the delete has succeeded, with the same strict comparison: a
    // row exactly at the cut-off stays in both.
    index_.eraseOlderThan(cutoffMs);
    std::erase_if(decoded_, [&](const auto& item) { return item.first.second < cutoffMs; });
    return true;
}

std::vector<FlightFrame> FlightRecorderSQLiteStore::downsampleKeepingPeaks(std::vector<FlightFrame> frames,
    int maxPoints)
{
    // Zero or a negative maximum means no thinning.
    if (maxPoints <= 0 || frames.size() <= static_cast<std::size_t>(maxPoints)) {
        return frames;
    }
    const auto positions = peakRepresentativePositions(
        frames.size(), maxPoints, [&](std::size_t i) { return frames[i].cpuTotal; });
    std::vector<FlightFrame> thinned;
    thinned.reserve(positions.size());
    for (const std::size_t position : positions) {
        // Moving avoids copying whole frames, but relies on each position occurring once, since a
        // moved frame has no content left to give.
        thinned.push_back(std::move(frames[position]));
    }
    return thinned;
}

bool FlightRecorderSQLiteStore::isWindowIndexReady() const
{
    std::lock_guard guard(lock_);
    return indexState_ == IndexState::ready;
}

bool FlightRecorderSQLiteStore::wantsWindowIndex() const
{
    std::lock_guard guard(lock_);
    // A build under way or an index marked unavailable gives false, so the caller does not start
    // another build for them.
    return db_ != nullptr && fileState_ == FileState::ready && indexState_ == IndexState::absent;
}

std::optional<std::vector<std::string>> FlightRecorderSQLiteStore::storedHostsLocked()
{
    Statement select(db_, hostsSQL);
    if (!select) {
        return std::nullopt;
    }
    std::vector<std::string> hosts;
    int status = SQLITE_OK;
    while ((status = sqlite3_step(select.get())) == SQLITE_ROW) {
        const auto host = columnBytes(select.get(), 0);
        // The bytes belong to the statement and are copied before the next step replaces them.
        hosts.emplace_back(host);
    }
    // A list that ended early would leave hosts out of the index, so it counts as a failure.
    if (status != SQLITE_DONE) {
        return std::nullopt;
    }
    return hosts;
}

// Reads one chunk of a host from cursor on and leaves cursor just after the last row. Host and
// time form the primary key, so adding 1 skips no row. A host with 1300 rows takes chunks of 512,
// 512 and 276, and the short one ends it; with exactly 1024 rows a third, empty chunk does.
bool FlightRecorderSQLiteStore::indexChunkLocked(const std::string& hostId, std::int64_t& cursor, bool& finished)
{
    Statement select(db_, indexChunkSQL);
    if (!select) {
        return false;
    }
    bindText(select.get(), 1, hostId);
    sqlite3_bind_int64(select.get(), 2, cursor);
    sqlite3_bind_int(select.get(), 3, indexChunkRows);
    int rows = 0;
    int status = SQLITE_OK;
    while ((status = sqlite3_step(select.get())) == SQLITE_ROW) {
        ++rows;
        const std::int64_t timestampMs = sqlite3_column_int64(select.get(), 0);
        const auto payload = columnBytes(select.get(), 1);
        auto frame = payload.empty() ? std::nullopt : std::optional(decodeFlightFramePayload(payload));
        if (frame && *frame) {
            index_.upsert(hostId, timestampMs, (*frame)->cpuTotal);
        } else {
            // An insert between two chunks may have entered this row already; without a readable
            // frame it must not remain a candidate.
            index_.erase(hostId, timestampMs);
        }
        // Adding 1 to the largest time would overflow, and no later row can exist, so the host is
        // finished here.
        if (timestampMs == std::numeric_limits<std::int64_t>::max()) {
            finished = true;
            return status == SQLITE_ROW;
        }
        cursor = timestampMs + 1;
    }
    finished = rows < indexChunkRows;
    return status == SQLITE_DONE;
}

void FlightRecorderSQLiteStore::buildWindowIndex(std::stop_token stop)
{
    for (int attempt = 0; attempt < indexBuildAttempts; ++attempt) {
        std::vector<std::string> hosts;
        {
            std::lock_guard guard(lock_);
            if (!ensureReadyLocked() || indexState_ == IndexState::ready || indexState_ == IndexState::unavailable) {
                return;
            }
            // The version is read before the host list. A foreign commit between the two then
            // shows as a changed version at the first chunk and restarts the build.
            const auto version = dataVersionLocked();
            auto stored = version ? storedHostsLocked() : std::nullopt;
            if (!stored) {
                // An unreadable file stays unreadable: no further attempts.
                dropIndexLocked(IndexState::unavailable);
                return;
            }
            hosts = std::move(*stored);
            // From here on insertLocked reports its rows to the index, which covers writes made
            // while the lock is free between chunks.
            dropIndexLocked(IndexState::building);
            indexDataVersion_ = *version;
        }
        bool restart = false;
        for (const auto& host : hosts) {
            std::int64_t cursor = std::numeric_limits<std::int64_t>::min();
            bool finished = false;
            while (!finished && !restart) {
                std::lock_guard guard(lock_);
                if (stop.stop_requested()) {
                    dropIndexLocked(IndexState::absent);
                    return;
                }
                const auto version = dataVersionLocked();
                if (!version || *version != indexDataVersion_) {
                    dropIndexLocked(IndexState::absent);
                    // A foreign write may have touched hosts already indexed, so the attempt
                    // starts over from the host list. When the attempts run out the state is
                    // absent, and wantsWindowIndex can ask for a build again.
                    restart = true;
                } else if (!indexChunkLocked(host, cursor, finished)) {
                    // A damaged file stays damaged: no further attempts.
                    dropIndexLocked(IndexState::unavailable);
                    return;
                }
            }
            if (restart) {
                break;
            }
        }
        if (!restart) {
            std::lock_guard guard(lock_);
            // The lock was free since the last chunk, and a recovery in that gap may have dropped
            // the index. Marking it ready regardless would present an empty index as complete.
            if (indexState_ == IndexState::building) {
                indexState_ = IndexState::ready;
            }
            return;
        }
    }
}

}
