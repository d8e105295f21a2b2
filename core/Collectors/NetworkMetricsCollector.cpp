/*
 * Merges the address entries and byte counters supplied by a reader into one row per interface,
 * with receive and send rates and running session totals. sample() groups the entries by name,
 * subtracts the counters kept from the previous call and then stores the new ones as the next
 * baseline. An interface without a baseline therefore shows zero rates and adds nothing to the
 * session totals in that call. Address text is cached between calls under the raw bytes of the
 * address, because the same addresses come back in each sample.
 */
#include "core/Collectors/NetworkMetricsCollector.hpp"

#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <unordered_set>
#include <vector>

namespace orvantis
{
namespace
{

struct Accumulator {
    bool isUp = false;
    std::uint64_t rxTotal = 0;
    std::uint64_t txTotal = 0;
    std::vector<std::string> addresses;
};

bool startsWithAny(std::string_view name, std::initializer_list<std::string_view> prefixes)
{
    return std::ranges::any_of(
        prefixes, [name](std::string_view prefix) { return name.starts_with(prefix); });
}

// Bridges, veth ends and peer-to-peer links repeat traffic that another interface already carries.
bool countsTowardTotals(std::string_view name)
{
    // The listed names are prefixes, while docker0 must match as a whole: "veth3" and "br-12ab"
    // are left out, "eth0" counts. An interface left out here still gets its own row and rates.
    return !startsWithAny(name, { "bridge", "awdl", "llw", "br-", "virbr", "veth" }) && name != "docker0";
}

}

NetworkMetricsCollector::NetworkMetricsCollector()
    : NetworkMetricsCollector(
        std::shared_ptr<const NetworkInterfaceReader>(makeLinuxNetworkInterfaceReader()))
{
}

NetworkMetricsCollector::NetworkMetricsCollector(std::shared_ptr<const NetworkInterfaceReader> reader)
    : reader_(std::move(reader))
{
}

std::optional<std::string> NetworkMetricsCollector::numericAddress(const sockaddr_storage& address)
{
    // getnameinfo expects the size that belongs to the address family. Anything other than
    // AF_INET6 is measured as IPv4.
    const socklen_t length = address.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    std::array<char, NI_MAXHOST> host {};
    // NI_NUMERICHOST keeps this a plain conversion to text; without it, each new address could
    // wait on a name lookup.
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host.data(), host.size(), nullptr, 0,
            NI_NUMERICHOST)
        != 0)
        return std::nullopt;
    // The zone ("%eth0") of a link-local address names the interface the row already shows.
    std::string_view text(host.data());
    // "fe80::1%eth0" has its percent sign at 7, so the first seven characters are returned.
    // Without a percent sign the whole text is returned. A leading percent sign is dropped and the
    // search repeated, so an empty address is never returned as text.
    while (!text.empty()) {
        const auto percent = text.find('%');
        if (percent != 0)
            return std::string(text.substr(0, percent));
        text.remove_prefix(1);
    }
    return std::nullopt;
}

std::optional<std::string> NetworkMetricsCollector::cachedNumericAddress(const sockaddr_storage& address)
{
    // The same few addresses every second: each is written out once.
    const std::size_t length = address.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    // The key covers the length of the address family and not the whole sockaddr_storage, so bytes
    // behind the address cannot make equal addresses look different.
    std::string key(reinterpret_cast<const char*>(&address), length);
    if (const auto found = addressTexts_.find(key); found != addressTexts_.end())
        return found->second;
    // Bounds the cache at 256 entries. It is emptied as a whole, and addresses still in use are
    // simply written out again.
    if (addressTexts_.size() >= 256)
        addressTexts_.clear();
    // A failed conversion is stored too, as an empty optional, and is not tried again while its
    // entry lasts.
    return addressTexts_.emplace(std::move(key), numericAddress(address)).first->second;
}

std::string NetworkMetricsCollector::friendlyInterfaceName(std::string_view name)
{
    // The exact name has to be tested before the "en" prefix, which would also match en0. "enp3s0"
    // falls through to the prefix and becomes "enp3s0 (Ethernet / USB)".
    if (name == "en0")
        return "en0 (Wi-Fi / Primary)";
    if (name.starts_with("en"))
        return std::string(name) + " (Ethernet / USB)";
    if (name.starts_with("utun"))
        return std::string(name) + " (VPN / Tunnel)";
    if (name.starts_with("bridge"))
        return std::string(name) + " (Bridge)";
    return std::string(name);
}

