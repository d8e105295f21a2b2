/*
 * Runs ProcessHierarchyBuilder on small made-up process lists and compares the visible rows,
 * written as indented pids, with the expected order. A request carries the display mode, sorting,
 * filters and expanded pids; the tests change one or two of these at a time. Most of them share
 * one constant family of five processes, so that list must keep its figures and parents for the
 * expected totals to hold. The closing test covers the titles and stored words of the enums.
 */
#include "core/Models/ProcessHierarchy.hpp"

#include <gtest/gtest.h>

using namespace orvantis;

namespace {

// Shorthand for the fields these tests vary, filled by position. The default uid 501 equals the
// current user in request(), so an entry counts as the user's own unless it says otherwise.
struct P {
    std::int32_t pid;
    std::int32_t ppid;
    std::string name;
    double cpu = 0;
    std::uint64_t memory = 0;
    bool gui = false;
    std::uint32_t uid = 501;
    std::string user = "dev";
    ProcessStatus status = ProcessStatus::sleeping;
};

// Derived values matter to the tests: the normalized CPU is a quarter of the raw one, the path
// ends in the name, and a thread count of 1 makes a subtree's thread total equal its number of
// processes.
std::vector<ProcessEntry> entries(const std::vector<P>& list)
{
    std::vector<ProcessEntry> out;
    for (const auto& p : list) {
        ProcessEntry e;
        e.pid = p.pid;
        e.ppid = p.ppid;
        e.name = p.name;
        e.cpuPercentRaw = p.cpu;
        e.cpuPercentNormalized = p.cpu / 4;
        e.memoryBytes = p.memory;
        e.isGUIApp = p.gui;
        e.uid = p.uid;
        e.userName = p.user;
        e.status = p.status;
        e.executablePath = "/usr/bin/" + p.name;
        e.threadCount = 1;
        out.push_back(e);
    }
    return out;
}

// Rows written as "pid" with one "." of indent per depth, joined by spaces.
std::string rows(const ProcessHierarchyResult& result)
{
    std::string text;
    for (const auto& row : result.nodes) {
        text += (text.empty() ? "" : " ") + std::string(static_cast<std::size_t>(row.depth), '.')
            + std::to_string(row.entry.pid);
    }
    return text;
}

// Sorts by ascending pid unless told otherwise, which keeps expected rows easy to read where
// sorting isn't the subject.
ProcessHierarchyRequest request(ProcessDisplayMode mode, ProcessSortColumn column = ProcessSortColumn::pid,
    bool ascending = true)
{
    ProcessHierarchyRequest r;
    r.mode = mode;
    r.sortColumn = column;
    r.sortAscending = ascending;
    r.currentUID = 501;
    return r;
}

// A GUI app 10 with children 11 (root-owned) and 12; 12 has child 13; 20 is a lone daemon.
const std::vector<ProcessEntry> family = entries({
    { 10, 1, "Browser", 5, 100, true },
    { 11, 10, "helper", 1, 10, false, 0, "root" },
    { 12, 10, "renderer", 20, 50 },
    { 13, 12, "gpu", 30, 5 },
    { 20, 1, "cron", 2, 1, false, 0, "root" },
});

}

TEST(ProcessHierarchy, EmptyListGivesNothingInEveryMode)
{
    for (auto mode : allProcessDisplayModes) {
        const auto result = ProcessHierarchyBuilder::build({}, request(mode));
        EXPECT_TRUE(result.nodes.empty());
        EXPECT_TRUE(result.expandablePIDs.empty());
        EXPECT_TRUE(result.directChildrenByPID.empty());
    }
}

