/*
 * Arranges a flat process list into a forest, either by parent pid or by owning application. Both
 * builders load the entries into a NodeTable, work out the links in terms of pids and then write
 * them as child indices and roots. The pidMap passed in has to describe the same list, because a
 * pid found there is looked up in the table as well. Totals, descendant counts and filter flags
 * keep their defaults here and are filled by a later pass.
 */
#include "core/Models/ProcessForest.hpp"

#include "core/Formatting/LocalizedText.hpp"

#include <algorithm>
#include <array>
#include <unicode/unistr.h>
#include <unordered_set>

namespace orvantis::process_forest {

namespace {

// Heads that may not claim processes through the ancestor walk. They start or host unrelated
// programs, which would otherwise pile up in one group.
constexpr std::array<std::string_view, 5> systemShellBundleIDs { "com.apple.finder", "com.apple.dock",
    "com.apple.loginwindow", "com.apple.SystemUIServer", "com.apple.WindowManager" };

bool isSystemShell(const std::optional<std::string>& bundleIdentifier)
{
    return bundleIdentifier
        && std::ranges::find(systemShellBundleIDs, std::string_view(*bundleIdentifier)) != systemShellBundleIDs.end();
}

// One node per process in list order; the table maps a pid to the node of its last entry.
struct NodeTable {
    ProcessForest forest;
    std::unordered_map<std::int32_t, std::size_t> byPid;

    explicit NodeTable(const std::vector<ProcessEntry>& processes)
    {
        forest.nodes.reserve(processes.size());
        byPid.reserve(processes.size());
        for (const auto& process : processes) {
            MutableNode node;
            node.entry = process;
            forest.nodes.push_back(std::move(node));
            // A repeated pid overwrites the earlier index, so the earlier node stays in the arena
            // but can no longer be reached by pid.
            byPid[process.pid] = forest.nodes.size() - 1;
        }
    }

