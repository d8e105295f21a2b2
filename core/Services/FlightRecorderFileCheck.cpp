/*
 * Judges with read-only queries and file sizes whether an open database has the recorder's table
 * and all its pages, and moves a rejected file away. The result-code tests sort SQLite's codes
 * into damage and locks, so a caller can choose between replacing the file and waiting. Each check
 * wraps its query in a Statement, which finalizes it on every return path; setAsideDatabase works
 * on names alone and expects the connection to be closed first.
 */
#include "core/Services/FlightRecorderFileCheck.hpp"

#include "core/Services/SetAside.hpp"

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace orvantis::flight_file {

namespace {

std::optional<std::int64_t> pragmaNumber(sqlite3* db, const char* sql)
{
    Statement pragma(db, sql);
    if (!pragma || sqlite3_step(pragma.get()) != SQLITE_ROW) {
        return std::nullopt;
    }
    return sqlite3_column_int64(pragma.get(), 0);
}

}

Statement::Statement(sqlite3* db, const char* sql)
{
    if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement_);
        statement_ = nullptr;
    }
}

Statement::~Statement()
{
    sqlite3_finalize(statement_);
}

bool isDamage(int code)
{
    // Extended codes carry the primary code in their low byte: 267 & 0xff is 11, SQLITE_CORRUPT.
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

bool isLockHeldElsewhere(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

int recorderSchemaState(sqlite3* db)
{
    std::string type;
    {
        Statement kind(db, "SELECT type FROM sqlite_master WHERE name = 'flight_frames';");
        if (!kind) {
            // A failed prepare must not come back as SQLITE_OK, which callers read as a good
            // schema.
            return sqlite3_errcode(db) == SQLITE_OK ? SQLITE_ERROR : sqlite3_errcode(db);
        }
        int code = sqlite3_step(kind.get());
        if (code == SQLITE_DONE) {
            return SQLITE_OK;
        }
        if (code != SQLITE_ROW) {
            return code;
        }
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(kind.get(), 0));
        type = text == nullptr ? "" : text;
        // A second object of the same name is a mismatch too, so the query has to end after one
        // row.
        code = sqlite3_step(kind.get());
        if (code != SQLITE_DONE) {
            return code == SQLITE_ROW ? schemaMismatch : code;
        }
    }
    if (type != "table") {
        return schemaMismatch;
    }
    Statement columns(db, "PRAGMA table_info(flight_frames);");
    if (!columns) {
        return sqlite3_errcode(db) == SQLITE_OK ? SQLITE_ERROR : sqlite3_errcode(db);
    }
    struct Column {
        std::string_view name;
        int primaryKey;
    };
    // The number is the column's 1-based place in the primary key, 0 outside it. Order counts as
    // well: the columns are compared position by position.
    constexpr Column expected[] = { { "host_id", 1 }, { "ts_ms", 2 }, { "payload", 0 } };
    std::size_t count = 0;
    int code = SQLITE_OK;
    while ((code = sqlite3_step(columns.get())) == SQLITE_ROW) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(columns.get(), 1));
        if (count >= std::size(expected) || name == nullptr || std::string_view(name) != expected[count].name
            || sqlite3_column_int(columns.get(), 5) != expected[count].primaryKey) {
            return schemaMismatch;
        }
        ++count;
    }
    if (code != SQLITE_DONE) {
        return code;
    }
    return count == std::size(expected) ? SQLITE_OK : schemaMismatch;
}

bool isCutShort(sqlite3* db, const std::filesystem::path& file)
{
    std::error_code error;
    auto log = file;
    log += "-wal";
    if (const auto logSize = std::filesystem::file_size(log, error); !error && logSize > 0) {
        return false;
    }
    const auto fileSize = std::filesystem::file_size(file, error);
    const auto pages = pragmaNumber(db, "PRAGMA page_count;");
    const auto pageSize = pragmaNumber(db, "PRAGMA page_size;");
    // A header counting 10 pages of 4096 bytes promises 40960 bytes, so a file of 36864 is cut
    // short. A longer file passes, and an unreadable size or count gives false.
    return !error && pages && pageSize && *pages > 0 && *pageSize > 0
        && static_cast<std::uintmax_t>(*pages) * static_cast<std::uintmax_t>(*pageSize) > fileSize;
}

std::optional<std::filesystem::path> setAsideDatabase(const std::filesystem::path& file)
{
    const auto aside = setAsideWithTimestamp(file);
    for (const char* suffix : { "-wal", "-shm" }) {
        auto companion = file;
        companion += suffix;
        std::error_code error;
        // symlink_status looks at the link itself, so a dangling link is moved as well. Companions
        // stay put when the main file could not be moved.
        if (aside && std::filesystem::exists(std::filesystem::symlink_status(companion, error))) {
            auto companionAside = *aside;
            companionAside += suffix;
            ::rename(companion.c_str(), companionAside.c_str());
        }
    }
    return aside;
}

}