TEST(ProcessHierarchy, SearchMatchesTrimmedTextInNamesUsersPathsAndPids)
{
    const auto list = entries({ { 3124, 1, "daemon" }, { 5, 1, "other", 0, 0, false, 7, "x12" },
        { 6, 1, "Safari" }, { 7, 1, "ssh" }, { 8, 1, "unrelated" } });
    struct Case {
        const char* search;
        const char* found;
    };
    // "12" finds 3124 by its pid and 5 by its user name "x12". The upper-case path finds 7, so
    // case is ignored. Text that is blank after trimming filters nothing.
    for (const auto& c : { Case { "12", "5 3124" }, Case { "  safari \n", "6" }, Case { "USR/BIN/SSH", "7" },
             Case { " \n\t", "5 6 7 8 3124" } }) {
        auto r = request(ProcessDisplayMode::flat);
        r.searchText = c.search;
        EXPECT_EQ(rows(ProcessHierarchyBuilder::build(list, r)), c.found) << c.search;
    }
}

TEST(ProcessHierarchy, FlatRowsStandAlone)
{
    const auto result = ProcessHierarchyBuilder::build(family, request(ProcessDisplayMode::flat));
    EXPECT_EQ(rows(result), "10 11 12 13 20");
    for (const auto& row : result.nodes) {
        // The row id carries a prefix per mode: "proc:" here, "tree:" and "group:" in the tests
        // below.
        EXPECT_EQ(row.id, "proc:" + std::to_string(row.entry.pid));
        EXPECT_EQ(row.inclusiveCPURaw, row.entry.cpuPercentRaw);
        EXPECT_TRUE(row.childPIDs.empty());
    }
    EXPECT_TRUE(result.expandablePIDs.empty());
    EXPECT_TRUE(result.directChildrenByPID.empty());
}

TEST(ProcessHierarchy, TreeTotalsAndExpansion)
{
    auto r = request(ProcessDisplayMode::tree);
    const auto collapsed = ProcessHierarchyBuilder::build(family, r);
    EXPECT_EQ(rows(collapsed), "10 20");
    const auto& browser = collapsed.nodes[0];
    EXPECT_EQ(browser.id, "tree:10");
    EXPECT_EQ(browser.childCount, 2);
    EXPECT_EQ(browser.descendantCount, 3);
    // Totals include the process itself and all levels below it, even while collapsed: CPU 5 + 1 +
    // 20 + 30 = 56 and memory 100 + 10 + 50 + 5 = 165.
    EXPECT_EQ(browser.inclusiveCPURaw, 56);
    EXPECT_EQ(browser.inclusiveMemoryBytes, 165u);
    EXPECT_EQ(browser.inclusiveThreadCount, 4);
    EXPECT_EQ(browser.childPIDs, (std::vector<std::int32_t> { 11, 12 }));
    EXPECT_EQ(browser.allDescendantPIDs, (std::vector<std::int32_t> { 11, 12, 13 }));
    EXPECT_FALSE(browser.isExpanded);
    // 12 counts as expandable although its row is hidden inside the collapsed 10.
    EXPECT_EQ(collapsed.expandablePIDs, (std::unordered_set<std::int32_t> { 10, 12 }));
    ASSERT_EQ(collapsed.directChildrenByPID.at(10).size(), 2u);

    r.expandedPIDs = { 10, 12 };
    EXPECT_EQ(rows(ProcessHierarchyBuilder::build(family, r)), "10 .11 .12 ..13 20");
    // Siblings are sorted among themselves and keep their subtrees with them. 12 has 20 + 30 = 50
    // against 1 for 11, so it moves up and brings 13 along.
    r.sortColumn = ProcessSortColumn::cpu;
    r.sortAscending = false;
    const auto byCPU = ProcessHierarchyBuilder::build(family, r);
    EXPECT_EQ(rows(byCPU), "10 .12 ..13 .11 20");
    // The descendant list keeps the process list's order whatever the sort.
    EXPECT_EQ(byCPU.nodes[0].allDescendantPIDs, (std::vector<std::int32_t> { 11, 12, 13 }));
    EXPECT_EQ(byCPU.nodes[0].childPIDs, (std::vector<std::int32_t> { 12, 11 }));
}

