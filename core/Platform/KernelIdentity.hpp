#pragma once

#include <optional>
#include <string>

namespace orvantis
{

// What uname reports; each part absent when it cannot be read.
struct KernelIdentity {
    std::optional<std::string> sysname;
    std::optional<std::string> release;
    std::optional<std::string> machine;
    std::optional<std::string> nodeName;

    bool operator==(const KernelIdentity&) const = default;
};

}
