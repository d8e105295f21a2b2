/*
 * Judges a block device by its name alone: excluded families first, then two partition naming
 * schemes, and a name of no known family is refused.
 */
#include "core/Collectors/WholeDiskFilter.hpp"

#include <array>

namespace orvantis
{

bool countsAsWholeDisk(std::string_view name)
{
    for (const std::string_view skipped : { "loop", "ram", "zram", "dm-", "sr" }) {
        if (name.starts_with(skipped)) {
            return false;
        }
    }
    // nvme0n1p1 and mmcblk0p2 are partitions.
    for (const std::string_view prefix : { "nvme", "mmcblk" }) {
        if (name.starts_with(prefix)) {
            // "nvme0n1" leaves "0n1", without a p; "nvme0n1p1" leaves "0n1p1".
            return name.substr(prefix.size()).find('p') == std::string_view::npos;
        }
    }
    // sda1 is a partition.
    for (const std::string_view prefix : { "sd", "vd", "xvd", "hd" }) {
        if (name.starts_with(prefix)) {
            // The matched prefix guarantees that back() has a character.
            return !(name.back() >= '0' && name.back() <= '9');
        }
    }
    return false;
}

}
