#pragma once

#include <string_view>

namespace orvantis
{

// Whether a block device of the kernel's disk statistics is a whole disk. Partitions, loop,
// RAM, zram, device-mapper and optical devices are not, so no byte is counted twice.
// Local and remote Linux hosts use this same rule.
bool countsAsWholeDisk(std::string_view name);

}
