#pragma once

#include <filesystem>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace orvantis::flight_file {

// Whether a file is the flight recorder's database, judged by reading only, so a file set aside
// afterwards stays as it was found; and the setting aside itself.

// A prepared statement, finalized with the object; false when it could not be prepared.
class Statement {
public:
    Statement(sqlite3* db, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    explicit operator bool() const { return statement_ != nullptr; }
    sqlite3_stmt* get() const { return statement_; }

private:
    sqlite3_stmt* statement_ = nullptr;
};

// A result code of a file that is not a database or is damaged.
bool isDamage(int code);
// A result code of a lock another connection holds.
bool isLockHeldElsewhere(int code);

// A file whose schema is not the recorder's; beside SQLite's own result codes.
inline constexpr int schemaMismatch = -1;

// SQLITE_OK when the file holds the recorder's table exactly or nothing under its name (a new file),
// schemaMismatch when it holds something else there (a view, other columns), or the code of a damaged
// or locked file.
int recorderSchemaState(sqlite3* db);

// A file cut short keeps a header that counts pages it no longer has. Only decidable while the
// write-ahead log is empty; otherwise the log holds pages the file does not have yet.
bool isCutShort(sqlite3* db, const std::filesystem::path& file);

// Renames the closed database aside with its log and shared-memory index, which belong to it: a new
// file must not replay them. The new name, or none when it could not be moved.
std::optional<std::filesystem::path> setAsideDatabase(const std::filesystem::path& file);

}
