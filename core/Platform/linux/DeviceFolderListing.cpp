/*
 * Lists folders of devices and keeps the listings of those under /sys/ in a map shared by all
 * threads. Each kept listing carries the device event count it was made under, and a different
 * count makes the next call list the folder again.
 */
#include "core/Platform/linux/DeviceFolderListing.hpp"

#include "OrvantisDeviceEvents.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <unordered_map>

namespace orvantis::linux_text
{

namespace
{

namespace fs = std::filesystem;

std::vector<std::string> listFolder(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    // An error ends the loop, and the names gathered so far are returned.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    std::ranges::sort(names);
    return names;
}

struct Listing {
    std::uint64_t count = 0;
    std::vector<std::string> names;
};

}

std::vector<std::string> deviceFolderEntries(const fs::path& folder)
{
    if (!folder.native().starts_with("/sys/"))
        return listFolder(folder);
    // Asked before listing: a report that arrives while the folder is listed moves the next count.
    const std::uint64_t count = orvantis_device_events_count();
    static std::mutex mutex;
    static std::unordered_map<std::string, Listing> listings;
    const std::lock_guard lock(mutex);
    Listing& listing = listings[folder.native()];
    if (listing.count != count) {
        listing.names = listFolder(folder);
        listing.count = count;
    }
    // Returns a copy made under the lock, so a later refresh cannot change the caller's list.
    return listing.names;
}

}
