#pragma once

#include <cstddef>
#include <vector>

namespace orvantis {

// Positions of the frames kept when count frames are thinned to maxPoints: count / maxPoints wide
// buckets, each represented by its first frame of highest CPU total (a NaN never wins and is never
// beaten). Every position when nothing needs thinning.
template <typename CpuTotalAt>
std::vector<std::size_t> peakRepresentativePositions(std::size_t count, int maxPoints, CpuTotalAt cpuTotalAt)
{
    std::vector<std::size_t> positions;
    if (maxPoints <= 0 || count <= static_cast<std::size_t>(maxPoints)) {
        positions.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            positions.push_back(i);
        }
        return positions;
    }
    positions.reserve(static_cast<std::size_t>(maxPoints));
    const double width = static_cast<double>(count) / static_cast<double>(maxPoints);
    for (int bucket = 0; bucket < maxPoints; ++bucket) {
        const auto start = static_cast<std::size_t>(width * static_cast<double>(bucket));
        auto end = static_cast<std::size_t>(width * static_cast<double>(bucket + 1));
        if (end > count) {
            end = count;
        }
        if (start >= end) {
            continue;
        }
        std::size_t best = start;
        for (std::size_t i = start + 1; i < end; ++i) {
            if (cpuTotalAt(i) > cpuTotalAt(best)) {
                best = i;
            }
        }
        positions.push_back(best);
    }
    return positions;
}

}
