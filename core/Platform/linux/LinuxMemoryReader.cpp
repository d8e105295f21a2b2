/*
 * Samples memory use, swap traffic and memory pressure from kernel text files below a root folder.
 * readCounters needs meminfo and adds zram and vmstat figures where they can be had, while
 * readStall works from the pressure file alone. The kept files are bound at construction and read
 * again on each call; zram devices are listed anew each time, so devices that come and go are
 * followed.
 */
#include "core/Platform/linux/LinuxMemoryReader.hpp"

#include "core/Formatting/PlainText.hpp"
#include "core/Platform/linux/DeviceFolderListing.hpp"
#include "core/Platform/linux/SysfsText.hpp"

#include <string_view>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace orvantis
{

namespace
{

namespace fs = std::filesystem;

// Maps a meminfo key to the member of counters that holds it, or null for a key that is not
// tracked. The pointer refers into counters and is valid only as long as that object is.
std::optional<std::uint64_t>* meminfoField(MemoryCounters& counters, std::string_view key)
{
    struct Entry {
        std::string_view key;
        std::optional<std::uint64_t> MemoryCounters::*field;
    };
    static constexpr Entry entries[] = {
        { "MemTotal", &MemoryCounters::memTotalKiB },
        { "MemFree", &MemoryCounters::memFreeKiB },
        { "MemAvailable", &MemoryCounters::memAvailableKiB },
        { "Buffers", &MemoryCounters::buffersKiB },
        { "Cached", &MemoryCounters::cachedKiB },
        { "Shmem", &MemoryCounters::shmemKiB },
        { "SReclaimable", &MemoryCounters::sReclaimableKiB },
        { "Slab", &MemoryCounters::slabKiB },
        { "Active", &MemoryCounters::activeKiB },
        { "Inactive", &MemoryCounters::inactiveKiB },
        { "SwapTotal", &MemoryCounters::swapTotalKiB },
        { "SwapFree", &MemoryCounters::swapFreeKiB },
        { "Zswap", &MemoryCounters::zswapKiB },
    };
    for (const auto& entry : entries) {
        // Whole keys are compared, so "Active(anon)" does not land in the Active field, nor
        // "SwapCached" in Cached.
        if (entry.key == key) {
            return &(counters.*entry.field);
        }
    }
    return nullptr;
}

// Sums the third mm_stat field over the zram devices: two devices with 4096 and 8192 there give
// 12288. Without any device the sum is 0, not absent.
std::uint64_t zramUsedBytes(const fs::path& root)
{
    std::uint64_t total = 0;
    const auto block = linux_text::underRoot(root, "/sys/block");
    for (const auto& name : linux_text::deviceFolderEntries(block)) {
        if (!name.starts_with("zram")) {
            continue;
        }
        // mm_stat: orig_data_size compr_data_size mem_used_total ...
        const auto text = linux_text::readFile(block / name / "mm_stat");
        // A device whose statistics cannot be read adds nothing and does not stop the sum.
        if (!text) {
            continue;
        }
        const auto pieces = linux_text::splitWhitespace(*text);
        if (pieces.size() >= 3) {
            total += linux_text::parseUnsigned(pieces[2]).value_or(0);
        }
    }
    return total;
}

}

LinuxMemoryReader::LinuxMemoryReader(fs::path root, std::size_t pageSize)
    : root_(std::move(root))
    , meminfo_(linux_text::underRoot(root_, "/proc/meminfo"))
    , vmstat_(linux_text::underRoot(root_, "/proc/vmstat"))
    , pressure_(linux_text::underRoot(root_, "/proc/pressure/memory"))
    , pageSize_(pageSize)
{
}

std::size_t LinuxMemoryReader::pageSize()
{
    // A size given at construction wins, which lets a tree recorded on another machine be read
    // with its own page size.
    if (pageSize_ != 0) {
        return pageSize_;
    }
    const long size = sysconf(_SC_PAGESIZE);
    // A failed query gives 0, so callers must check before dividing by the result.
    return size > 0 ? static_cast<std::size_t>(size) : 0;
}

std::optional<MemoryCounters> LinuxMemoryReader::readCounters()
{
    const auto meminfo = meminfo_.read();
    // Without meminfo there is no reading at all, unlike vmstat below, whose absence only leaves
    // the swap counters unset.
    if (!meminfo) {
        return std::nullopt;
    }
    MemoryCounters counters;
    for (const auto line : linux_text::splitLines(*meminfo)) {
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        auto* field = meminfoField(counters, plain_text::trimmed(line.substr(0, colon)));
        const auto words = linux_text::splitWhitespace(line.substr(colon + 1));
        if (field != nullptr && !words.empty()) {
            // Assigned only after a successful parse, so an unreadable number leaves the field as
            // it was.
            if (auto value = linux_text::parseUnsigned(words[0])) {
                *field = value;
            }
        }
    }
    // In bytes, whereas the meminfo fields are in KiB.
    counters.zramUsedBytes = zramUsedBytes(root_);
    if (const auto vmstat = vmstat_.read()) {
        for (const auto line : linux_text::splitLines(*vmstat)) {
            const auto pieces = linux_text::splitWhitespace(line);
            if (pieces.size() < 2) {
                continue;
            }
            if (pieces[0] == "pswpin") {
                // These are page counts, which need pageSize() to become bytes.
                counters.swapInPages = linux_text::parseUnsigned(pieces[1]);
            } else if (pieces[0] == "pswpout") {
                counters.swapOutPages = linux_text::parseUnsigned(pieces[1]);
            }
        }
    }
    return counters;
}

std::optional<MemoryStall> LinuxMemoryReader::readStall()
{
    const auto text = pressure_.read();
    if (!text) {
        return std::nullopt;
    }
    MemoryStall stall;
    // Lines look like: some avg10=0.00 avg60=0.00 avg300=0.00 total=0
    for (const auto line : linux_text::splitLines(*text)) {
        const auto pieces = linux_text::splitWhitespace(line);
        // The ten-second average must be the second piece of the line; lines laid out otherwise
        // are skipped.
        if (pieces.size() < 2 || !pieces[1].starts_with("avg10=")) {
            continue;
        }
        // Skips the six characters of "avg10=", so "avg10=1.25" yields 1.25.
        const auto value = linux_text::parseDouble(pieces[1].substr(6));
        if (pieces[0] == "some") {
            stall.someAvg10 = value;
        } else if (pieces[0] == "full") {
            stall.fullAvg10 = value;
        }
    }
    // One of the two lines is enough for a result; only when neither gave a value is the reading
    // absent.
    if (!stall.someAvg10 && !stall.fullAvg10) {
        return std::nullopt;
    }
    return stall;
}

}
