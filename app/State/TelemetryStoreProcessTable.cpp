/*
 * Applies user actions to the process table and answers lookups for its rows. Sorting and
 * expanding change the shared state first and then call recomputeDisplayedProcesses, because the
 * plain setters do not refresh the rows. Lookups return copies, with an empty optional or vector
 * for an unknown PID. Developer details are fetched on a background thread and come back to the
 * store through link->post.
 */
#include "app/State/BackgroundThreads.hpp"
#include "app/State/SamplingSession.hpp"
#include "app/State/TelemetryStore.hpp"

#include <deque>
#include <unordered_map>
#include <unordered_set>

namespace orvantis {

namespace {

bool startsAscending(ProcessSortColumn column)
{
    return column == ProcessSortColumn::name || column == ProcessSortColumn::pid || column == ProcessSortColumn::user;
}

}

void TelemetryStore::toggleSort(ProcessSortColumn column)
{
    // With cpu sorted descending, a second toggle on cpu gives ascending, while a toggle on name
    // starts ascending whatever the direction was before.
    if (column == sortColumn_) {
        setSortAscending(!sortAscending_);
    } else {
        setSortColumn(column);
        setSortAscending(startsAscending(column));
    }
    recomputeDisplayedProcesses();
}

void TelemetryStore::toggleProcessExpanded(Pid pid)
{
    // erase returns 0 when the PID was not expanded, and only then is it inserted.
    if (!expandedProcessIDs_.erase(pid)) {
        expandedProcessIDs_.insert(pid);
    }
    // The set is edited in place, bypassing setExpandedProcessIDs, so the signal has to be sent by
    // hand.
    emit expandedProcessIDsChanged();
    recomputeDisplayedProcesses();
}

void TelemetryStore::expandAllProcesses()
{
    expandedProcessIDs_.insert(expandablePIDs_.begin(), expandablePIDs_.end());
    emit expandedProcessIDsChanged();
    recomputeDisplayedProcesses();
}

void TelemetryStore::collapseAllProcesses()
{
    expandedProcessIDs_.clear();
    emit expandedProcessIDsChanged();
    recomputeDisplayedProcesses();
}

std::optional<ProcessRowNode> TelemetryStore::rowNode(Pid pid) const
{
    // The map holds an index into displayedRowNodes_. setDisplayedRowNodes replaces the vector
    // without touching the map, so the index is checked: index 12 with 10 rows gives no node.
    const auto found = nodeByPID_.find(pid);
    return found != nodeByPID_.end() && found->second < displayedRowNodes_.size() ? std::optional(displayedRowNodes_[found->second])
                                                                                    : std::nullopt;
}

std::vector<ProcessEntry> TelemetryStore::childProcesses(Pid pid) const
{
    const auto found = directChildrenByPID_.find(pid);
    return found != directChildrenByPID_.end() ? found->second : std::vector<ProcessEntry> {};
}

namespace {

std::optional<ProcessEntry> lookUp(
    std::optional<Pid> pid, const std::map<Pid, ProcessEntry>& byPID, const std::vector<ProcessEntry>& processes)
{
    if (!pid) {
        return std::nullopt;
    }
    if (const auto found = byPID.find(*pid); found != byPID.end()) {
        return found->second;
    }
    for (const ProcessEntry& entry : processes) {
        if (entry.pid == *pid) {
            return entry;
        }
    }
    return std::nullopt;
}

}

std::optional<ProcessEntry> TelemetryStore::selectedProcess() const
{
    return lookUp(selectedProcessID_, processByPID_, processes_);
}

std::optional<ProcessEntry> TelemetryStore::inspectedProcess() const
{
    return lookUp(inspectedProcessID_, processByPID_, processes_);
}

void TelemetryStore::inspectProcess(Pid pid)
{
    setSelectedProcessID(pid);
    // Inspecting the PID that is already inspected ends the inspection but leaves the process
    // selected.
    setInspectedProcessID(inspectedProcessID_ == pid ? std::nullopt : std::optional(pid));
}

void TelemetryStore::jumpToProcess(Pid pid)
{
    // A filter could hide the target row. The setters below rebuild the rows on each call, so they
    // run only when a filter is set.
    if (!processSearchText_.empty()) {
        setProcessSearchText({});
    }
    if (processCategory_ != ProcessCategory::all) {
        setProcessCategory(ProcessCategory::all);
    }
    if (processDisplayMode_ != ProcessDisplayMode::flat) {
        std::unordered_map<Pid, Pid> parentOf;
        for (const auto& [parent, children] : directChildrenByPID_) {
            for (const ProcessEntry& child : children) {
                parentOf[child.pid] = parent;
            }
        }
        // ppid fills in for processes that the child lists leave out. Values of 0 and 1 are not
        // taken from it.
        for (const ProcessEntry& entry : processes_) {
            if (!parentOf.contains(entry.pid) && entry.ppid > 1) {
                parentOf[entry.pid] = entry.ppid;
            }
        }
        bool added = false;
        if (!parentOf.empty()) {
            // Starting with the target in visited stops loops: with 10 under 20 and 20 under 10, a
            // jump to 10 expands 20 and ends.
            std::unordered_set<Pid> visited { pid };
            Pid current = pid;
            while (true) {
                const auto parent = parentOf.find(current);
                if (parent == parentOf.end() || parent->second < 1 || visited.contains(parent->second)) {
                    break;
                }
                visited.insert(parent->second);
                // insert stands left of || so that it runs for each ancestor. The other way round,
                // nothing more would be inserted after the first new one.
                added = expandedProcessIDs_.insert(parent->second).second || added;
                emit expandedProcessIDsChanged();
                current = parent->second;
            }
        }
        if (added || !nodeByPID_.contains(pid)) {
            recomputeDisplayedProcesses();
        }
        // Last resort when following the parents did not bring up the row: open everything
        // expandable.
        if (!nodeByPID_.contains(pid) && !expandablePIDs_.empty()) {
            expandedProcessIDs_.insert(expandablePIDs_.begin(), expandablePIDs_.end());
            emit expandedProcessIDsChanged();
            recomputeDisplayedProcesses();
        }
    }
    setSelectedProcessID(pid);
    setInspectedProcessID(pid);
    setSelectedSection(NavSection::processes);
    // A new number on each jump makes the setter notify even when the same PID is jumped to twice.
    setScrollToProcessRevision(scrollToProcessRevision_ + 1);
}

void TelemetryStore::loadDeveloperContext(const ProcessEntry& entry)
{
    if (!activeBackend_) {
        setInspectedDeveloperContext(std::nullopt);
        setIsLoadingDeveloperContext(false);
        return;
    }
    const std::int64_t generation = sessionGeneration_;
    setIsLoadingDeveloperContext(true);
    // The fields are copied because entry is a reference that may end before the fetch does. The
    // store is not captured; the posted function receives it as an argument.
    runInBackground([backend = activeBackend_, link = link_, generation, pid = entry.pid, name = entry.name,
                        startTime = entry.startTime](std::stop_token) {
        std::optional<ProcessDeveloperContext> context = backend->fetchDeveloperContext(pid, name, startTime);
        link->post([generation, pid, context = std::move(context)](TelemetryStore& store) {
            // A result for a process that is no longer inspected, or of an earlier host, is dropped.
            if (store.sessionGeneration_ != generation || store.inspectedProcessID_ != pid) {
                return;
            }
            store.setInspectedDeveloperContext(context);
            store.setIsLoadingDeveloperContext(false);
        });
    });
}

double TelemetryStore::displayCPU(const ProcessEntry& entry) const
{
    return useNormalizedCPUScale_ ? entry.cpuPercentNormalized : entry.cpuPercentRaw;
}

double TelemetryStore::displayCPU(const ProcessRowNode& node) const
{
    return node.effectiveCPU(node.entry, aggregateSubtreeMetrics_, useNormalizedCPUScale_);
}

std::uint64_t TelemetryStore::displayMemoryBytes(const ProcessRowNode& node) const
{
    return node.effectiveMemoryBytes(node.entry, aggregateSubtreeMetrics_);
}

std::uint64_t TelemetryStore::displayDiskBytesPerSec(const ProcessRowNode& node) const
{
    return node.effectiveDiskBytesPerSec(node.entry, aggregateSubtreeMetrics_);
}

double TelemetryStore::displayPowerWatts(const ProcessRowNode& node) const
{
    return node.effectivePowerWatts(node.entry, aggregateSubtreeMetrics_);
}

std::int64_t TelemetryStore::displayThreadCount(const ProcessRowNode& node) const
{
    return node.effectiveThreadCount(node.entry, aggregateSubtreeMetrics_);
}

}
