#include "core/Platform/NetworkInterfaceReader.hpp"

#include "core/Formatting/PlainText.hpp"
#include "core/Platform/linux/SysfsText.hpp"

#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string_view>
#include <vector>

namespace orvantis
{
namespace
{

// Says whether the interfaces or their addresses may have changed since it was last asked: the kernel
// tells a route socket of every link and address change, so the full listing (a dump of every link
// and address) is made only after one. It belongs to the network namespace of the thread that asks:
// a thread that moved to another is told of a change.
class InterfaceChangeWatch
{
public:
    InterfaceChangeWatch() = default;
    InterfaceChangeWatch(const InterfaceChangeWatch&) = delete;
    InterfaceChangeWatch& operator=(const InterfaceChangeWatch&) = delete;
    ~InterfaceChangeWatch() { close(); }

    bool changed()
    {
        struct stat space {};
        if (::stat("/proc/thread-self/ns/net", &space) != 0) {
            close();
            return true;
        }
        if (socket_ < 0 || space.st_ino != namespace_ || space.st_dev != namespaceDevice_) {
            close();
            open();
            namespace_ = space.st_ino;
            namespaceDevice_ = space.st_dev;
            return true;
        }
        bool changed = false;
        std::array<char, 8192> buffer {};
        for (;;) {
            const ssize_t got = ::recv(socket_, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (got > 0) {
                changed = true;
                continue;
            }
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return changed;
            // Messages were lost (ENOBUFS) or the socket failed: read anew, and watch anew.
            close();
            return true;
        }
    }

private:
    void open()
    {
        socket_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
        if (socket_ < 0)
            return;
        sockaddr_nl address {};
        address.nl_family = AF_NETLINK;
        address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
        if (::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            close();
    }

    void close()
    {
        if (socket_ >= 0)
            ::close(socket_);
        socket_ = -1;
    }

    int socket_ = -1;
    ino_t namespace_ = 0;
    dev_t namespaceDevice_ = 0;
};

class LinuxNetworkInterfaceReader final : public NetworkInterfaceReader
{
public:
    explicit LinuxNetworkInterfaceReader(std::filesystem::path root)
        : root_(std::move(root))
    {
    }

    std::optional<std::vector<InterfaceAddressEntry>> listAddresses() const override
    {
        // Sampled every second, while links and addresses change seldom: the last listing is kept
        // until the kernel reports a change.
        const std::lock_guard lock(mutex_);
        if (!watch_.changed() && listed_)
            return listed_;
        listed_ = readAddresses();
        return listed_;
    }

    std::unordered_map<std::string, LinkByteCounters> readCounters() const override
    {
        // Not kept open: what it shows depends on the reading thread's network namespace.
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
    static std::optional<std::vector<InterfaceAddressEntry>> readAddresses()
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

    std::filesystem::path root_;
    mutable std::mutex mutex_;
    mutable InterfaceChangeWatch watch_;
    mutable std::optional<std::vector<InterfaceAddressEntry>> listed_;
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
