/*
 * Feeds small hand-made process lists to the two forest builders and compares the resulting shape
 * as text. One builder follows parent pids, the other gathers processes under application or
 * daemon heads. Both take the list plus a map from pid to entry, and return nodes that refer to
 * their children by index, with the roots listed separately. The path and name helpers for
 * grouping are tested directly at the end.
 */
#include "core/Models/ProcessForest.hpp"

#include <functional>
#include <gtest/gtest.h>

using namespace orvantis;
using namespace orvantis::process_forest;

namespace {

// Makes an entry from the fields that grouping tests vary; the rest keep their defaults. The
// defaults describe a non-GUI process without path or bundle identifier.
ProcessEntry process(std::int32_t pid, std::int32_t ppid, std::string name, bool gui = false, std::string path = "",
    std::optional<std::string> bundle = std::nullopt)
{
    ProcessEntry entry;
    entry.pid = pid;
    entry.ppid = ppid;
    entry.name = std::move(name);
    entry.isGUIApp = gui;
    entry.executablePath = std::move(path);
    entry.bundleIdentifier = std::move(bundle);
    return entry;
}

// The forest written as "pid(child,child(grandchild))" roots joined by spaces.
std::string describe(const ProcessForest& forest)
{
    // The lambda is held in a std::function so that it can call itself by name. It recurses once
    // per level, which suits the small forests here but not the very deep chain tested below.
    std::function<std::string(std::size_t)> node = [&](std::size_t index) {
        std::string text = std::to_string(forest.nodes[index].entry.pid);
        const auto& children = forest.nodes[index].children;
        if (!children.empty()) {
            text += "(";
            for (std::size_t i = 0; i < children.size(); ++i) {
                text += (i ? "," : "") + node(children[i]);
            }
            text += ")";
        }
        return text;
    };
    std::string text;
    for (std::size_t root : forest.roots) {
        text += (text.empty() ? "" : " ") + node(root);
    }
    return text;
}

// The map holds pointers into the given vector, so the vector must outlive it and must not grow or
// move its elements meanwhile. When a pid occurs twice, the later entry replaces the earlier one.
ProcessPidMap pidMapOf(const std::vector<ProcessEntry>& processes)
{
    ProcessPidMap map;
    for (const auto& entry : processes) {
        map[entry.pid] = &entry;
    }
    return map;
}

std::string ppidForest(const std::vector<ProcessEntry>& processes)
{
    return describe(buildPPIDForest(processes, pidMapOf(processes)));
}

std::string groupForest(const std::vector<ProcessEntry>& processes)
{
    return describe(buildSmartGroupForest(processes, pidMapOf(processes)));
}

}

TEST(ProcessForest, ParentForestRootsCyclesAndDuplicates)
{
    // Four reasons to be a root: 10 and 14 name parents that aren't listed, 11 is its own parent,
    // and 12 points to the absent 999. Only 13 has a listed parent other than itself.
    EXPECT_EQ(ppidForest({ process(10, 1, "a"), process(11, 11, "self"), process(12, 999, "orphan"),
                  process(13, 10, "child"), process(14, 0, "kernel") }),
        "10(13) 11 12 14");
    // 300 and 200 are each other's parent, so neither is a natural root. The cycle is cut at the
    // smaller pid, leaving 200 as root with 300 below it, and 5 comes first although it was listed
    // last.
    EXPECT_EQ(ppidForest({ process(300, 200, "x"), process(200, 300, "y"), process(5, 1, "z") }), "5 200(300)");

    auto first = process(20, 1, "old");
    auto again = process(20, 1, "new");
    again.cpuPercentRaw = 7;
    // Pid 20 appears twice and one of its children precedes both entries. The result must have a
    // single node for 20, holding the later entry's data, with both children attached whatever
    // their place in the list.
    const std::vector list { process(21, 20, "kid"), first, process(22, 20, "kid2"), again };
    const auto forest = buildPPIDForest(list, pidMapOf(list));
    ASSERT_EQ(forest.roots.size(), 1u);
    EXPECT_EQ(forest.nodes[forest.roots[0]].entry.name, "new");
    EXPECT_EQ(describe(forest), "20(21,22)");
}

TEST(ProcessForest, LongForkChainDoesNotRecurse)
{
    std::vector<ProcessEntry> chain;
    // Makes 200,000 processes, each the child of the one before. Pid 2 names the unlisted pid 1
    // and becomes the single root.
    for (int pid = 2; pid < 200002; ++pid) {
        chain.push_back(process(pid, pid - 1, "sh"));
    }
    const auto forest = buildPPIDForest(chain, pidMapOf(chain));
    ASSERT_EQ(forest.roots.size(), 1u);
    std::size_t depth = 0;
    // Walks down the first children in a loop, since the recursive describe would need a stack
    // frame set per level. The chain has 199,999 links below its root.
    for (std::size_t node = forest.roots[0]; !forest.nodes[node].children.empty();
         node = forest.nodes[node].children[0]) {
        ++depth;
    }
    EXPECT_EQ(depth, chain.size() - 1);
}

