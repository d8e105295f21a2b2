#include "core/Services/FrozenProcessJournal.hpp"

#include "core/Formatting/BoundedJson.hpp"
#include "core/Platform/linux/SysfsText.hpp"
#include "core/Services/SetAside.hpp"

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
    if (folder.has_parent_path() && folder.parent_path() != folder) {
        createFolder(folder.parent_path());
    }
    ::mkdir(folder.c_str(), 0700);
}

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
        text += nlohmann::json(record.name).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        text += ",\"frozenAtEpochMs\":" + std::to_string(record.frozenAtEpochMs);
        // After the four keys every reader knows: older ones skip what they do not.
        if (record.bootStart) {
            text += ",\"startTicks\":" + std::to_string(record.bootStart->startTicks) + ",\"bootId\":";
            text += nlohmann::json(record.bootStart->bootId)
                        .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        }
        text += "}";
    }
    return text + "]";
}

std::optional<FrozenProcessJournal::Decoded> FrozenProcessJournal::decode(std::string_view text)
{
    const auto json = bounded_json::parse(text);
    if (json.is_discarded() || !json.is_array()) {
        return std::nullopt;
    }
    Decoded decoded;
    decoded.records.reserve(json.size());
    for (const auto& element : json) {
        if (!element.is_object()) {
            decoded.damaged = true;
            continue;
        }
        const auto pid = element.find("pid");
        const auto name = element.find("name");
        const auto frozenAt = element.find("frozenAtEpochMs");
        const auto start = element.find("startTimeEpochMs");
        const bool hasStart = start != element.end() && !start->is_null();
        if (pid == element.end() || !isInt32(*pid) || name == element.end() || !name->is_string()
            || frozenAt == element.end() || !isInt64(*frozenAt) || (hasStart && !isInt64(*start))) {
            decoded.damaged = true;
            continue;
        }
        decoded.records.push_back({ .pid = pid->get<std::int32_t>(),
            .startTimeEpochMs = hasStart ? std::optional(start->get<std::int64_t>()) : std::nullopt,
            .name = name->get<std::string>(),
            .frozenAtEpochMs = frozenAt->get<std::int64_t>() });
        // Keys beyond the four are never an error: a boot start that does not read is left out.
        const auto ticks = element.find("startTicks");
        const auto bootId = element.find("bootId");
        if (ticks != element.end() && ticks->is_number_unsigned() && bootId != element.end()
            && bootId->is_string() && !bootId->get_ref<const std::string&>().empty()) {
            decoded.records.back().bootStart
                = ProcessBootStart { ticks->get<std::uint64_t>(), bootId->get<std::string>() };
        }
    }
    return decoded;
}

std::vector<FrozenProcessRecord> FrozenProcessJournal::readUnsafe() const
{
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(fileURL_, error))) {
        return {};
    }
    // Capped and never blocking: a FIFO, a device or a huge file here reads as unreadable.
    const auto contents = linux_text::readFile(fileURL_, linux_text::smallFileLimit);
    auto decoded = contents ? decode(*contents) : std::nullopt;
    if (decoded && !decoded->damaged) {
        return std::move(decoded->records);
    }
    // Kept whole for a person to read, unreadable records included; the readable ones stay the journal.
    std::vector<FrozenProcessRecord> records = decoded ? std::move(decoded->records) : std::vector<FrozenProcessRecord> {};
    if (setAsideWithTimestamp(fileURL_)) {
        saveUnsafe(records);
    }
    return records;
}

void FrozenProcessJournal::saveUnsafe(const std::vector<FrozenProcessRecord>& records) const
{
    if (records.empty()) {
        ::unlink(fileURL_.c_str());
        return;
    }
    const auto folder = fileURL_.parent_path();
    createFolder(folder);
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
    if (::rename(pattern.c_str(), fileURL_.c_str()) != 0) {
        ::unlink(pattern.c_str());
        return;
    }
    syncFolder(folder);
}

void FrozenProcessJournal::recordFrozen(std::int32_t pid, std::optional<Instant> startTime,
    const std::string& name, std::optional<ProcessBootStart> bootStart)
{
    std::lock_guard guard(lock_);
    auto records = readUnsafe();
    std::erase_if(records, [pid](const FrozenProcessRecord& record) { return record.pid == pid; });
    FrozenProcessRecord record { .pid = pid,
        .startTimeEpochMs = startTime ? std::optional(epochMilliseconds(*startTime)) : std::nullopt,
        .name = name,
        .frozenAtEpochMs = epochMilliseconds(std::chrono::system_clock::now()),
        .bootStart = std::move(bootStart) };
    records.push_back(std::move(record));
    saveUnsafe(records);
}

void FrozenProcessJournal::removeFrozen(std::int32_t pid)
{
    std::lock_guard guard(lock_);
    auto records = readUnsafe();
    if (std::erase_if(records, [pid](const FrozenProcessRecord& record) { return record.pid == pid; }) > 0) {
        saveUnsafe(records);
    }
}

std::vector<FrozenProcessRecord> FrozenProcessJournal::loadAll()
{
    std::lock_guard guard(lock_);
    return readUnsafe();
}

void FrozenProcessJournal::clearAll()
{
    std::lock_guard guard(lock_);
    // Reading first sets a damaged journal aside, so what it held is kept.
    readUnsafe();
    ::unlink(fileURL_.c_str());
}

bool FrozenProcessJournal::matchesStartTime(
    const FrozenProcessRecord& record, std::optional<Instant> currentStartTime)
{
    if (!record.startTimeEpochMs || !currentStartTime) {
        return true;
    }
    const auto difference = *record.startTimeEpochMs - epochMilliseconds(*currentStartTime);
    return difference >= -2000 && difference <= 2000;
}

bool FrozenProcessJournal::matchesStartTime(std::optional<Instant> recordedStartTime, std::optional<Instant> currentStartTime)
{
    const FrozenProcessRecord record { .pid = 0,
        .startTimeEpochMs = recordedStartTime ? std::optional(epochMilliseconds(*recordedStartTime)) : std::nullopt,
        .name = {} };
    return matchesStartTime(record, currentStartTime);
}

bool FrozenProcessJournal::matchesStart(const FrozenProcessRecord& record,
    std::optional<Instant> currentStartTime, const std::optional<ProcessBootStart>& currentBootStart)
{
    if (record.bootStart && currentBootStart) {
        return *record.bootStart == *currentBootStart;
    }
    return matchesStartTime(record, currentStartTime);
}

}
