/*
 * Asks a C bridge for the sockets of a given set of processes and turns its fixed-size records
 * into sorted entries with owner details. The cached and uncached listings differ only in the
 * bridge call they pass to a shared routine, which prepares the input arrays, provides the output
 * buffer and bounds the result. The cache object owns a bridge handle that lives as long as it
 * does.
 */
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
        // A pid missing from the map still gets an entry, named for instance "PID 4242", with an
        // empty path and not marked as a GUI app.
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

// Runs one listing through the given bridge call. An empty process map returns at once, without
// calling the bridge.
std::vector<ListeningPortEntry> ListeningPortsCollector::collectWith(
    const ProcessByPID& processByPID, const Lister& list)
{
    if (processByPID.empty())
        return {};
    std::vector<std::int32_t> pids;
    std::vector<std::int32_t> parentPids;
    pids.reserve(processByPID.size());
    parentPids.reserve(processByPID.size());
    // Both arrays are filled in the same pass, so a pid and its parent share one index.
    for (const auto& [pid, process] : processByPID) {
        pids.push_back(pid);
        parentPids.push_back(process.ppid);
    }
    std::vector<OrvantisListeningPort> slots(capacity);
    const std::int32_t count = list(
        pids.data(), parentPids.data(), static_cast<std::int32_t>(pids.size()), slots.data(), capacity);
    // Zero sockets and a negative result both give an empty list.
    if (count < 1)
        return {};
    // The count is capped at the buffer size, so a larger reported number cannot make the span
    // reach past the slots.
    return fromRecords(std::span<const OrvantisListeningPort>(slots).first(
                           static_cast<std::size_t>(std::min(count, capacity))),
        processByPID);
}

std::vector<ListeningPortEntry> ListeningPortsCollector::collect(
    const ProcessByPID& processByPID, const std::filesystem::path& root)
{
    const std::string rootText = root.string();
    // The lambda may hold the root text by reference because it is called before this function
    // returns. This bridge call takes no parent pids, so that argument stays unnamed.
    return collectWith(processByPID,
        [&rootText](const std::int32_t* pids, const std::int32_t*, std::int32_t count,
            OrvantisListeningPort* ports, std::int32_t slots) {
            return orvantis_list_listening_ports_at(rootText.c_str(), pids, count, ports, slots);
        });
}

std::vector<ListeningPortEntry> ListeningPortsCollector::collect(
    const ProcessByPID& processByPID, SocketOwnerCache& owners)
{
    // Without a handle the listing is read afresh from the same root, so the caller gets its
    // entries either way.
    if (owners.handle() == nullptr)
        return collect(processByPID, owners.root());
    return collectWith(processByPID,
        [&owners](const std::int32_t* pids, const std::int32_t* parentPids, std::int32_t count,
            OrvantisListeningPort* ports, std::int32_t slots) {
            return orvantis_list_listening_ports_cached(
                owners.handle(), pids, parentPids, count, ports, slots);
        });
}

SocketOwnerCache::SocketOwnerCache(const std::filesystem::path& root)
    : root_(root)
    , owners_(orvantis_socket_owners_create(root.c_str()))
{
}

// Copying is deleted in the class, so no second object can destroy the same handle.
SocketOwnerCache::~SocketOwnerCache()
{
    orvantis_socket_owners_destroy(owners_);
}

OrvantisSocketOwnersCounters SocketOwnerCache::counters() const
{
    return orvantis_socket_owners_counters(owners_);
}

}
