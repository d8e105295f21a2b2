#include "core/Platform/NetworkInterfaceReader.hpp"

#include <ifaddrs.h>
#include <netinet/in.h>

#include <charconv>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>
#include <vector>

namespace orvantis
{
namespace
{

std::string_view trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

class LinuxNetworkInterfaceReader final : public NetworkInterfaceReader
{
public:
    explicit LinuxNetworkInterfaceReader(std::filesystem::path root)
        : root_(std::move(root))
    {
    }

    std::optional<std::vector<InterfaceAddressEntry>> listAddresses() const override
    {
        ifaddrs* list = nullptr;
        if (getifaddrs(&list) != 0)
            return std::nullopt;
        std::vector<InterfaceAddressEntry> entries;
        for (const ifaddrs* item = list; item != nullptr; item = item->ifa_next) {
            if (item->ifa_name == nullptr)
                continue;
            InterfaceAddressEntry entry;
            entry.name = item->ifa_name;
            entry.flags = item->ifa_flags;
            if (item->ifa_addr != nullptr) {
                switch (item->ifa_addr->sa_family) {
                case AF_INET:
                    entry.kind = InterfaceAddressEntry::Kind::inet;
                    std::memcpy(&entry.address, item->ifa_addr, sizeof(sockaddr_in));
                    break;
                case AF_INET6:
                    entry.kind = InterfaceAddressEntry::Kind::inet6;
                    std::memcpy(&entry.address, item->ifa_addr, sizeof(sockaddr_in6));
                    break;
                case AF_PACKET:
                    entry.kind = InterfaceAddressEntry::Kind::link;
                    break;
                default:
                    break;
                }
            }
            entries.push_back(std::move(entry));
        }
        freeifaddrs(list);
        return entries;
    }

    std::unordered_map<std::string, LinkByteCounters> readCounters() const override
    {
        std::ifstream file(root_ / "proc/net/dev", std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        return parseProcNetDev(text);
    }

    std::uint64_t monotonicNanos() const override
    {
        timespec now {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000U
            + static_cast<std::uint64_t>(now.tv_nsec);
    }

private:
    std::filesystem::path root_;
};

}

std::unordered_map<std::string, LinkByteCounters> parseProcNetDev(std::string_view text)
{
    // "  name: rxBytes rxPackets ... (8 receive fields) txBytes ...", after two heading lines.
    std::unordered_map<std::string, LinkByteCounters> counters;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const auto colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view name = trimmed(line.substr(0, colon));
        if (name.empty() || name.find('|') != std::string_view::npos)
            continue;
        std::vector<std::uint64_t> fields;
        std::string_view rest = line.substr(colon + 1);
        bool readable = true;
        while (readable) {
            const auto start = rest.find_first_not_of(" \t\r");
            if (start == std::string_view::npos)
                break;
            rest.remove_prefix(start);
            std::uint64_t value = 0;
            const auto [next, failure] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
            readable = failure == std::errc()
                && (next == rest.data() + rest.size() || *next == ' ' || *next == '\t' || *next == '\r');
            if (readable) {
                fields.push_back(value);
                rest.remove_prefix(static_cast<std::size_t>(next - rest.data()));
            }
        }
        if (!readable || fields.size() < 9)
            continue;
        counters[std::string(name)] = { fields[0], fields[8] };
    }
    return counters;
}

std::unique_ptr<NetworkInterfaceReader> makeLinuxNetworkInterfaceReader(std::filesystem::path root)
{
    return std::make_unique<LinuxNetworkInterfaceReader>(std::move(root));
}

}
