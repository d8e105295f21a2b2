#pragma once

#include "core/Models/ProcessInfoModel.hpp"
#include "core/Models/TelemetryModels.hpp"

#include "OrvantisSockets.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <unordered_map>
#include <vector>

namespace orvantis
{

using ProcessByPID = std::unordered_map<std::int32_t, ProcessEntry>;

// Which processes hold which listening sockets, kept between the listings of one caller (the sampling
// loop), so that a listing rereads only the descriptors of processes that are new or changed. The
// listings are the same as without it. One caller at a time.
class SocketOwnerCache
{
public:
    explicit SocketOwnerCache(const std::filesystem::path& root = "/");
    ~SocketOwnerCache();
    SocketOwnerCache(const SocketOwnerCache&) = delete;
    SocketOwnerCache& operator=(const SocketOwnerCache&) = delete;

    // Null when it could not be made; the listings then read everything.
    OrvantisSocketOwners* handle() const { return owners_; }
    const std::filesystem::path& root() const { return root_; }
    OrvantisSocketOwnersCounters counters() const;

private:
    std::filesystem::path root_;
    OrvantisSocketOwners* owners_;
};

// Listening TCP and bound UDP sockets of the known processes, with their owners, in display order.
class ListeningPortsCollector
{
public:
    ListeningPortsCollector() = delete;

    // At most this many sockets are ever reported.
    static constexpr std::int32_t capacity = 1024;

    // Lists the sockets of every pid of the map, reading the proc tree below root.
    static std::vector<ListeningPortEntry> collect(
        const ProcessByPID& processByPID, const std::filesystem::path& root = "/");
    // The same, with the owners remembered in the cache since its last listing.
    static std::vector<ListeningPortEntry> collect(
        const ProcessByPID& processByPID, SocketOwnerCache& owners);

    // Entries for raw bridge records, owners looked up in the map, sorted: TCP before UDP, then by
    // port, then by owner name in the user's locale; ties keep the records' order.
    static std::vector<ListeningPortEntry> fromRecords(
        std::span<const OrvantisListeningPort> records, const ProcessByPID& processByPID);

private:
    using Lister = std::function<std::int32_t(const std::int32_t* pids, const std::int32_t* parentPids,
        std::int32_t pidCount, OrvantisListeningPort* ports, std::int32_t capacity)>;
    static std::vector<ListeningPortEntry> collectWith(const ProcessByPID& processByPID, const Lister& list);
};

}
