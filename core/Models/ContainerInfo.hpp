/*
 * Plain value types for a container and its ports, with member-wise equality and matching
 * std::hash specialisations, so both can be keys in unordered containers.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvantis {

// One port of a container, published or not.
struct ContainerPortMapping {
    std::int64_t privatePort = 0;
    std::optional<std::int64_t> publicPort;
    std::string protocolType = "tcp";
    std::optional<std::string> ip;

    // A field taken out of this comparison must also leave the hash, or equal values could hash
    // differently.
    bool operator==(const ContainerPortMapping&) const = default;
};

// One running container, identified by its full id.
struct ContainerInfo {
    std::string id;
    std::string shortID;
    std::string name;
    std::string image;
    std::string state;
    std::string status;
    std::string runtime;
    std::string socketPath;
    std::vector<ContainerPortMapping> ports;

    // Compares the whole snapshot, so the same id with a new status is unequal.
    bool operator==(const ContainerInfo&) const = default;
};

}

template <>
struct std::hash<orvantis::ContainerPortMapping> {
    std::size_t operator()(const orvantis::ContainerPortMapping& port) const noexcept;
};

template <>
struct std::hash<orvantis::ContainerInfo> {
    std::size_t operator()(const orvantis::ContainerInfo& container) const noexcept;
};
