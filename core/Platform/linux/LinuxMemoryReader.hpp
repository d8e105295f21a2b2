#pragma once

#include "core/Platform/MemoryReader.hpp"
#include "core/Platform/linux/SysfsText.hpp"

#include <filesystem>

namespace orvantis
{

// /proc/meminfo, /proc/vmstat, /proc/pressure/memory and /sys/block/zram*/mm_stat below a root.
class LinuxMemoryReader final : public MemoryReader
{
public:
    // pageSize 0 takes this machine's page size.
    explicit LinuxMemoryReader(std::filesystem::path root = "/", std::size_t pageSize = 0);

    std::size_t pageSize() override;
    std::optional<MemoryCounters> readCounters() override;
    std::optional<MemoryStall> readStall() override;

private:
    std::filesystem::path root_;
    linux_text::KeptFile meminfo_;
    linux_text::KeptFile vmstat_;
    linux_text::KeptFile pressure_;
    std::size_t pageSize_;
};

}
