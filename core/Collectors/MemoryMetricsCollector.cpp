/*
 * Builds a memory snapshot from Linux counters by first converting them to page counts and then
 * combining those into byte figures. Used memory is the sum of application, wired and compressed
 * memory, and the available figure is whatever remains of the total given at construction. The
 * paging counters of the last sample are kept so that each snapshot can report their growth.
 * Pressure is decided last, since it may depend on the used figure.
 */
#include "core/Collectors/MemoryMetricsCollector.hpp"

#include "core/Platform/linux/LinuxMemoryReader.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

namespace orvantis
{

namespace
{

// Stands in when the reader reports a page size of 0, which would otherwise be a divisor.
constexpr std::uint64_t fallbackPageSize = 16384;

std::uint64_t saturatingSubtract(std::uint64_t left, std::uint64_t right)
{
    return left > right ? left - right : 0;
}

// Growth since the last sample; the first sample and a counter that went back give 0. The old
// value is compared before it is overwritten, and the new one becomes the baseline in every case.
std::uint64_t pagingDelta(std::optional<std::uint64_t>& previous, std::uint64_t current)
{
    const std::uint64_t delta = previous && *previous <= current ? current - *previous : 0;
    previous = current;
    return delta;
}

// The page counts the formula is written for, made from the Linux counters.
struct PageCounts {
    std::uint64_t free = 0;
    std::uint64_t active = 0;
    std::uint64_t inactive = 0;
    std::uint64_t wired = 0;
    // Not filled from the Linux counters, so it stays 0 and changes neither the application nor
    // the cached figure.
    std::uint64_t purgeable = 0;
    std::uint64_t compressor = 0;
    std::uint64_t external = 0;
    std::uint64_t internal = 0;
};

PageCounts pageCounts(const MemoryCounters& counters, std::uint64_t pageSize)
{
    auto kib = [](const std::optional<std::uint64_t>& value) { return value.value_or(0); };
    // Rounds down to whole pages: 10 KiB at 4,096 bytes per page gives 2.
    auto pagesOfKiB = [&](std::uint64_t value) { return value * 1024 / pageSize; };

    const std::uint64_t total = kib(counters.memTotalKiB);
    // Without the kernel's own estimate, free and reclaimable memory are added up. The cap at the
    // total keeps the sum from exceeding the machine's memory.
    const std::uint64_t available = counters.memAvailableKiB
        ? *counters.memAvailableKiB
        : std::min(kib(counters.memFreeKiB) + kib(counters.buffersKiB) + kib(counters.cachedKiB)
                + kib(counters.sReclaimableKiB),
            total);
    // What `free` shows as used, split into kernel slabs, compressed memory and the rest.
    const std::uint64_t used = saturatingSubtract(total, available);
    // Part of the slab memory can be reclaimable and thus already counted as available, so the
    // wired share is limited to what is used.
    const std::uint64_t wired = std::min(kib(counters.slabKiB), used);

    PageCounts pages;
    pages.free = pagesOfKiB(kib(counters.memFreeKiB));
    pages.active = pagesOfKiB(kib(counters.activeKiB));
    pages.inactive = pagesOfKiB(kib(counters.inactiveKiB));
    pages.wired = pagesOfKiB(wired);
    // The two sources differ in unit, KiB and bytes, and are added as bytes before the division.
    pages.compressor = (kib(counters.zswapKiB) * 1024 + counters.zramUsedBytes) / pageSize;
    // With 4,096-byte pages, 6,000,000 KiB used are 1,500,000 pages; less 100,000 wired and
    // 200,000 compressed, 1,200,000 remain. The subtraction stops at 0 if the compressed share is
    // larger than the rest.
    pages.internal = saturatingSubtract(saturatingSubtract(pagesOfKiB(used), pages.wired), pages.compressor);
    // Shared memory is part of the kernel's cached figure but is not backed by ordinary files, so
    // it is taken out.
    pages.external = pagesOfKiB(
        saturatingSubtract(kib(counters.buffersKiB) + kib(counters.cachedKiB), kib(counters.shmemKiB))
        + kib(counters.sReclaimableKiB));
    return pages;
}

}

// A kernel level of 1, 2 or 4 decides alone; an absent or different level leaves the decision to
// the used share. Both limits are exclusive: 12 of 16 GiB is 0.75 and gives a warning, while
// exactly 0.72 is still normal.
MemoryPressureLevel readMemoryPressure(
    std::optional<int> kernelLevel, std::uint64_t usedBytes, std::uint64_t totalBytes)
{
    if (kernelLevel == 1) {
        return MemoryPressureLevel::normal;
    }
    if (kernelLevel == 2) {
        return MemoryPressureLevel::warning;
    }
    if (kernelLevel == 4) {
        return MemoryPressureLevel::critical;
    }
    if (totalBytes == 0) {
        return MemoryPressureLevel::normal;
    }
    const double ratio = static_cast<double>(usedBytes) / static_cast<double>(totalBytes);
    if (ratio > 0.88) {
        return MemoryPressureLevel::critical;
    }
    if (ratio > 0.72) {
        return MemoryPressureLevel::warning;
    }
    return MemoryPressureLevel::normal;
}

// Full stalls are checked first because they outrank partial ones. A low stall returns no level
// rather than 1, so that nearly full memory can still raise the pressure.
std::optional<int> kernelPressureLevel(const std::optional<MemoryStall>& stall)
{
    if (!stall) {
        return std::nullopt;
    }
    if (stall->fullAvg10.value_or(0) >= 10) {
        return 4;
    }
    if (stall->someAvg10.value_or(0) >= 10) {
        return 2;
    }
    return std::nullopt;
}

MemoryMetricsCollector::MemoryMetricsCollector(std::uint64_t totalMemoryBytes)
    : MemoryMetricsCollector(totalMemoryBytes, std::make_shared<LinuxMemoryReader>())
{
}

MemoryMetricsCollector::MemoryMetricsCollector(
    std::uint64_t totalMemoryBytes, std::shared_ptr<MemoryReader> reader)
    : reader_(std::move(reader))
    , totalMemoryBytes_(totalMemoryBytes)
{
}

MemorySnapshot MemoryMetricsCollector::sample()
{
    const std::uint64_t total = totalMemoryBytes_;
    std::uint64_t pageSize = reader_->pageSize();
    if (pageSize == 0) {
        pageSize = fallbackPageSize;
    }
    const auto counters = reader_->readCounters();

    MemorySnapshot snapshot;
    snapshot.timestamp = std::chrono::system_clock::now();
    snapshot.totalBytes = total;
    // Without usable counters all memory is shown as available, and the paging baselines stay
    // untouched for the next sample.
    if (!counters || counters->memTotalKiB.value_or(0) == 0) {
        snapshot.availableBytes = total;
        snapshot.freeBytes = total;
        return snapshot;
    }

    const auto pages = pageCounts(*counters, pageSize);
    snapshot.appMemoryBytes = saturatingSubtract(pages.internal, pages.purgeable) * pageSize;
    snapshot.wiredBytes = pages.wired * pageSize;
    snapshot.compressedBytes = pages.compressor * pageSize;
    snapshot.cachedFilesBytes = (pages.external + pages.purgeable) * pageSize;
    snapshot.freeBytes = pages.free * pageSize;
    snapshot.activeBytes = pages.active * pageSize;
    snapshot.inactiveBytes = pages.inactive * pageSize;
    const std::uint64_t used = snapshot.appMemoryBytes + snapshot.wiredBytes + snapshot.compressedBytes;
    // The total and the counters come from different sources and may disagree. The cap keeps the
    // subtraction below from wrapping.
    snapshot.usedBytes = std::min(used, total);
    snapshot.availableBytes = total - snapshot.usedBytes;

    snapshot.pageinsDelta = pagingDelta(previousPageins_, counters->swapInPages.value_or(0));
    snapshot.pageoutsDelta = pagingDelta(previousPageouts_, counters->swapOutPages.value_or(0));

    // Without a swap total the swap figures keep their defaults.
    if (counters->swapTotalKiB) {
        snapshot.swapTotalBytes = *counters->swapTotalKiB * 1024;
        snapshot.swapUsedBytes
            = saturatingSubtract(*counters->swapTotalKiB, counters->swapFreeKiB.value_or(0)) * 1024;
    }
    snapshot.pressure
        = readMemoryPressure(kernelPressureLevel(reader_->readStall()), snapshot.usedBytes, total);
    return snapshot;
}

}
