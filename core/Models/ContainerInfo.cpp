/*
 * Hashes containers and their ports over the same fields that their operator== compares, so equal
 * values get equal hashes.
 */
#include "core/Models/ContainerInfo.hpp"

namespace {

// The shifted copies of the seed make the result depend on order, so the same values in swapped
// fields normally hash differently.
void mix(std::size_t& seed, std::size_t value)
{
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

}

std::size_t std::hash<orvantis::ContainerPortMapping>::operator()(
    const orvantis::ContainerPortMapping& port) const noexcept
{
    std::size_t seed = std::hash<std::int64_t> {}(port.privatePort);
    mix(seed, std::hash<std::optional<std::int64_t>> {}(port.publicPort));
    mix(seed, std::hash<std::string> {}(port.protocolType));
    mix(seed, std::hash<std::optional<std::string>> {}(port.ip));
    return seed;
}

std::size_t std::hash<orvantis::ContainerInfo>::operator()(const orvantis::ContainerInfo& container) const noexcept
{
    std::size_t seed = std::hash<std::string> {}(container.id);
    // Pointers keep the initializer list from copying the strings.
    for (const std::string* text : { &container.shortID, &container.name, &container.image, &container.state,
             &container.status, &container.runtime, &container.socketPath }) {
        mix(seed, std::hash<std::string> {}(*text));
    }
    // Port order counts, as it does in the vector comparison.
    for (const auto& port : container.ports) {
        mix(seed, std::hash<orvantis::ContainerPortMapping> {}(port));
    }
    return seed;
}
