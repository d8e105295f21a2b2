/*
 * Describes what the process table can be asked for and what comes back: a request with mode,
 * filters, sorting and expansion state, and a result with rows in display order. SubtreeTotals is
 * the common base of the finished rows and of the builder's working nodes, so figures pass from
 * one to the other by assigning the base part. The enums come with arrays of their cases, which
 * the lookup from raw words searches.
 */
#pragma once

#include "core/Localization/AppLanguage.hpp"
#include "core/Models/ProcessInfoModel.hpp"
#include "core/Models/RawValue.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace orvantis {

enum class ProcessDisplayMode { smartGroups, tree, flat };

// A new mode must be added here and the array size raised, or its raw word will not be found by
// fromRawValue.
inline constexpr std::array<ProcessDisplayMode, 3> allProcessDisplayModes { ProcessDisplayMode::smartGroups,
    ProcessDisplayMode::tree, ProcessDisplayMode::flat };
std::string_view rawValue(ProcessDisplayMode mode);
inline std::string_view id(ProcessDisplayMode mode) { return rawValue(mode); }
std::string_view localizedTitle(ProcessDisplayMode mode, ResolvedLanguage language);
std::string_view systemImage(ProcessDisplayMode mode);
template <>
std::optional<ProcessDisplayMode> fromRawValue<ProcessDisplayMode>(std::string_view word);

enum class ProcessSortColumn { name, pid, status, cpu, memory, diskIO, energy, threads, user };

// As with the modes, a column missing from this array cannot be restored from its raw word.
inline constexpr std::array<ProcessSortColumn, 9> allProcessSortColumns { ProcessSortColumn::name,
    ProcessSortColumn::pid, ProcessSortColumn::status, ProcessSortColumn::cpu, ProcessSortColumn::memory,
    ProcessSortColumn::diskIO, ProcessSortColumn::energy, ProcessSortColumn::threads, ProcessSortColumn::user };
std::string_view rawValue(ProcessSortColumn column);
inline std::string_view id(ProcessSortColumn column) { return rawValue(column); }
std::string_view localizedTitle(ProcessSortColumn column, ResolvedLanguage language);
template <>
std::optional<ProcessSortColumn> fromRawValue<ProcessSortColumn>(std::string_view word);

// The figures of a process together with everything below it in the table.
struct SubtreeTotals {
    double inclusiveCPURaw = 0;
    double inclusiveCPUNormalized = 0;
    std::uint64_t inclusiveMemoryBytes = 0;
    int inclusiveThreadCount = 0;
    std::uint64_t inclusiveDiskReadBytes = 0;
    std::uint64_t inclusiveDiskWriteBytes = 0;
    std::uint64_t inclusiveDiskReadBytesPerSec = 0;
    std::uint64_t inclusiveDiskWriteBytesPerSec = 0;
    double inclusivePowerWatts = 0;

    // A process's own figures, before any child is added.
    static SubtreeTotals of(const ProcessEntry& entry)
    {
        // The values fill the fields by position. Swapping two of the same type, such as read and
        // write bytes, still compiles but puts the figures in the wrong fields.
        return { entry.cpuPercentRaw, entry.cpuPercentNormalized, entry.memoryBytes, entry.threadCount,
            entry.diskReadBytes, entry.diskWriteBytes, entry.diskReadBytesPerSec, entry.diskWriteBytesPerSec,
            entry.powerWattsEstimate };
    }
    // Expects the child to be complete already, so totals must be built from the leaves upwards. A
    // child with 30 of its own and 20 below it arrives as 50, and a parent with 100 then holds
    // 150.
    void add(const SubtreeTotals& child)
    {
        inclusiveCPURaw += child.inclusiveCPURaw;
        inclusiveCPUNormalized += child.inclusiveCPUNormalized;
        inclusiveMemoryBytes += child.inclusiveMemoryBytes;
        inclusiveThreadCount += child.inclusiveThreadCount;
        inclusiveDiskReadBytes += child.inclusiveDiskReadBytes;
        inclusiveDiskWriteBytes += child.inclusiveDiskWriteBytes;
        inclusiveDiskReadBytesPerSec += child.inclusiveDiskReadBytesPerSec;
        inclusiveDiskWriteBytesPerSec += child.inclusiveDiskWriteBytesPerSec;
        inclusivePowerWatts += child.inclusivePowerWatts;
    }

