/*
 * Keeps CPU totals per host in vectors sorted by timestamp, without duplicates. upsert() maintains
 * that order, and the other lookups depend on it because they find their place by binary search.
 */
#include "core/Services/FlightFrameIndex.hpp"

#include <algorithm>

namespace orvantis {

namespace {

template <typename Entries>
auto firstAtOrAfter(Entries& entries, std::int64_t timestampMs)
{
    return std::lower_bound(entries.begin(), entries.end(), timestampMs,
        [](const FlightFrameIndex::Entry& entry, std::int64_t time) { return entry.timestampMs < time; });
}

}

void FlightFrameIndex::upsert(const std::string& hostId, std::int64_t timestampMs, float cpuTotal)
{
    auto& entries = entries_[hostId];
    // Frames arrive in time order almost always.
    if (entries.empty() || entries.back().timestampMs < timestampMs) {
        entries.push_back({ timestampMs, cpuTotal });
        return;
    }
    // A late frame goes in at its sorted place, and one with a known timestamp overwrites the old
    // value.
    auto position = firstAtOrAfter(entries, timestampMs);
    if (position != entries.end() && position->timestampMs == timestampMs) {
        position->cpuTotal = cpuTotal;
    } else {
        entries.insert(position, { timestampMs, cpuTotal });
    }
}

void FlightFrameIndex::erase(const std::string& hostId, std::int64_t timestampMs)
{
    auto found = entries_.find(hostId);
    if (found == entries_.end()) {
        return;
    }
    auto position = firstAtOrAfter(found->second, timestampMs);
    if (position != found->second.end() && position->timestampMs == timestampMs) {
        found->second.erase(position);
    }
}

void FlightFrameIndex::eraseOlderThan(std::int64_t cutoffMs)
{
    for (auto& [host, entries] : entries_) {
        // An entry exactly at the cutoff stays: with 100, 200 and 300 and a cutoff of 200, only
        // 100 goes. The host's key remains even when its list is empty.
        entries.erase(entries.begin(), firstAtOrAfter(entries, cutoffMs));
    }
}

std::span<const FlightFrameIndex::Entry> FlightFrameIndex::since(const std::string& hostId,
    std::int64_t sinceMs) const
{
    auto found = entries_.find(hostId);
    if (found == entries_.end()) {
        return {};
    }
    const auto& entries = found->second;
    auto start = firstAtOrAfter(entries, sinceMs);
    // The span points into the stored vector, so a later change to this host's entries can
    // invalidate it.
    return { entries.data() + (start - entries.begin()), static_cast<std::size_t>(entries.end() - start) };
}

std::size_t FlightFrameIndex::size() const
{
    std::size_t total = 0;
    for (const auto& [host, entries] : entries_) {
        total += entries.size();
    }
    return total;
}

}
