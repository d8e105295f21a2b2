#pragma once

#include "core/Models/ProcessInfoModel.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orvantis {

// A working node of the process table builder. Nodes live in one arena and refer to each other by
// index, so the passes can update a node in place wherever it is referenced.
struct MutableNode {
    ProcessEntry entry;
    std::vector<std::size_t> children;
    double inclusiveCPURaw = 0;
    double inclusiveCPUNormalized = 0;
    std::uint64_t inclusiveMemoryBytes = 0;
    int inclusiveThreadCount = 0;
    std::uint64_t inclusiveDiskReadBytes = 0;
    std::uint64_t inclusiveDiskWriteBytes = 0;
    std::uint64_t inclusiveDiskReadBytesPerSec = 0;
    std::uint64_t inclusiveDiskWriteBytesPerSec = 0;
    double inclusivePowerWatts = 0;
    int descendantCount = 0;
    std::vector<std::int32_t> allDescendantPIDs;
    bool matchesDirectFilter = false;
    bool hasMatchingDescendant = false;
};

struct ProcessForest {
    std::vector<MutableNode> nodes;
    std::vector<std::size_t> roots;
};

using ProcessPidMap = std::unordered_map<std::int32_t, const ProcessEntry*>;

namespace process_forest {

// Every process under its parent process; parent cycles are broken by ascending pid.
ProcessForest buildPPIDForest(const std::vector<ProcessEntry>& processes, const ProcessPidMap& pidMap);
// Every GUI application heads a group of the processes that belong to it; daemons gather under the
// topmost process of their name chain.
ProcessForest buildSmartGroupForest(const std::vector<ProcessEntry>& processes, const ProcessPidMap& pidMap);

std::optional<std::string> outermostAppBundlePath(std::string_view path);
bool sharesDaemonRootName(std::string_view childName, std::string_view parentName);

}

}
