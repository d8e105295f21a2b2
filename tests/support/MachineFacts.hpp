#pragma once

// This machine's facts as the system's own tools and files state them, for tests that check what the
// program reads against an independent source.

#include <cstdint>
#include <string>

namespace orvantis::test {

struct MachineFacts {
    std::string cpuModel;          // lscpu "Model name"
    std::string architecture;      // uname -m
    std::size_t physicalCores = 0; // distinct CORE,SOCKET pairs of lscpu --parse
    std::string logicalCores;      // getconf _NPROCESSORS_ONLN (online, whatever this process may run on)
    std::uint64_t memoryBytes = 0; // MemTotal of /proc/meminfo
    std::uint64_t pageSize = 0;    // getconf PAGESIZE
    std::uint64_t l1InstructionCache = 0;
    std::uint64_t l1DataCache = 0;
    std::uint64_t l2Cache = 0;     // getconf LEVEL*_SIZE (0 when unknown)
    std::string kernel;            // uname -sr
    std::string osPrettyName;      // PRETTY_NAME of /etc/os-release
    std::string osVersionID;       // VERSION_ID of /etc/os-release
    std::int64_t bootTimeSeconds = 0; // btime of /proc/stat
    std::uint64_t rootSize = 0;    // df -B1 --output=size,avail /
    std::uint64_t rootAvailable = 0;
    std::string hostName;          // hostname
    // Empty when every tool answered, else what went wrong.
    std::string problem;
};

MachineFacts readMachineFacts();

}
