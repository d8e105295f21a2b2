/*
 * Builds the rows of the process table from one process list and a request. Flat mode filters and
 * sorts the entries directly. The other modes build a forest, total it from the leaves upwards,
 * compute one set of sort keys per node, prune and sort the levels, and finally write the visible
 * nodes out as rows. These passes share the forest and change it in place, so their order matters:
 * pruning reads the flags set by the totalling pass and replaces the child lists that the last
 * pass walks.
 */
#include "core/Formatting/LocalizedText.hpp"

#include "core/Formatting/PlainText.hpp"
#include "core/Models/ProcessForest.hpp"
#include "core/Models/ProcessHierarchy.hpp"
#include "core/Models/ProcessOrdering.hpp"

#include <algorithm>
#include <string>

namespace orvantis::ProcessHierarchyBuilder {

namespace {

// Decides whether a process matches on its own, by category and search text together. Relatives
// play no part here; the forest passes add that context.
class DirectFilter {
public:
    DirectFilter(const ProcessHierarchyRequest& request)
        : category_(request.category)
        , currentUID_(request.currentUID)
        , search_(plain_text::trimmed(request.searchText))
        , foldedSearch_(localized_text::caseFolded(search_))
    {
    }

    bool searchActive() const { return !search_.empty(); }

    bool passes(const ProcessEntry& entry) const
    {
        switch (category_) {
        case ProcessCategory::all:
            break;
        case ProcessCategory::apps:
            if (!entry.isGUIApp) {
                return false;
            }
            break;
        case ProcessCategory::background:
            if (entry.isGUIApp) {
                return false;
            }
            break;
        case ProcessCategory::user:
            if (entry.uid != currentUID_) {
                return false;
            }
            break;
        }
        // Without search text the category alone decides.
        if (!searchActive()) {
            return true;
        }
        auto contains = [&](std::string_view field) {
            return localized_text::caseFolded(field).find(foldedSearch_) != std::string::npos;
        };
        // One matching field is enough. The pid is matched as a run of digits anywhere in the
        // number, so "12" finds both 412 and 1234.
        return contains(entry.name) || contains(entry.userName) || contains(entry.executablePath)
            || (entry.bundleIdentifier && contains(*entry.bundleIdentifier))
            || std::to_string(entry.pid).find(search_) != std::string::npos;
    }

private:
    ProcessCategory category_;
    std::uint32_t currentUID_;
    // A view that does not own its text, so the storage behind it must outlive the filter. It also
    // has to be declared before foldedSearch_, because members are initialised in declaration
    // order and the folded text is made from it.
    std::string_view search_;
    std::string foldedSearch_;
};

ProcessHierarchyResult buildFlat(
    const std::vector<ProcessEntry>& processes, const ProcessHierarchyRequest& request, const DirectFilter& filter)
{
    const ProcessOrdering ordering(request.sortColumn, request.sortAscending);
    std::vector<const ProcessEntry*> kept;
    // Runs parallel to kept: keys[i] belongs to kept[i]. Sorting a separate list of indices leaves
    // that pairing intact.
    std::vector<ProcessOrderKeys> keys;
    for (const auto& entry : processes) {
        if (filter.passes(entry)) {
            kept.push_back(&entry);
            const double cpu = request.useNormalizedCPUScale ? entry.cpuPercentNormalized : entry.cpuPercentRaw;
            keys.push_back(ordering.keys(entry, cpu, entry.cpuPercentRaw, entry.memoryBytes,
                entry.totalDiskBytesPerSec(), entry.powerWattsEstimate, entry.threadCount));
        }
    }
    std::vector<std::size_t> order(kept.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    // A stable sort leaves entries that the ordering treats as equal in list order.
    std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) { return ordering.before(keys[a], keys[b]); });

