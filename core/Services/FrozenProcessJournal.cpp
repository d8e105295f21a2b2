/*
 * Keeps the list of frozen processes as a JSON array that each change reads, edits in memory and
 * writes back whole, with lock_ held throughout. The methods ending in Unsafe take no lock
 * themselves and rely on the caller holding it. Whether the old file was unreadable travels from
 * the read to the save, which then moves that file aside instead of overwriting it. Start times
 * are compared with a tolerance to decide whether a pid still means the same process.
 */
#include "core/Services/FrozenProcessJournal.hpp"

#include "core/Platform/linux/SysfsText.hpp"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvantis
{

namespace
{

std::int64_t epochMilliseconds(Instant instant)
{
    const double seconds = std::chrono::duration<double>(instant.time_since_epoch()).count();
    return std::llround(seconds * 1000.0);
}

// The parser holds non-negative whole numbers as unsigned, hence the two branches. 2147483648 is
// refused rather than cut down to a wrong pid, and so is a floating-point number such as 12.0.
bool isInt32(const nlohmann::json& value)
{
    if (value.is_number_unsigned()) {
        return value.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT32_MAX);
    }
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        return number >= INT32_MIN && number <= INT32_MAX;
    }
    return false;
}

bool isInt64(const nlohmann::json& value)
{
    if (value.is_number_unsigned()) {
        return value.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX);
    }
    return value.is_number_integer();
}

// write() may take only part of the data or be interrupted, so the loop goes on with the rest.
// Zero bytes written counts as failure, which keeps it from spinning.
bool writeAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t count = ::write(fd, data.data(), data.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

// Creates the folder and any missing parents, private to the user like the data folder.
void createFolder(const std::filesystem::path& folder)
{
    std::error_code ignored;
    if (std::filesystem::is_directory(folder, ignored)) {
        return;
    }
    // Parents come first. The recursion ends at an existing folder, at the root, whose parent is
    // itself, or at the first part of a relative path.
    if (folder.has_parent_path() && folder.parent_path() != folder) {
        createFolder(folder.parent_path());
    }
    ::mkdir(folder.c_str(), 0700);
}

// The rename is recorded in the folder, so without this sync a power cut could bring the old
// journal back.
void syncFolder(const std::filesystem::path& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}

FrozenProcessJournal::FrozenProcessJournal(std::filesystem::path dataFolder)
    : fileURL_(std::move(dataFolder) / fileName)
{
}

std::string FrozenProcessJournal::encode(const std::vector<FrozenProcessRecord>& records)
{
    std::string text = "[";
    for (const auto& record : records) {
        if (text.size() > 1) {
            text += ',';
        }
        text += "{\"pid\":" + std::to_string(record.pid);
        if (record.startTimeEpochMs) {
            text += ",\"startTimeEpochMs\":" + std::to_string(*record.startTimeEpochMs);
        }
        text += ",\"name\":";
        // A process name can hold bytes that are not UTF-8; they become replacement characters
        // here, where dump() would otherwise throw.
        text += nlohmann::json(record.name).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        text += ",\"frozenAtEpochMs\":" + std::to_string(record.frozenAtEpochMs) + "}";
    }
    return text + "]";
}

std::optional<std::vector<FrozenProcessRecord>> FrozenProcessJournal::decode(std::string_view text)
{
    // Bad text comes back as discarded instead of throwing. "[]" gives an empty list, but empty
    // text gives none, so readUnsafe() takes a zero-length file as unreadable.
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_array()) {
        return std::nullopt;
    }
    std::vector<FrozenProcessRecord> records;
    records.reserve(json.size());
    for (const auto& element : json) {
        if (!element.is_object()) {
            return std::nullopt;
        }
        const auto pid = element.find("pid");
        const auto name = element.find("name");
        const auto frozenAt = element.find("frozenAtEpochMs");
        const auto start = element.find("startTimeEpochMs");
        if (pid == element.end() || !isInt32(*pid) || name == element.end() || !name->is_string()
            || frozenAt == element.end() || !isInt64(*frozenAt)) {
            return std::nullopt;
        }
        FrozenProcessRecord record { .pid = pid->get<std::int32_t>(),
            .startTimeEpochMs = std::nullopt,
            .name = name->get<std::string>(),
            .frozenAtEpochMs = frozenAt->get<std::int64_t>() };
        // A missing or null start time is kept as unknown; one of another type spoils the whole
        // text.
        if (start != element.end() && !start->is_null()) {
            if (!isInt64(*start)) {
                return std::nullopt;
            }
            record.startTimeEpochMs = start->get<std::int64_t>();
        }
        records.push_back(std::move(record));
    }
    return records;
}

