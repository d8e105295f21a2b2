#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace orvantis {

// Time and CPU total of every stored frame that decodes, per host, in time order: enough to choose
// the peak-keeping representatives of a window without reading the payloads.
class FlightFrameIndex {
public:
    struct Entry {
        std::int64_t timestampMs = 0;
        float cpuTotal = 0;
    };

    void clear() { entries_.clear(); }
    void upsert(const std::string& hostId, std::int64_t timestampMs, float cpuTotal);
    void erase(const std::string& hostId, std::int64_t timestampMs);
    void eraseOlderThan(std::int64_t cutoffMs);
    // The host's entries at or after sinceMs, oldest first; valid until the next change.
    std::span<const Entry> since(const std::string& hostId, std::int64_t sinceMs) const;
    std::size_t size() const;

private:
    std::unordered_map<std::string, std::vector<Entry>> entries_;
};

}
