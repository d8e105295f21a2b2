#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orvantis
{

// One entry of the system's interface address list.
struct InterfaceAddressEntry {
    enum class Kind { none, inet, inet6, link };

    std::string name;
    unsigned int flags = 0;
    Kind kind = Kind::none;
    // The address itself for inet and inet6 entries.
    sockaddr_storage address {};
};

struct LinkByteCounters {
    std::uint64_t rxBytes = 0;
    std::uint64_t txBytes = 0;
};

// The raw facts the network collector needs. listAddresses() is called before readCounters() in one sample.
class NetworkInterfaceReader
{
public:
    virtual ~NetworkInterfaceReader() = default;
    // The address list in system order; nothing when it cannot be had.
    virtual std::optional<std::vector<InterfaceAddressEntry>> listAddresses() const = 0;
    // 64-bit byte counters by interface name.
    virtual std::unordered_map<std::string, LinkByteCounters> readCounters() const = 0;
    virtual std::uint64_t monotonicNanos() const = 0;
};

// getifaddrs for names, flags and addresses; the counters of root/proc/net/dev.
std::unique_ptr<NetworkInterfaceReader> makeLinuxNetworkInterfaceReader(std::filesystem::path root = "/");

// The counters of a /proc/net/dev text; lines that do not parse are passed over.
std::unordered_map<std::string, LinkByteCounters> parseProcNetDev(std::string_view text);

}
