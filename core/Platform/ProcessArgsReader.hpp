#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvantis {

// Raw reads behind a process's developer context.
class ProcessArgsReader {
public:
    virtual ~ProcessArgsReader() = default;
    // The current directory of the process; empty when it cannot be read.
    virtual std::string workingDirectory(std::int32_t pid) = 0;
    // Arguments and environment in the argc / executable path / padding / argv / environment layout
    // (argc a little-endian 32-bit integer, every string NUL-terminated); empty when unreadable.
    virtual std::vector<std::uint8_t> argumentsAndEnvironment(std::int32_t pid) = 0;
};

}