    ProcessHierarchyResult result;
    result.nodes.reserve(order.size());
    for (std::size_t index : order) {
        const ProcessEntry& entry = *kept[index];
        ProcessRowNode row;
        row.id = "proc:" + std::to_string(entry.pid);
        row.entry = entry;
        // Assigns just the totals part of the row. Depth, counts and expansion flags keep their
        // defaults, since a flat row has no children.
        static_cast<SubtreeTotals&>(row) = SubtreeTotals::of(entry);
        result.nodes.push_back(std::move(row));
    }
    return result;
}

// Fills the inclusive figures, descendant lists and filter flags, children before parents.
void computeMetricsAndFilter(ProcessForest& forest, const DirectFilter& filter, ProcessHierarchyResult& result)
{
    auto& nodes = forest.nodes;
    // Each node goes on the stack twice, first to open it and then to emit it after its children.
    // For A with children B and C the order is B, C, A; pushing siblings in reverse keeps B ahead
    // of C.
    std::vector<std::size_t> postOrder;
    postOrder.reserve(nodes.size());
    std::vector<std::pair<std::size_t, bool>> stack;
    for (auto root = forest.roots.rbegin(); root != forest.roots.rend(); ++root) {
        stack.emplace_back(*root, false);
    }
    while (!stack.empty()) {
        // Copied rather than referenced, because the element is removed right away.
        auto [node, childrenDone] = stack.back();
        stack.pop_back();
        if (childrenDone) {
            postOrder.push_back(node);
            continue;
        }
        stack.emplace_back(node, true);
        const auto& children = nodes[node].children;
        for (auto child = children.rbegin(); child != children.rend(); ++child) {
            stack.emplace_back(*child, false);
        }
    }

    for (std::size_t index : postOrder) {
        MutableNode& node = nodes[index];
        const ProcessEntry& entry = node.entry;
        node.matchesDirectFilter = filter.passes(entry);
        // Starts from the process's own figures; the loop below then adds children whose totals
        // are already complete.
        static_cast<SubtreeTotals&>(node) = SubtreeTotals::of(entry);
        node.descendantCount = 0;
        node.allDescendantPIDs.clear();
        node.hasMatchingDescendant = false;
        if (node.children.empty()) {
            continue;
        }
        result.expandablePIDs.insert(entry.pid);
        auto& direct = result.directChildrenByPID[entry.pid];
        direct.clear();
        for (std::size_t childIndex : node.children) {
            const MutableNode& child = nodes[childIndex];
            direct.push_back(child.entry);
            node.add(child);
            // The extra one is the child itself: a child with 2 descendants adds 3.
            node.descendantCount += child.descendantCount + 1;
            // The child's pid comes before those of its own descendants, so the list reads top
            // down.
            node.allDescendantPIDs.push_back(child.entry.pid);
            node.allDescendantPIDs.insert(
                node.allDescendantPIDs.end(), child.allDescendantPIDs.begin(), child.allDescendantPIDs.end());
            // Covers what lies below and leaves out the node's own match, so that a search can
            // tell whether unfolding the node would reveal anything.
            node.hasMatchingDescendant
                = node.hasMatchingDescendant || child.matchesDirectFilter || child.hasMatchingDescendant;
        }
    }
}

// Keeps the nodes the category and search leave, lifts the children of hidden nodes into their
// place, and sorts every level. Works level by level with an explicit stack.
std::vector<std::size_t> filterAndSort(ProcessForest& forest, const ProcessHierarchyRequest& request,
    const DirectFilter& filter, const std::vector<ProcessOrderKeys>& keys)
{
    auto& nodes = forest.nodes;
    const ProcessOrdering ordering(request.sortColumn, request.sortAscending);
    const bool search = filter.searchActive();
    const bool groups = request.mode == ProcessDisplayMode::smartGroups;

    // A node that stays keeps its surviving children. A lifted node disappears and its surviving
    // children join the level it stood in.
    enum class Action { stay, lift };
    // One level of siblings in progress. While a child level is being worked on, pendingNode and
    // pendingAction record what to do with its survivors.
    struct Frame {
        Frame(std::vector<std::size_t> level, bool ancestorIncludedInApps)
            : level(std::move(level))
            , ancestorIncludedInApps(ancestorIncludedInApps)
        {
        }
        std::vector<std::size_t> level;
        bool ancestorIncludedInApps = false;
        std::size_t next = 0;
        std::vector<std::size_t> output;
        std::size_t pendingNode = 0;
        Action pendingAction = Action::stay;
    };
    std::vector<Frame> stack;
    stack.emplace_back(forest.roots, false);
    std::vector<std::size_t> finished;

    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next >= frame.level.size()) {
            // Sorting waits until the level is complete, so lifted children are ordered among
            // their new siblings rather than left as a block.
            std::ranges::stable_sort(
                frame.output, [&](std::size_t a, std::size_t b) { return ordering.before(keys[a], keys[b]); });
            // Taken out before the pop, which destroys the frame that holds the list.
            std::vector<std::size_t> survivors = std::move(frame.output);
            stack.pop_back();
            if (stack.empty()) {
                finished = std::move(survivors);
                break;
            }
            Frame& parent = stack.back();
            if (parent.pendingAction == Action::stay) {
                nodes[parent.pendingNode].children = std::move(survivors);
                parent.output.push_back(parent.pendingNode);
            } else {
                parent.output.insert(parent.output.end(), survivors.begin(), survivors.end());
            }
            continue;
        }
        const std::size_t index = frame.level[frame.next++];
        const MutableNode& node = nodes[index];
        // In grouped mode under the apps category, a matching application keeps its whole group
        // visible, although its helpers would not pass the filter themselves.
        const bool childFlag = frame.ancestorIncludedInApps
            || (groups && request.category == ProcessCategory::apps && node.matchesDirectFilter);
        const bool leadsToMatch = node.matchesDirectFilter || node.hasMatchingDescendant;

