#pragma once

#include "core/Models/ProcessHierarchy.hpp"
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
struct MutableNode : SubtreeTotals {
    ProcessEntry entry;
    std::vector<std::size_t> children;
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
