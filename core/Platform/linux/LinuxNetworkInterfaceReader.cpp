#include "core/Platform/NetworkInterfaceReader.hpp"

#include "core/Formatting/PlainText.hpp"
#include "core/Platform/linux/SysfsText.hpp"

#include <ifaddrs.h>
#include <netinet/in.h>

#include <cstring>
#include <ctime>
#include <string_view>
#include <vector>

namespace orvantis
{
namespace
{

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
        const auto text = linux_text::readFile(root_ / "proc/net/dev");
        return text ? parseProcNetDev(*text) : std::unordered_map<std::string, LinkByteCounters> {};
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
    for (const std::string_view line : linux_text::splitLines(text)) {
        const auto colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view name = plain_text::trimmed(line.substr(0, colon));
        if (name.empty() || name.find('|') != std::string_view::npos)
            continue;
        std::vector<std::uint64_t> fields;
        bool readable = true;
        for (const std::string_view piece : linux_text::splitWhitespace(line.substr(colon + 1))) {
            const auto value = linux_text::parseUnsigned(piece);
            readable = value.has_value();
            if (!readable)
                break;
            fields.push_back(*value);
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