TEST(ProcessHierarchy, CategoriesLiftOrDropHiddenRows)
{
    auto r = request(ProcessDisplayMode::tree);
    r.expandedPIDs = { 10, 12 };
    r.category = ProcessCategory::background;
    // The GUI app vanishes and its children take its place, ordered among the roots.
    EXPECT_EQ(rows(ProcessHierarchyBuilder::build(family, r)), "11 12 .13 20");
    // 11 and 20 belong to uid 0 and drop out, leaving the three processes of the current user.
    r.category = ProcessCategory::user;
    EXPECT_EQ(rows(ProcessHierarchyBuilder::build(family, r)), "10 .12 ..13");
    r.category = ProcessCategory::apps;
    EXPECT_EQ(rows(ProcessHierarchyBuilder::build(family, r)), "10");

    // In the tree the apps category leaves just the GUI process, but a group keeps its members. 13
    // sits at depth one because groups are flat, although its parent is 12.
    auto groups = request(ProcessDisplayMode::smartGroups);
    groups.category = ProcessCategory::apps;
    groups.expandedPIDs = { 10 };
    const auto result = ProcessHierarchyBuilder::build(family, groups);
    EXPECT_EQ(rows(result), "10 .11 .12 .13");
    EXPECT_EQ(result.nodes[0].id, "group:10");
    EXPECT_TRUE(result.expandablePIDs.contains(10));
}

TEST(ProcessHierarchy, SearchOpensPathsToMatches)
{
    auto r = request(ProcessDisplayMode::tree);
    // Only 13 matches. Its ancestors are kept and opened so that it can be seen, with no expanded
    // pids in the request.
    r.searchText = "gpu";
    const auto result = ProcessHierarchyBuilder::build(family, r);
    EXPECT_EQ(rows(result), "10 .12 ..13");
    EXPECT_TRUE(result.nodes[0].isExpanded);
    EXPECT_FALSE(result.nodes[2].isExpandable);
    // Parents filtered away still count as expandable.
    EXPECT_TRUE(result.expandablePIDs.contains(12));
    // 12 matches but its child doesn't, so there is nothing to open below it. The descendant count
    // still tells 1, because it describes the processes and not the filtered rows.
    r.searchText = "renderer";
    const auto matchWithoutMatchingChildren = ProcessHierarchyBuilder::build(family, r);
    EXPECT_EQ(rows(matchWithoutMatchingChildren), "10 .12");
    EXPECT_FALSE(matchWithoutMatchingChildren.nodes[1].isExpandable);
    EXPECT_EQ(matchWithoutMatchingChildren.nodes[1].descendantCount, 1);
}

TEST(ProcessHierarchy, ColumnOrderings)
{
    const auto list = entries({
        { 1, 0, "b", 10, 5, false, 1, "Zed", ProcessStatus::zombie },
        { 2, 0, "a", 10, 9, false, 1, "Zed", ProcessStatus::running },
        { 3, 0, "B", 40, 1, false, 1, "Alice", ProcessStatus::idle },
        { 4, 0, "a", 40, 1, false, 1, "Zed", ProcessStatus::sleeping },
        { 5, 0, "c", 0, 1, false, 1, "bob", ProcessStatus::stopped },
    });
    struct Case {
        ProcessSortColumn column;
        bool ascending;
        const char* order;
    };
    // Ties keep their order when the direction flips: by CPU, 3 stays before 4 and 2 before 1 both
    // ways. Names and users compare without regard to case, so "bob" falls between "Alice" and
    // "Zed". Rows with the same user are ordered by name, giving 2, 4, 1 in both directions.
    // Status follows its own sequence of running, idle, sleeping, stopped, zombie.
    for (const auto& c : {
             Case { ProcessSortColumn::cpu, false, "3 4 2 1 5" },
             Case { ProcessSortColumn::cpu, true, "5 2 1 3 4" },
             Case { ProcessSortColumn::name, true, "2 4 1 3 5" },
             Case { ProcessSortColumn::name, false, "5 1 3 2 4" },
             Case { ProcessSortColumn::status, true, "2 3 4 5 1" },
             Case { ProcessSortColumn::memory, false, "2 1 3 4 5" },
             Case { ProcessSortColumn::user, true, "3 5 2 4 1" },
             Case { ProcessSortColumn::user, false, "2 4 1 5 3" },
         }) {
        auto r = request(ProcessDisplayMode::flat, c.column, c.ascending);
        EXPECT_EQ(rows(ProcessHierarchyBuilder::build(list, r)), c.order)
            << rawValue(c.column) << (c.ascending ? " asc" : " desc");
    }
}

