#pragma once

#include "core/Models/Instant.hpp"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orvantis
{

// One process this program froze. The start time tells a reused pid from the frozen process.
struct FrozenProcessRecord {
    std::int32_t pid = 0;
    std::optional<std::int64_t> startTimeEpochMs;
    std::string name;
    std::int64_t frozenAtEpochMs = 0;

    bool operator==(const FrozenProcessRecord&) const = default;
};

// The on-disk list of frozen local processes, so that they can be resumed after a quit or a crash.
// Every operation reads the file afresh under the instance's lock; nothing is cached. No operation
// reports an error: an unwritable journal stays as it was, an unreadable one reads as empty.
class FrozenProcessJournal
{
public:
    static constexpr const char* fileName = "frozen_pids.json";

    // `dataFolder` is the program's data folder; nothing is touched on disk until the first write.
    explicit FrozenProcessJournal(std::filesystem::path dataFolder);

    const std::filesystem::path& fileURL() const { return fileURL_; }

    void recordFrozen(std::int32_t pid, std::optional<Instant> startTime, const std::string& name);
    void removeFrozen(std::int32_t pid);
    std::vector<FrozenProcessRecord> loadAll();
    void clearAll();

    static bool matchesStartTime(const FrozenProcessRecord& record, std::optional<Instant> currentStartTime);
    // The same rule for a recorded start time: whether the pid still runs the process it was recorded
    // for (within 2 s, or either time unknown).
    static bool matchesStartTime(std::optional<Instant> recordedStartTime, std::optional<Instant> currentStartTime);

    // The journal's text for a list; exposed for the file-format tests.
    static std::string encode(const std::vector<FrozenProcessRecord>& records);
    // The records of a journal text, or none when any part of it is malformed.
    static std::optional<std::vector<FrozenProcessRecord>> decode(std::string_view text);

private:
    struct ReadResult {
        std::vector<FrozenProcessRecord> records;
        bool unreadable = false; // the file exists but could not be read or decoded
    };

    ReadResult readUnsafe() const;
    void saveUnsafe(const std::vector<FrozenProcessRecord>& records, bool setAsideFirst) const;
    void setAsideUnsafe() const;

    std::filesystem::path fileURL_;
    std::mutex lock_;
};

}