    std::optional<std::size_t> node(std::int32_t pid) const
    {
        const auto found = byPid.find(pid);
        return found == byPid.end() ? std::nullopt : std::optional(found->second);
    }
};

// Returns the first non-empty piece between spaces, hyphens and colons: "postgres: writer" gives
// "postgres", and "-bash" skips the empty piece before the hyphen and gives "bash". The result is
// a view into the argument, which must outlive it.
std::string_view daemonRoot(std::string_view lowered)
{
    std::size_t start = 0;
    while (start < lowered.size()) {
        const auto end = lowered.find_first_of(" -:", start);
        const auto piece = lowered.substr(start, (end == std::string_view::npos ? lowered.size() : end) - start);
        if (!piece.empty()) {
            return piece;
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    // A name that is empty or consists of separators alone has no piece, so it stands for itself.
    return lowered;
}

// Counts code points rather than bytes, so a length limit treats accented names like plain ones:
// "żuk" counts as 3 although it takes 4 bytes in UTF-8.
std::size_t characterCount(std::string_view text)
{
    const auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    return static_cast<std::size_t>(unicode.countChar32());
}

}

std::optional<std::string> outermostAppBundlePath(std::string_view path)
{
    if (path.empty()) {
        return std::nullopt;
    }
    // The first marker wins, so a nested helper yields the outer bundle:
    // "/Applications/A.app/Contents/B.app/Contents/MacOS/B" gives "/Applications/A.app".
    if (const auto marker = path.find(".app/"); marker != std::string_view::npos) {
        return std::string(path.substr(0, marker)) + ".app";
    }
    if (path.ends_with(".app")) {
        return std::string(path);
    }
    return std::nullopt;
}

// Compares names without regard to case, first whole and then by root. Equal roots match, and so
// does a root that begins the other full name: "mdworker_shared" matches the parent "mdworker"
// although their roots differ, because an underscore does not separate pieces.
bool sharesDaemonRootName(std::string_view childName, std::string_view parentName)
{
    const std::string child = localized_text::lowerCased(childName);
    const std::string parent = localized_text::lowerCased(parentName);
    // Tested before the length limit, so that identical names of one or two characters still
    // match.
    if (child == parent) {
        return true;
    }
    const std::string_view childRoot = daemonRoot(child);
    const std::string_view parentRoot = daemonRoot(parent);
    // A very short root would be a prefix of many unrelated names.
    if (characterCount(childRoot) < 3) {
        return false;
    }
    if (childRoot == parentRoot) {
        return true;
    }
    if (std::string_view(child).starts_with(parentRoot)) {
        return true;
    }
    return std::string_view(parent).starts_with(childRoot);
}

// Sorts the pids into roots and child lists first, then attaches subtrees from the roots. What is
// still unvisited afterwards sits on a parent cycle or below one, and gets roots of its own in a
// second round.
ProcessForest buildPPIDForest(const std::vector<ProcessEntry>& processes, const ProcessPidMap& pidMap)
{
    NodeTable table(processes);
    std::vector<std::int32_t> rootPids;
    std::unordered_map<std::int32_t, std::vector<std::int32_t>> childPids;
    for (const auto& process : processes) {
        // Parents 0 and 1 do not count as parents here, so processes started by launchd become
        // roots instead of hanging under one huge node. A process that names itself or an unlisted
        // pid as parent is a root too.
        if (process.ppid >= 2 && process.ppid != process.pid && pidMap.contains(process.ppid)) {
            childPids[process.ppid].push_back(process.pid);
        } else {
            rootPids.push_back(process.pid);
        }
    }

    std::unordered_set<std::int32_t> visited;
    visited.reserve(processes.size());
    auto& nodes = table.forest.nodes;
    // Depth first with an explicit stack, so a long fork chain cannot overflow the call stack.
    auto attachSubtree = [&](std::int32_t rootPid) -> std::optional<std::size_t> {
        const auto rootNode = table.node(rootPid);
        // The visited set spans both rounds. It keeps a repeated pid from being attached twice and
        // turns a leftover already reached from another one into a no-op.
        if (!rootNode || visited.contains(rootPid)) {
            return std::nullopt;
        }
        visited.insert(rootPid);
        struct Frame {
            std::size_t node;
            std::size_t nextChild;
        };
        std::vector<Frame> stack { { *rootNode, 0 } };
        while (!stack.empty()) {
            Frame& frame = stack.back();
            const auto pending = childPids.find(nodes[frame.node].entry.pid);
            if (pending == childPids.end() || frame.nextChild >= pending->second.size()) {
                stack.pop_back();
                continue;
            }
            // The position advances before the child is examined, so a skipped child is not tried
            // again.
            const std::int32_t childPid = pending->second[frame.nextChild++];
            const auto childNode = table.node(childPid);
            if (!childNode || visited.contains(childPid)) {
                continue;
            }
            visited.insert(childPid);
            // The link is written before the push, because growing the stack may move its frames
            // and invalidate the frame reference.
            nodes[frame.node].children.push_back(*childNode);
            stack.push_back({ *childNode, 0 });
        }
        return rootNode;
    };

    for (std::int32_t pid : rootPids) {
        if (auto node = attachSubtree(pid)) {
            table.forest.roots.push_back(*node);
        }
    }
    std::vector<std::int32_t> leftovers;
    for (const auto& process : processes) {
        if (!visited.contains(process.pid)) {
            leftovers.push_back(process.pid);
        }
    }
    // Sorting makes the choice of root independent of list order. If 10 and 20 name each other as
    // parent, 10 becomes the root with 20 below it, and the later attempt on 20 finds it visited.
    std::ranges::stable_sort(leftovers);
    for (std::int32_t pid : leftovers) {
        if (auto node = attachSubtree(pid)) {
            table.forest.roots.push_back(*node);
        }
    }
    // A member of a local object is not moved implicitly on return, so without the explicit move
    // the node arena would be copied.
    return std::move(table.forest);
}

// Works in four steps: choose the head applications, assign other processes to a head, chain the
// remaining daemons by name, then turn the assignments into links. Heads are never assigned
// themselves, so they end up as roots.
ProcessForest buildSmartGroupForest(const std::vector<ProcessEntry>& processes, const ProcessPidMap& pidMap)
{
    NodeTable table(processes);

    std::vector<const ProcessEntry*> heads;
    const ProcessEntry* browserHead = nullptr;
    std::unordered_map<std::string, const ProcessEntry*> bundleHeads;
    for (const auto& process : processes) {
        if (!process.isGUIApp) {
            continue;
        }
        const std::string_view path = process.executablePath;
        if (const auto marker = path.find(".app/"); marker != std::string_view::npos) {
            // Skips the five characters of ".app/" to look for a second bundle inside the first. A
            // GUI helper nested that way is not a head and is assigned like any other process.
            const auto rest = path.substr(marker + 5);
            if (rest.find(".app/") != std::string_view::npos || rest.ends_with(".app")) {
                continue;
            }
        }
        heads.push_back(&process);
        if (process.bundleIdentifier == "com.apple.Safari") {
            browserHead = &process;
        }
        if (auto bundle = outermostAppBundlePath(path)) {
            auto [slot, inserted] = bundleHeads.try_emplace(*bundle, &process);
            // Among several instances of one bundle the lowest pid represents it, whatever the
            // list order.
            if (!inserted && process.pid < slot->second->pid) {
                slot->second = &process;
            }
        }
    }
    std::unordered_map<std::int32_t, const ProcessEntry*> headByPid;
    std::vector<const ProcessEntry*> bundleIdentifiedHeads;
    for (const ProcessEntry* head : heads) {
        headByPid[head->pid] = head;
        if (head->bundleIdentifier) {
            bundleIdentifiedHeads.push_back(head);
        }
    }

    std::unordered_map<std::int32_t, std::int32_t> assignment;
    // Tries the evidence from strongest to weakest: a head among the ancestors, the same outer
    // bundle path, then the bundle identifier.
    auto headFor = [&](const ProcessEntry& process) -> std::optional<std::int32_t> {
        if (process.ppid >= 2) {
            std::unordered_set<std::int32_t> visited { process.pid };
            std::optional<std::int32_t> candidate;
            std::int32_t ancestor = process.ppid;
            // The walk goes on after a hit, so the topmost head wins: with the chain 500, 400,
            // 300, 1 and heads 400 and 300, process 500 goes to 300. System shells are passed over
            // without ending the walk. The visited set stops parent cycles and the counter caps
            // the climb at 32 ancestors.
            for (int examined = 0; examined < 32; ++examined) {
                const auto found = pidMap.find(ancestor);
                if (visited.contains(ancestor) || found == pidMap.end()) {
                    break;
                }
                visited.insert(ancestor);
                if (const auto head = headByPid.find(ancestor);
                    head != headByPid.end() && !isSystemShell(head->second->bundleIdentifier)) {
                    candidate = ancestor;
                }
                ancestor = found->second->ppid;
                if (ancestor < 2) {
                    break;
                }
            }
            if (candidate) {
                return candidate;
            }
        }
        if (auto bundle = outermostAppBundlePath(process.executablePath)) {
            if (const auto head = bundleHeads.find(*bundle);
                head != bundleHeads.end() && head->second->pid != process.pid) {
                return head->second->pid;
            }
        }
        if (process.bundleIdentifier) {
            const std::string_view identifier = *process.bundleIdentifier;
            // WebKit helpers carry an identifier that does not extend Safari's, so the prefix test
            // below could not link them to it.
            if (browserHead != nullptr && identifier.starts_with("com.apple.WebKit.")) {
                return browserHead->pid;
            }
            for (const ProcessEntry* head : bundleIdentifiedHeads) {
                if (head->pid == process.pid) {
                    continue;
                }
                const std::string_view headIdentifier = *head->bundleIdentifier;
                // The dot keeps the match on a component boundary: "com.example.app" claims
                // "com.example.app.helper" but not "com.example.application". The first matching
                // head in list order is taken.
                if (identifier.size() > headIdentifier.size() && identifier.starts_with(headIdentifier)
                    && identifier[headIdentifier.size()] == '.') {
                    return head->pid;
                }
            }
        }
        return std::nullopt;
    };

    std::vector<const ProcessEntry*> unassigned;
    std::unordered_set<std::int32_t> unassignedPids;
    for (const auto& process : processes) {
        if (headByPid.contains(process.pid)) {
            continue;
        }
        if (auto head = headFor(process)) {
            assignment[process.pid] = *head;
        } else {
            unassigned.push_back(&process);
            unassignedPids.insert(process.pid);
        }
    }

    // Looks at processes without a head whose parent has none either. For "postgres: writer" under
    // "postgres: main" under "postgres", the climb moves top from the second to the third, so both
    // children hang directly under "postgres". Each ancestor is compared with the starting
    // process, not with its neighbour in the chain.
    for (const ProcessEntry* process : unassigned) {
        if (process->ppid < 2 || !unassignedPids.contains(process->ppid)) {
            continue;
        }
        const auto parent = pidMap.find(process->ppid);
        if (parent == pidMap.end() || !sharesDaemonRootName(process->name, parent->second->name)) {
            continue;
        }
        std::int32_t top = process->ppid;
        std::unordered_set<std::int32_t> visited { process->pid, process->ppid };
        std::int32_t next = parent->second->ppid;
        for (int step = 0; step < 16 && next >= 2; ++step) {
            const auto ancestor = pidMap.find(next);
            if (visited.contains(next) || !unassignedPids.contains(next) || ancestor == pidMap.end()) {
                break;
            }
            visited.insert(next);
            if (!sharesDaemonRootName(process->name, ancestor->second->name)) {
                break;
            }
            top = next;
            next = ancestor->second->ppid;
        }
        assignment[process->pid] = top;
    }

    // Two daemons naming each other as parent would otherwise hang under each other and vanish.
    auto joinsACycle = [&](std::int32_t pid) {
        std::unordered_set<std::int32_t> seen { pid };
        for (auto next = assignment.find(pid); next != assignment.end(); next = assignment.find(next->second)) {
            // The chain repeats once it enters a cycle, and the pid belongs to that cycle only if
            // the repeat is the pid itself. With A under B, B under A and C under A, both A and B
            // report true, while C reports false and stays under A.
            if (!seen.insert(next->second).second) {
                return next->second == pid;
            }
        }
        return false;
    };

    auto& forest = table.forest;
    std::unordered_set<std::int32_t> placed;
    for (const auto& process : processes) {
        if (!placed.insert(process.pid).second) {
            continue;
        }
        const std::size_t node = *table.node(process.pid);
        const auto assigned = assignment.find(process.pid);
        const auto headNode = assigned == assignment.end() ? std::nullopt : table.node(assigned->second);
        // A process can be assigned to itself when it is its own parent; comparing the nodes makes
        // it a root instead of its own child.
        if (headNode && *headNode != node && !joinsACycle(process.pid)) {
            forest.nodes[*headNode].children.push_back(node);
        } else {
            forest.roots.push_back(node);
        }
    }
    // The name is a reference to a member of the table, so returning it without the move would
    // copy the forest.
    return std::move(forest);
}

}
