/*
 * Builds a fully expanded process tree from the real processes of a Linux machine and checks its
 * structure. The test starts two shells with sleeping commands, so that part of the tree is known,
 * and reads /proc until the second shell's children appear. It builds the hierarchy from that one
 * snapshot, kills its helpers, and then compares the rows with the parent pids of the same
 * snapshot. Later changes on the machine therefore don't affect the checks.
 */
#include "core/Models/ProcessHierarchy.hpp"
#include "core/Platform/linux/SysfsText.hpp"

#include <algorithm>
#include <charconv>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

using namespace orvantis;

namespace {

// The pid, parent and name of every process, straight from /proc.
std::vector<ProcessEntry> processesOfThisMachine()
{
    std::vector<ProcessEntry> list;
    for (const auto& item : std::filesystem::directory_iterator("/proc")) {
        const std::string name = item.path().filename();
        std::int32_t pid = 0;
        // Entries of /proc that don't begin with a number aren't processes.
        if (std::from_chars(name.data(), name.data() + name.size(), pid).ec != std::errc {}) {
            continue;
        }
        // A process can end between the listing and this read. The text is then empty, no
        // parentheses are found, and the entry is skipped below.
        const std::string text = linux_text::readFile(item.path() / "stat").value_or("");
        const auto open = text.find('(');
        // A process name may itself contain parentheses, so it runs from the first "(" to the last
        // ")". For "7 (a) b) S 1" the name is "a) b".
        const auto close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 >= text.size()) {
            continue;
        }
        ProcessEntry entry;
        entry.pid = pid;
        entry.name = text.substr(open + 1, close - open - 1);
        // After the name come a space, the one-letter state and another space, so the parent pid
        // starts four characters past the ")".
        const auto rest = text.substr(close + 4);
        std::from_chars(rest.data(), rest.data() + rest.size(), entry.ppid);
        list.push_back(entry);
    }
    return list;
}

}

TEST(ProcessHierarchyLive, FullyExpandedTreeOfThisMachine)
{
    std::vector<pid_t> children;
    for (const char* script : { "sleep 30", "sleep 30 & sleep 30 & wait" }) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Its own process group, so the grandchildren go with it.
            setpgid(0, 0);
            execl("/bin/sh", "sh", "-c", script, nullptr);
            // If the shell can't be started, the forked copy must end here rather than carry on
            // running the tests.
            _exit(127);
        }
        children.push_back(child);
    }
    std::vector<ProcessEntry> list;
    // fork returns before the shell has started its own commands. This polls up to 100 times, 20
    // ms apart, until two processes name the second shell as parent.
    for (int attempt = 0; attempt < 100; ++attempt) {
        list = processesOfThisMachine();
        const auto grandchildren = std::ranges::count(list, children[1], &ProcessEntry::ppid);
        if (grandchildren >= 2) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    ProcessHierarchyRequest request;
    request.mode = ProcessDisplayMode::tree;
    for (const auto& entry : list) {
        request.expandedPIDs.insert(entry.pid);
    }
    const auto result = ProcessHierarchyBuilder::build(list, request);
    // The negative pid signals the whole process group; the second kill reaches the shell even if
    // its group doesn't exist yet. waitpid then reaps it so that no zombie remains.
    for (pid_t child : children) {
        kill(-child, SIGKILL);
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }

    std::unordered_map<std::int32_t, std::int32_t> parentOf;
    for (const auto& entry : list) {
        parentOf[entry.pid] = entry.ppid;
    }
    EXPECT_EQ(result.nodes.size(), list.size());
    std::unordered_map<std::int32_t, int> seen;
    std::vector<std::int32_t> ancestry;
    for (const auto& row : result.nodes) {
        EXPECT_EQ(++seen[row.entry.pid], 1) << row.entry.pid;
        // Rows list a parent before its children, so cutting the path to the row's depth leaves
        // exactly its ancestors, the parent last. With depths 0, 1, 2, 1 the fourth row cuts the
        // path to one entry, the root.
        ancestry.resize(static_cast<std::size_t>(row.depth));
        if (row.depth > 0) {
            EXPECT_EQ(ancestry.back(), parentOf[row.entry.pid]) << row.entry.pid;
        }
        ancestry.push_back(row.entry.pid);
    }
    const auto self = std::ranges::find(result.nodes, getpid(), [](const auto& row) { return row.entry.pid; });
    ASSERT_NE(self, result.nodes.end());
    // The two shells and the second one's two sleeps make at least four.
    EXPECT_GE(self->descendantCount, 4);
    for (pid_t child : children) {
        EXPECT_NE(std::ranges::find(self->allDescendantPIDs, child), self->allDescendantPIDs.end());
    }
    const auto shell = std::ranges::find(result.nodes, children[1], [](const auto& row) { return row.entry.pid; });
    ASSERT_NE(shell, result.nodes.end());
    EXPECT_EQ(shell->descendantCount, 2);
}
