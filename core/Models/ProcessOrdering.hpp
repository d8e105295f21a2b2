#pragma once

#include "core/Models/ProcessHierarchy.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace orvantis {

// The figures one row is ordered by, taken once per row so a sort does not recompute them.
struct ProcessOrderKeys {
    std::int32_t pid = 0;
    double cpu = 0;
    double fallbackCPU = 0;
    std::uint64_t memory = 0;
    std::uint64_t diskBytesPerSec = 0;
    double power = 0;
    int threads = 0;
    std::string_view status;
    std::string_view userName;
    std::string nameKey;
    std::string userKey;
};

// Whether a row comes before another under the table's column rules (a stable sort keeps ties).
class ProcessOrdering {
public:
    ProcessOrdering(ProcessSortColumn column, bool ascending)
        : column_(column)
        , ascending_(ascending)
    {
    }

    // Figures that are not numbers count as 0.
    ProcessOrderKeys keys(const ProcessEntry& entry, double cpu, double fallbackCPU, std::uint64_t memory,
        std::uint64_t diskBytesPerSec, double power, int threads) const;
    bool before(const ProcessOrderKeys& a, const ProcessOrderKeys& b) const;

private:
    ProcessSortColumn column_;
    bool ascending_;
};

}
