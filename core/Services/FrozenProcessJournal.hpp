#pragma once

#include "core/Models/Instant.hpp"
#include "core/Models/ProcessBootStart.hpp"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orvantis
{

// One process this program froze. The start time tells a reused pid from the frozen process; the
// boot-relative start, when known, does so also after the wall clock was stepped.
struct FrozenProcessRecord {
    std::int32_t pid = 0;
    std::optional<std::int64_t> startTimeEpochMs;
    std::string name;
    std::int64_t frozenAtEpochMs = 0;
    std::optional<ProcessBootStart> bootStart = std::nullopt;

    bool operator==(const FrozenProcessRecord&) const = default;
};

// The on-disk list of frozen local processes, so that they can be resumed after a quit or a crash.
// Every operation reads the file afresh under the instance's lock; nothing is cached. No operation
// reports an error: an unwritable journal stays as it was. A journal that cannot be read whole is
// set aside the first time it is read and what could be read of it stays the journal, so damage is
// paid for once and costs only the damaged records.
class FrozenProcessJournal
{
public:
    static constexpr const char* fileName = "frozen_pids.json";

    // `dataFolder` is the program's data folder; nothing is touched on disk until the first write.
    explicit FrozenProcessJournal(std::filesystem::path dataFolder);

    const std::filesystem::path& fileURL() const { return fileURL_; }

    void recordFrozen(std::int32_t pid, std::optional<Instant> startTime, const std::string& name,
        std::optional<ProcessBootStart> bootStart = std::nullopt);
    void removeFrozen(std::int32_t pid);
    std::vector<FrozenProcessRecord> loadAll();
    void clearAll();

    static bool matchesStartTime(const FrozenProcessRecord& record, std::optional<Instant> currentStartTime);
    // The same rule for a recorded start time: whether the pid still runs the process it was recorded
    // for (within 2 s, or either time unknown).
    static bool matchesStartTime(std::optional<Instant> recordedStartTime, std::optional<Instant> currentStartTime);
    // The same boot and start ticks when both sides know them, else matchesStartTime.
    static bool matchesStart(const FrozenProcessRecord& record, std::optional<Instant> currentStartTime,
        const std::optional<ProcessBootStart>& currentBootStart);

    // The journal's text for a list; exposed for the file-format tests.
    static std::string encode(const std::vector<FrozenProcessRecord>& records);
    struct Decoded {
        std::vector<FrozenProcessRecord> records;
        // Some elements were not records and are left out.
        bool damaged = false;
    };
    // The records of a journal text that read well; none when the text is not a JSON array of at
    // most the nesting budget.
    static std::optional<Decoded> decode(std::string_view text);

private:
    std::vector<FrozenProcessRecord> readUnsafe() const;
    void saveUnsafe(const std::vector<FrozenProcessRecord>& records) const;

    std::filesystem::path fileURL_;
    std::mutex lock_;
};

}