        Action action = Action::stay;
        // A search drops branches without a match and keeps the ancestors of a match as context,
        // even if they do not match themselves. The category still counts, because it is part of
        // the direct match.
        if (search) {
            if (!leadsToMatch) {
                continue;
            }
        } else if (request.category == ProcessCategory::background || request.category == ProcessCategory::user) {
            // For a hidden root with the matching child 2 and the hidden child 3, which has the
            // matching child 4, both 2 and 4 end up as roots.
            action = node.matchesDirectFilter ? Action::stay : Action::lift;
        } else if (request.category == ProcessCategory::apps) {
            // Under the apps category, a branch that leads to no application is cut off unless it
            // sits inside the group of a matching one.
            if (!leadsToMatch && !(groups && frame.ancestorIncludedInApps)) {
                continue;
            }
        }
        // Both fields are set before the push, since growing the stack may move the frames and
        // leave this reference dangling.
        frame.pendingNode = index;
        frame.pendingAction = action;
        stack.emplace_back(node.children, action == Action::lift ? false : childFlag);
    }
    return finished;
}

// Writes the visible nodes parent first. With A unfolded over B and C and followed by D, the rows
// are A, B, C, D at depths 0, 1, 1, 0. Children of a folded node are never pushed, so its subtree
// yields no rows.
void flatten(const ProcessForest& forest, const std::vector<std::size_t>& roots, const ProcessHierarchyRequest& request,
    bool search, std::vector<ProcessRowNode>& rows)
{
    const std::string prefix = request.mode == ProcessDisplayMode::smartGroups ? "group:" : "tree:";
    std::vector<std::pair<std::size_t, int>> stack;
    for (auto root = roots.rbegin(); root != roots.rend(); ++root) {
        stack.emplace_back(*root, 0);
    }
    while (!stack.empty()) {
        const auto [index, depth] = stack.back();
        stack.pop_back();
        const MutableNode& node = forest.nodes[index];
        const bool hasChildren = !node.children.empty();
        const bool expanded = hasChildren
            && (search ? node.hasMatchingDescendant : request.expandedPIDs.contains(node.entry.pid));
        ProcessRowNode row;
        row.id = prefix + std::to_string(node.entry.pid);
        row.entry = node.entry;
        row.depth = depth;
        // Taken from the pruned child list, while the descendant count on the next line dates from
        // before pruning.
        row.childCount = static_cast<int>(node.children.size());
        row.descendantCount = node.descendantCount;
        row.isExpandable = hasChildren;
        row.isExpanded = expanded;
        static_cast<SubtreeTotals&>(row) = node;
        row.childPIDs.reserve(node.children.size());
        for (std::size_t child : node.children) {
            row.childPIDs.push_back(forest.nodes[child].entry.pid);
        }
        row.allDescendantPIDs = node.allDescendantPIDs;
        rows.push_back(std::move(row));
        if (expanded) {
            for (auto child = node.children.rbegin(); child != node.children.rend(); ++child) {
                stack.emplace_back(*child, depth + 1);
            }
        }
    }
}

}

ProcessHierarchyResult build(const std::vector<ProcessEntry>& processes, const ProcessHierarchyRequest& request)
{
    const DirectFilter filter(request);
    if (request.mode == ProcessDisplayMode::flat) {
        return buildFlat(processes, request, filter);
    }
    // The pointers lead into the caller's list, which therefore must not change while the forest
    // is built. For a repeated pid the last entry wins, in agreement with the node table.
    ProcessPidMap pidMap;
    pidMap.reserve(processes.size());
    for (const auto& entry : processes) {
        pidMap[entry.pid] = &entry;
    }
    ProcessForest forest = request.mode == ProcessDisplayMode::tree
        ? process_forest::buildPPIDForest(processes, pidMap)
        : process_forest::buildSmartGroupForest(processes, pidMap);

    ProcessHierarchyResult result;
    // Has to run before the sort keys, which read the totals, and before pruning. The totals
    // therefore include processes that the filter later hides.
    computeMetricsAndFilter(forest, filter, result);

    const ProcessOrdering ordering(request.sortColumn, request.sortAscending);
    const bool aggregate = request.aggregateSubtreeMetrics;
    // Indexed like the node arena, with one entry per node, so a node index finds its keys
    // directly.
    std::vector<ProcessOrderKeys> keys;
    keys.reserve(forest.nodes.size());
    for (const MutableNode& node : forest.nodes) {
        const ProcessEntry& entry = node.entry;
        const double cpu = node.effectiveCPU(entry, aggregate, request.useNormalizedCPUScale);
        keys.push_back(ordering.keys(entry, cpu, cpu, node.effectiveMemoryBytes(entry, aggregate),
            node.effectiveDiskBytesPerSec(entry, aggregate), node.effectivePowerWatts(entry, aggregate),
            node.effectiveThreadCount(entry, aggregate)));
    }
    // Returns the surviving roots in display order and leaves forest.roots as it was, so the row
    // pass must be given this list.
    const auto roots = filterAndSort(forest, request, filter, keys);
    result.nodes.reserve(processes.size());
    flatten(forest, roots, request, filter.searchActive(), result.nodes);
    return result;
}

}