    // What a row shows: the subtree's total when aggregating, otherwise the process's own figure.
    double effectiveCPU(const ProcessEntry& own, bool aggregate, bool normalized) const
    {
        // The entry passed as own has to be the one these totals were started from, otherwise the
        // two settings would describe different processes.
        if (aggregate) {
            return normalized ? inclusiveCPUNormalized : inclusiveCPURaw;
        }
        return normalized ? own.cpuPercentNormalized : own.cpuPercentRaw;
    }
    std::uint64_t effectiveMemoryBytes(const ProcessEntry& own, bool aggregate) const
    {
        return aggregate ? inclusiveMemoryBytes : own.memoryBytes;
    }
    std::uint64_t effectiveDiskBytesPerSec(const ProcessEntry& own, bool aggregate) const
    {
        // Reads and writes are totalled separately and joined only at this point.
        return aggregate ? inclusiveDiskReadBytesPerSec + inclusiveDiskWriteBytesPerSec
                         : own.totalDiskBytesPerSec();
    }
    double effectivePowerWatts(const ProcessEntry& own, bool aggregate) const
    {
        return aggregate ? inclusivePowerWatts : own.powerWattsEstimate;
    }
    int effectiveThreadCount(const ProcessEntry& own, bool aggregate) const
    {
        return aggregate ? inclusiveThreadCount : own.threadCount;
    }
    // Floating-point figures are compared exactly, so even a tiny change makes two totals unequal.
    bool operator==(const SubtreeTotals&) const = default;
};

// One displayed row of the process table.
struct ProcessRowNode : SubtreeTotals {
    // A prefix for the kind of view plus the pid, for example "tree:42", so the same process has a
    // different id in the grouped, tree and flat views.
    std::string id;
    ProcessEntry entry;
    int depth = 0;
    // Counts the children left after filtering, in step with childPIDs.
    int childCount = 0;
    // Counted before filtering, like allDescendantPIDs, so it can exceed the number of rows that
    // can be unfolded below this one.
    int descendantCount = 0;
    bool isExpandable = false;
    bool isExpanded = false;
    std::vector<std::int32_t> childPIDs;
    std::vector<std::int32_t> allDescendantPIDs;

    bool operator==(const ProcessRowNode&) const = default;
};

struct ProcessHierarchyResult {
    std::vector<ProcessRowNode> nodes;
    // Filled from the unfiltered forest, so it may name processes that have no row. Flat mode
    // leaves it and the map below empty.
    std::unordered_set<std::int32_t> expandablePIDs;
    std::unordered_map<std::int32_t, std::vector<ProcessEntry>> directChildrenByPID;
};

struct ProcessHierarchyRequest {
    ProcessDisplayMode mode = ProcessDisplayMode::smartGroups;
    ProcessCategory category = ProcessCategory::all;
    // Matters only for the user category, which compares it with the uid of each process.
    std::uint32_t currentUID = 0;
    // Trimmed before use, so text that is blank after trimming means no search.
    std::string searchText;
    ProcessSortColumn sortColumn = ProcessSortColumn::cpu;
    bool sortAscending = false;
    bool useNormalizedCPUScale = false;
    // Chooses the figures used for sorting in the grouped and tree views. Rows carry the inclusive
    // totals either way, and flat mode sorts by each process's own figures.
    bool aggregateSubtreeMetrics = true;
    // Ignored during a search, when rows unfold according to where the matches are.
    std::unordered_set<std::int32_t> expandedPIDs;
};

// Turns one sampled process list into the rows of the process table. Pure; never fails.
namespace ProcessHierarchyBuilder {
ProcessHierarchyResult build(const std::vector<ProcessEntry>& processes, const ProcessHierarchyRequest& request);
}

}