TEST(ProcessForest, ApplicationHeadsAndMembers)
{
    const std::vector list {
        process(100, 1, "Mail", true, "/Applications/Mail.app/Contents/MacOS/Mail", "com.apple.mail"),
        process(101, 1, "B", true, "/Applications/A.app/Contents/Frameworks/B.app/Contents/MacOS/B"),
        process(102, 1, "A", true, "/Applications/A.app/Contents/MacOS/A"),
        process(103, 1, "A", true, "/Applications/A.app/Contents/MacOS/A"),
        process(104, 1, "helper", false, "/Applications/A.app/Contents/MacOS/helper"),
    };
    // 101 is nested in A's bundle: not a head; it joins the smaller-pid instance of A.
    const auto forest = buildSmartGroupForest(list, pidMapOf(list));
    // 103 is another instance of A and stays a head with no members, because 101 and 104 both go
    // to 102.
    EXPECT_EQ(describe(forest), "100 102(101,104) 103");
}

TEST(ProcessForest, AncestryPicksOutermostHeadAndSkipsSystemShells)
{
    // For 21 the walk up meets the editor 20 first and then, through 11, the terminal 10; the
    // outermost one wins. The editor is a head itself, so it remains a root despite having the
    // terminal among its ancestors.
    const std::vector list {
        process(10, 1, "Terminal", true, "/usr/bin/terminal", "org.example.Terminal"),
        process(11, 10, "zsh"),
        process(12, 11, "vim"),
        process(20, 11, "Editor", true, "/opt/editor/editor", "org.example.Editor"),
        process(21, 20, "renderer"),
        process(30, 1, "Finder", true, "/System/Finder.app/Contents/MacOS/Finder", "com.apple.finder"),
        process(31, 30, "opened"),
    };
    // Everything below the terminal joins it, even below the editor; the Finder adopts nothing.
    EXPECT_EQ(groupForest(list), "10(11,12,21) 20 30 31");
}

TEST(ProcessForest, BundleIdentifierRules)
{
    // 41's identifier doesn't extend Safari's, yet it must land under Safari. For 52, both
    // "com.example.edit" and "com.example.editor" are leading text of its identifier, but only the
    // second is followed by a dot, so it belongs to 51.
    const std::vector withBrowser {
        process(40, 1, "Safari", true, "/Applications/Safari.app/Contents/MacOS/Safari", "com.apple.Safari"),
        process(41, 1, "WebContent", false, "/System/WebContent", "com.apple.WebKit.WebContent"),
        process(50, 1, "Edit", true, "/opt/edit", "com.example.edit"),
        process(51, 1, "Editor", true, "/opt/editor", "com.example.editor"),
        process(52, 1, "render", false, "/opt/render", "com.example.editor.renderer"),
    };
    EXPECT_EQ(groupForest(withBrowser), "40(41) 50 51(52)");
    // With no Safari in the list, the WebContent process falls to the app whose identifier is its
    // own dotted prefix.
    const std::vector withoutBrowser {
        process(60, 1, "Kit", true, "/opt/kit", "com.apple.WebKit"),
        process(61, 1, "WebContent", false, "/System/WebContent", "com.apple.WebKit.WebContent"),
    };
    EXPECT_EQ(groupForest(withoutBrowser), "60(61)");
}

TEST(ProcessForest, NameChainsGatherUnderTheTopmostDaemon)
{
    // 72 is a grandchild of 70 by pid, but the group is flat: it hangs directly under the topmost
    // daemon of the name chain. 81 is a child of 80, yet their names have nothing in common, so
    // both stay roots.
    EXPECT_EQ(groupForest({ process(70, 1, "foo"), process(71, 70, "foo-worker"), process(72, 71, "foo-worker-2"),
                  process(80, 1, "launchd"), process(81, 80, "backupd") }),
        "70(71,72) 80 81");
    // Two daemons that name each other as parent stay visible as roots.
    EXPECT_EQ(groupForest({ process(90, 91, "bar"), process(91, 90, "bar-agent") }), "90 91");
}

TEST(ProcessForest, BundlePathsAndDaemonRootNames)
{
    // The path is cut after its first ".app" component, so a nested bundle yields the outer one,
    // and a path that ends there is returned whole. Without such a component the result is empty.
    EXPECT_EQ(outermostAppBundlePath("/Applications/Mail.app/Contents/MacOS/Mail"), "/Applications/Mail.app");
    EXPECT_EQ(outermostAppBundlePath("/Applications/A.app/Contents/Frameworks/B.app/Contents/MacOS/B"),
        "/Applications/A.app");
    EXPECT_EQ(outermostAppBundlePath("/Applications/Tool.app"), "/Applications/Tool.app");
    EXPECT_FALSE(outermostAppBundlePath(""));
    EXPECT_FALSE(outermostAppBundlePath("/usr/bin/ssh"));

    struct Case {
        const char* child;
        const char* parent;
        bool shares;
    };
    // The order of arguments matters: "mds_stores" extends its parent's name and matches, while
    // "ls" under "ls-agent" doesn't. A leading dash is ignored on either side, case is ignored for
    // Polish letters too, and two empty names match.
    for (const auto& c : { Case { "mds_stores", "mds", true }, Case { "Music Agent", "Music", true },
             Case { "-zsh", "zsh", true }, Case { "zsh", "-zsh", true }, Case { "ls", "ls-agent", false },
             Case { "backupd", "launchd", false }, Case { "ŁÓDŹ", "łódź", true }, Case { "", "", true } }) {
        EXPECT_EQ(sharesDaemonRootName(c.child, c.parent), c.shares) << c.child << " / " << c.parent;
    }
}
