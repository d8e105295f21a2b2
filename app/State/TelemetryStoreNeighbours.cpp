/*
 * Looks up the active host, rebuilds the rows of the process table, refetches containers and the
 * system profile, and shows banners. Slow reads run on a background thread and post their result
 * back to the store, which checks there whether it still fits the session or host being shown.
 * Rows and their lookup tables come from one build and are replaced together, so a row index found
 * by pid refers to the list published with it.
 */
#include "app/State/BackgroundThreads.hpp"
#include "app/State/SamplingSession.hpp"
#include "app/State/StoreSettings.hpp"
#include "app/State/TelemetryStore.hpp"

#include <QDateTime>

namespace orvantis {

// The members of the process table, the actions, the refreshes and the saved hosts that
// the session, the tick and the lifecycle call.

std::optional<RemoteHostConfig> TelemetryStore::activeRemoteHost() const
{
    // Empty both for this machine and for an active ID that is missing from the saved list. The
    // result is a copy, so later changes to the list do not affect it.
    if (!activeRemoteHostID_) {
        return std::nullopt;
    }
    for (const RemoteHostConfig& host : savedRemoteHosts_) {
        if (host.id == *activeRemoteHostID_) {
            return host;
        }
    }
    return std::nullopt;
}

void TelemetryStore::recomputeDisplayedProcesses()
{
    ProcessHierarchyRequest request;
    request.mode = processDisplayMode_;
    request.category = processCategory_;
    request.currentUID = currentUID_;
    request.searchText = processSearchText_;
    request.sortColumn = sortColumn_;
    request.sortAscending = sortAscending_;
    request.useNormalizedCPUScale = useNormalizedCPUScale_;
    request.aggregateSubtreeMetrics = aggregateSubtreeMetrics_;
    request.expandedPIDs = std::unordered_set<Pid>(expandedProcessIDs_.begin(), expandedProcessIDs_.end());
    ProcessHierarchyResult result = ProcessHierarchyBuilder::build(processes_, request);
    // The lookups are ready before observers of the rows hear of them.
    nodeByPID_.clear();
    // Maps a pid to its index in the displayed rows: the third node is stored as row 2. The
    // indexes hold only for this list, so the map is rebuilt whenever the rows are.
    nodeByPID_.reserve(result.nodes.size());
    for (std::size_t row = 0; row < result.nodes.size(); ++row) {
        nodeByPID_.insert_or_assign(result.nodes[row].entry.pid, row);
    }
    expandablePIDs_ = std::move(result.expandablePIDs);
    directChildrenByPID_ = std::move(result.directChildrenByPID);
    setDisplayedRowNodes(std::move(result.nodes));
}

void TelemetryStore::refreshContainers()
{
    if (!activeBackend_) {
        setContainers({});
        return;
    }
    // Requests while a fetch runs are served by one more fetch after it, which sees their changes.
    if (containersFetchRunning_) {
        // One flag is enough for any number of requests: three calls during a fetch lead to one
        // more fetch, not three.
        containersFetchWanted_ = true;
        return;
    }
    containersFetchRunning_ = true;
    const std::int64_t generation = sessionGeneration_;
    runInBackground([backend = activeBackend_, link = link_, generation](std::stop_token) {
        std::vector<ContainerInfo> list = backend->fetchContainers();
        link->post([generation, list = std::move(list)](TelemetryStore& store) {
            // Cleared before the generation check, since a stale result must also release the
            // flag. Otherwise no later request could start a fetch.
            store.containersFetchRunning_ = false;
            if (store.sessionGeneration_ == generation) {
                store.setContainers(list);
            }
            // The exchange resets the wish before the new fetch starts, so that fetch does not
            // trigger another one by itself.
            if (std::exchange(store.containersFetchWanted_, false)) {
                store.refreshContainers();
            }
        });
    });
}

void TelemetryStore::refreshSystemProfile()
{
    if (activeRemoteHostID_) {
        return;
    }
    runInBackground([collect = collectSystemProfile_, link = link_](std::stop_token) {
        SystemProfile profile = collect();
        link->post([profile = std::move(profile)](TelemetryStore& store) {
            // Kept even when a remote host is shown by now, because it still describes this
            // machine. Only the displayed profile depends on the host.
            store.localSystemProfile_ = profile;
            if (!store.activeRemoteHostID_) {
                store.setSystemProfile(profile);
            }
        });
    });
}

void TelemetryStore::showTerminationBanner(
    const std::string& message, bool isSuccess, std::optional<ProcessEntry> retryForceEntry)
{
    // The countdown of the previous banner ends here, so the new one gets its full time. A fresh
    // UUID tells apart two banners with the same text.
    bannerDismissTimer_.stop();
    setTerminationBanner(TerminationBanner { UUID::random(), message, isSuccess, std::move(retryForceEntry) });
    bannerDismissTimer_.start(4000);
}

}
