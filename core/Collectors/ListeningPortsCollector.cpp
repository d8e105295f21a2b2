#include "core/Collectors/ListeningPortsCollector.hpp"

#include "core/Formatting/LocalizedText.hpp"
#include "core/Platform/FixedText.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string>

namespace orvantis
{

std::vector<ListeningPortEntry> ListeningPortsCollector::fromRecords(
    std::span<const OrvantisListeningPort> records, const ProcessByPID& processByPID)
{
    std::vector<ListeningPortEntry> entries;
    entries.reserve(records.size());
    for (const OrvantisListeningPort& record : records) {
        const auto owner = processByPID.find(record.pid);
        const bool known = owner != processByPID.end();
        entries.emplace_back(record.pid, record.port, record.isTCP, record.isIPv6,
            textFromFixedBuffer(record.address, sizeof record.address),
            known ? owner->second.name : fmt::format("PID {}", record.pid),
            known ? owner->second.executablePath : std::string(), known && owner->second.isGUIApp);
    }
    std::ranges::stable_sort(entries, [](const ListeningPortEntry& left, const ListeningPortEntry& right) {
        if (left.isTCP != right.isTCP)
            return left.isTCP;
        if (left.port != right.port)
            return left.port < right.port;
        return localized_text::compareCaseInsensitive(left.processName, right.processName) < 0;
    });
    return entries;
}

std::vector<ListeningPortEntry> ListeningPortsCollector::collect(
    const ProcessByPID& processByPID, const std::filesystem::path& root)
{
    if (processByPID.empty())
        return {};
    std::vector<std::int32_t> pids;
    pids.reserve(processByPID.size());
    for (const auto& [pid, process] : processByPID)
        pids.push_back(pid);
    std::vector<OrvantisListeningPort> slots(capacity);
    const std::string rootText = root.string();
    const std::int32_t count = orvantis_list_listening_ports_at(
        rootText.c_str(), pids.data(), static_cast<std::int32_t>(pids.size()), slots.data(), capacity);
    if (count < 1)
        return {};
    return fromRecords(std::span<const OrvantisListeningPort>(slots).first(
                           static_cast<std::size_t>(std::min(count, capacity))),
        processByPID);
}

}
