#pragma once

#include "core/Models/ProcessInfoModel.hpp"
#include "core/Models/TelemetryModels.hpp"

#include "OrvantisSockets.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <unordered_map>
#include <vector>

namespace orvantis
{

using ProcessByPID = std::unordered_map<std::int32_t, ProcessEntry>;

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

    // Entries for raw bridge records, owners looked up in the map, sorted: TCP before UDP, then by
    // port, then by owner name in the user's locale; ties keep the records' order.
    static std::vector<ListeningPortEntry> fromRecords(
        std::span<const OrvantisListeningPort> records, const ProcessByPID& processByPID);
};

}