NetworkSnapshot NetworkMetricsCollector::sample()
{
    NetworkSnapshot snapshot;
    // Filled in ahead of the early return, so that a sample without interfaces still reports the
    // session so far.
    snapshot.sessionRxBytes = sessionRxBytes;
    snapshot.sessionTxBytes = sessionTxBytes;
    const auto entries = reader_->listAddresses();
    // The stored counters stay untouched here. The next successful sample then measures its rates
    // across the longer gap, and the bytes moved meanwhile still reach the session totals.
    if (!entries || entries->empty()) {
        snapshot.timestamp = std::chrono::system_clock::now();
        return snapshot;
    }
    // One time serves all interfaces of this sample. It is a monotonic reading because a wall
    // clock can be set back between two samples.
    const std::uint64_t now = reader_->monotonicNanos();
    const auto counters = reader_->readCounters();

    std::map<std::string, Accumulator> byName;
    for (const InterfaceAddressEntry& entry : *entries) {
        Accumulator& accumulator = byName[entry.name];
        // One entry with both flags is enough to mark the interface as up; later entries of the
        // same name do not clear it.
        if ((entry.flags & IFF_UP) != 0 && (entry.flags & IFF_RUNNING) != 0)
            accumulator.isUp = true;
        switch (entry.kind) {
        case InterfaceAddressEntry::Kind::inet:
        case InterfaceAddressEntry::Kind::inet6:
            if (auto text = cachedNumericAddress(entry.address);
                text && std::ranges::find(accumulator.addresses, *text) == accumulator.addresses.end())
                accumulator.addresses.push_back(std::move(*text));
            break;
        // Counters are added at the link entry and not at the address entries, otherwise an
        // interface with three addresses would add its bytes three times.
        case InterfaceAddressEntry::Kind::link:
            if (const auto found = counters.find(entry.name); found != counters.end()) {
                accumulator.rxTotal += found->second.rxBytes;
                accumulator.txTotal += found->second.txBytes;
            }
            break;
        case InterfaceAddressEntry::Kind::none:
            break;
        }
    }

    // The views point into the keys of byName, which must outlive this set; a map does not move
    // its keys when it is changed.
    std::unordered_set<std::string_view> stored;
    for (auto& [name, accumulator] : byName) {
        if (name.starts_with("lo"))
            continue;
        // Hides interfaces with neither traffic nor address, apart from three name groups. A
        // hidden interface stores no baseline, so its first visible sample shows zero rates.
        if (accumulator.rxTotal == 0 && accumulator.txTotal == 0 && accumulator.addresses.empty()
            && !startsWithAny(name, { "en", "utun", "bridge" }))
            continue;
        double rxRate = 0;
        double txRate = 0;
        // The time must have advanced: this keeps the unsigned subtraction from wrapping and the
        // division below from meeting zero.
        if (const auto previous = previousByInterface.find(name);
            previous != previousByInterface.end() && previous->second.timestampNanos < now) {
            const double interval
                = static_cast<double>(now - previous->second.timestampNanos) / 1'000'000'000.0;
            if (interval > 0) {
                // A counter that went back (reset, or a replaced interface) loses that interval.
                const std::uint64_t rxDelta = accumulator.rxTotal >= previous->second.rxBytes
                    ? accumulator.rxTotal - previous->second.rxBytes
                    : 0;
                const std::uint64_t txDelta = accumulator.txTotal >= previous->second.txBytes
                    ? accumulator.txTotal - previous->second.txBytes
                    : 0;
                // 3,000,000 bytes in 1.5 s give 2,000,000 bytes per second.
                rxRate = static_cast<double>(rxDelta) / interval;
                txRate = static_cast<double>(txDelta) / interval;
                if (countsTowardTotals(name)) {
                    sessionRxBytes += rxDelta;
                    sessionTxBytes += txDelta;
                    snapshot.rxBytesPerSec += rxRate;
                    snapshot.txBytesPerSec += txRate;
                }
            }
        }
        // Must follow the rate calculation, which still reads the old counters through the
        // iterator.
        previousByInterface[name] = { accumulator.rxTotal, accumulator.txTotal, now };
        stored.insert(name);
        std::ranges::sort(accumulator.addresses);
        snapshot.interfaces.push_back({ name, friendlyInterfaceName(name), std::move(accumulator.addresses),
            accumulator.isUp, rxRate, txRate, accumulator.rxTotal, accumulator.txTotal });
    }
    // Interfaces that are gone take their counters with them; containers create and drop them by the
    // thousand.
    std::erase_if(previousByInterface, [&stored](const auto& item) { return !stored.contains(item.first); });

    // Active interfaces, meaning up and with an address, come first, then en0 within its group,
    // then the rest by name. Names are unique here, so the order is the same from sample to
    // sample.
    std::ranges::stable_sort(
        snapshot.interfaces, [](const NetworkInterfaceSnapshot& left, const NetworkInterfaceSnapshot& right) {
            const bool leftActive = left.isUp && !left.addresses.empty();
            const bool rightActive = right.isUp && !right.addresses.empty();
            if (leftActive != rightActive)
                return leftActive;
            if ((left.id == "en0") != (right.id == "en0"))
                return left.id == "en0";
            return left.id < right.id;
        });
    snapshot.sessionRxBytes = sessionRxBytes;
    snapshot.sessionTxBytes = sessionTxBytes;
    snapshot.timestamp = std::chrono::system_clock::now();
    return snapshot;
}

}