TEST(ProcessHierarchy, UserNamesDifferingOnlyInCaseKeepTheirOrder)
{
    // By name, 2 would come before 1, as it does for identical users above. Users that differ in
    // case alone skip that step and keep the list's order in both directions.
    const auto list = entries({ { 1, 0, "b", 0, 0, false, 1, "zed" }, { 2, 0, "a", 0, 0, false, 1, "Zed" } });
    for (bool ascending : { true, false }) {
        auto r = request(ProcessDisplayMode::flat, ProcessSortColumn::user, ascending);
        EXPECT_EQ(rows(ProcessHierarchyBuilder::build(list, r)), "1 2");
    }
}

TEST(ProcessHierarchy, AggregationAndScaleDecideTheFigures)
{
    const auto list = entries({ { 10, 1, "parent", 1, 1 }, { 11, 10, "busy", 50, 1 }, { 20, 1, "solo", 20, 1 } });
    // The parent's own CPU of 1 is below 20, but with its child it has 51 and leads.
    auto r = request(ProcessDisplayMode::tree, ProcessSortColumn::cpu, false);
    EXPECT_EQ(rows(ProcessHierarchyBuilder::build(list, r)), "10 20");
    // Switching aggregation off changes the figure used for sorting; the row still reports the
    // inclusive 51.
    r.aggregateSubtreeMetrics = false;
    const auto own = ProcessHierarchyBuilder::build(list, r);
    EXPECT_EQ(rows(own), "20 10");
    EXPECT_EQ(own.nodes[1].inclusiveCPURaw, 51);

    // Equal normalized figures fall back to the raw CPU in flat mode.
    auto flat = entries({ { 1, 0, "x", 10 }, { 2, 0, "y", 30 } });
    // Both statuses are the same and the normalized figures are made equal, so the raw 30 against
    // 10 decides. The busier process leads even though the sort is ascending.
    flat[0].cpuPercentNormalized = flat[1].cpuPercentNormalized = 5;
    auto f = request(ProcessDisplayMode::flat, ProcessSortColumn::status);
    f.useNormalizedCPUScale = true;
    EXPECT_EQ(rows(ProcessHierarchyBuilder::build(flat, f)), "2 1");
}

TEST(ProcessHierarchy, TitlesAndStoredWords)
{
    // The stored words are the Polish ones, whatever language is displayed, so the English "Tree"
    // isn't recognised. Changing such a word would make values saved under it unreadable.
    EXPECT_EQ(fromRawValue<ProcessDisplayMode>("Drzewo"), ProcessDisplayMode::tree);
    EXPECT_FALSE(fromRawValue<ProcessDisplayMode>("Tree"));
    EXPECT_EQ(localizedTitle(ProcessDisplayMode::smartGroups, ResolvedLanguage::en), "App Groups");
    EXPECT_EQ(systemImage(ProcessDisplayMode::flat), "list.bullet");
    EXPECT_EQ(fromRawValue<ProcessSortColumn>("Pamięć"), ProcessSortColumn::memory);
    EXPECT_EQ(localizedTitle(ProcessSortColumn::threads, ResolvedLanguage::pl), "Wątki");
    EXPECT_EQ(localizedTitle(ProcessSortColumn::user, ResolvedLanguage::en), "User");
}