FrozenProcessJournal::ReadResult FrozenProcessJournal::readUnsafe() const
{
    const auto contents = linux_text::readFile(fileURL_);
    if (!contents) {
        std::error_code error;
        // symlink_status does not follow links, so a link to nowhere counts as present and
        // unreadable, not as missing.
        const bool missing = !std::filesystem::exists(std::filesystem::symlink_status(fileURL_, error));
        return { .records = {}, .unreadable = !missing };
    }
    auto records = decode(*contents);
    if (!records) {
        return { .records = {}, .unreadable = true };
    }
    return { .records = std::move(*records), .unreadable = false };
}

void FrozenProcessJournal::setAsideUnsafe() const
{
    // An unreadable journal may still name frozen processes: keep it beside the new one for a person to read.
    const auto now = std::chrono::system_clock::now();
    auto aside = fileURL_;
    // Gives a name such as frozen_pids.json.bad-1700000000000; the time keeps it apart from
    // journals set aside earlier.
    aside += ".bad-" + std::to_string(epochMilliseconds(now));
    ::rename(fileURL_.c_str(), aside.c_str());
}

void FrozenProcessJournal::saveUnsafe(
    const std::vector<FrozenProcessRecord>& records, bool setAsideFirst) const
{
    // An empty list is stored as no file at all, which readUnsafe() reads back as empty.
    if (records.empty()) {
        if (setAsideFirst) {
            setAsideUnsafe();
        } else {
            ::unlink(fileURL_.c_str());
        }
        return;
    }
    const auto folder = fileURL_.parent_path();
    createFolder(folder);
    // The text goes to a temporary file in the same folder, is synced and then renamed over the
    // journal, so a reader finds the old list or the new one, not half of one. mkostemp writes the
    // real name into pattern.
    auto pattern = fileURL_.string() + ".XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    const bool written = writeAll(fd, encode(records)) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written) {
        ::unlink(pattern.c_str());
        return;
    }
    // Done only once the new text is on disk, so a failed write leaves the unreadable journal
    // where it was.
    if (setAsideFirst) {
        setAsideUnsafe();
    }
    if (::rename(pattern.c_str(), fileURL_.c_str()) != 0) {
        ::unlink(pattern.c_str());
        return;
    }
    syncFolder(folder);
}

void FrozenProcessJournal::recordFrozen(
    std::int32_t pid, std::optional<Instant> startTime, const std::string& name)
{
    std::lock_guard guard(lock_);
    auto [records, unreadable] = readUnsafe();
    // A pid has one record: freezing it again replaces the old one.
    std::erase_if(records, [pid](const FrozenProcessRecord& record) { return record.pid == pid; });
    FrozenProcessRecord record { .pid = pid,
        .startTimeEpochMs = startTime ? std::optional(epochMilliseconds(*startTime)) : std::nullopt,
        .name = name,
        .frozenAtEpochMs = epochMilliseconds(std::chrono::system_clock::now()) };
    records.push_back(std::move(record));
    saveUnsafe(records, unreadable);
}

void FrozenProcessJournal::removeFrozen(std::int32_t pid)
{
    std::lock_guard guard(lock_);
    auto [records, unreadable] = readUnsafe();
    // An unreadable journal yields no records, so nothing is erased here and the file stays
    // untouched.
    if (std::erase_if(records, [pid](const FrozenProcessRecord& record) { return record.pid == pid; }) > 0) {
        saveUnsafe(records, unreadable);
    }
}

std::vector<FrozenProcessRecord> FrozenProcessJournal::loadAll()
{
    std::lock_guard guard(lock_);
    return readUnsafe().records;
}

void FrozenProcessJournal::clearAll()
{
    std::lock_guard guard(lock_);
    if (readUnsafe().unreadable) {
        setAsideUnsafe();
        return;
    }
    ::unlink(fileURL_.c_str());
}

bool FrozenProcessJournal::matchesStartTime(
    const FrozenProcessRecord& record, std::optional<Instant> currentStartTime)
{
    // Without both times a reused pid cannot be told from the recorded process, so it counts as a
    // match.
    if (!record.startTimeEpochMs || !currentStartTime) {
        return true;
    }
    const auto difference = *record.startTimeEpochMs - epochMilliseconds(*currentStartTime);
    // Both ends are included: against a recorded 10000, a current 12000 matches and 12001 does
    // not.
    return difference >= -2000 && difference <= 2000;
}

bool FrozenProcessJournal::matchesStartTime(std::optional<Instant> recordedStartTime, std::optional<Instant> currentStartTime)
{
    const FrozenProcessRecord record { .pid = 0,
        .startTimeEpochMs = recordedStartTime ? std::optional(epochMilliseconds(*recordedStartTime)) : std::nullopt,
        .name = {} };
    return matchesStartTime(record, currentStartTime);
}

}
