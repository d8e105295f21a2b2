/*
 * Checks the interactive state of the process table: jumping to a process, expanding rows,
 * sorting, inspecting and loading a developer context. Samples of the machine's real processes are
 * published to the store, then its setters and actions are called as a view would call them.
 * Expected values come from ps, pgrep and /proc where the system knows the answer, so the store is
 * not measured against itself. The developer context arrives through the Qt event loop, so its
 * test has to process events before looking at the result.
 */
#include "tests/app/State/LocalActionsBackend.hpp"
#include "tests/support/ChildProcess.hpp"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <thread>

namespace orvantis {
namespace {

using test::ChildProcess;
using test::LocalStoreFixture;
using test::runForOutput;
using test::waitUntil;

// Parses the output of a command that prints a single number, such as "  412\n" for 412. The
// blanks go first because from_chars does not skip them. Output without digits gives -1. Several
// lines would run together, 12 and 13 becoming 1213, so callers must expect one value.
std::int32_t number(std::string text)
{
    std::erase_if(text, [](char c) { return c == ' ' || c == '\n'; });
    std::int32_t value = -1;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Polls until the parent has started its child and returns that pid, or -1 if none appears in
// time, which callers have to check. The parent may have just one child, since number() would join
// several pids into one.
std::int32_t onlyChildOf(std::int32_t parent)
{
    std::int32_t child = -1;
    waitUntil([&] {
        child = number(runForOutput({ "/usr/bin/pgrep", "-P", std::to_string(parent) }));
        return child > 1;
    });
    return child;
}

class ProcessTableState : public ::testing::Test {
protected:
    LocalStoreFixture fixture;
    // Built from the fixture and declared after it, so the store is destroyed first.
    std::unique_ptr<TelemetryStore> store = fixture.makeStore();
};

TEST_F(ProcessTableState, JumpingToANestedProcessOpensExactlyItsParentChain)
{
    // sh → sh → sleep; the trailing commands keep each shell from replacing itself.
    ChildProcess top = ChildProcess::spawn({ "/bin/sh", "-c", "/bin/sh -c '/bin/sleep 30; :'; :" });
    const std::int32_t middle = onlyChildOf(top.pid());
    ASSERT_GT(middle, 1);
    const std::int32_t leaf = onlyChildOf(middle);
    ASSERT_GT(leaf, 1);

    // The search text and the category are set so that they can hide the target. The jump has to
    // reset both, or the row would not be there to scroll to.
    store->setProcessDisplayMode(ProcessDisplayMode::tree);
    store->setProcessSearchText("no such process name");
    store->setProcessCategory(ProcessCategory::apps);
    fixture.applyProcesses(*store);
    QSignalSpy scroll(store.get(), &TelemetryStore::scrollToProcessRevisionChanged);

    store->jumpToProcess(leaf);

    std::set<Pid> ancestors;
    // Walks up from the leaf with ps to build the expected set independently of the store. The
    // leaf itself is not inserted: its ancestors must open, its own row need not.
    for (std::int32_t pid = leaf;;) {
        const std::int32_t parent = number(runForOutput({ "/bin/ps", "-o", "ppid=", "-p", std::to_string(pid) }));
        // Processes whose parent is init are roots of the table: nothing above them opens.
        if (parent <= 1) {
            break;
        }
        ancestors.insert(parent);
        pid = parent;
    }
    EXPECT_TRUE(ancestors.contains(top.pid()) && ancestors.contains(middle));
    // Compared as a whole set, so a row opened outside the chain fails the test just like a
    // missing ancestor.
    EXPECT_EQ(store->expandedProcessIDs(), ancestors);
    EXPECT_EQ(store->processSearchText(), "");
    EXPECT_EQ(store->processCategory(), ProcessCategory::all);
    EXPECT_EQ(store->selectedProcessID(), leaf);
    EXPECT_EQ(store->inspectedProcessID(), leaf);
    EXPECT_TRUE(store->rowNode(leaf).has_value());
    EXPECT_EQ(store->selectedSection(), NavSection::processes);
    EXPECT_EQ(scroll.count(), 1);

    // The parent row lists the chain below it, and a group kill of the top leaves none of it.
    ASSERT_TRUE(store->rowNode(top.pid()));
    // The order counts as well: the nearer descendant comes before the one below it.
    EXPECT_EQ(store->rowNode(top.pid())->allDescendantPIDs, (std::vector<Pid> { middle, leaf }));
    store->terminateProcessGroup(test::entryFor(*store, top.pid()), true);
    EXPECT_TRUE(test::waitForState(leaf, "?ZX"));
    EXPECT_TRUE(test::waitForState(middle, "?ZX"));
    EXPECT_TRUE(test::waitForState(top.pid(), "?ZX"));
}

TEST_F(ProcessTableState, AProcessThatIsNotRunningOpensEveryExpandableRow)
{
    store->setProcessDisplayMode(ProcessDisplayMode::tree);
    fixture.applyProcesses(*store);
    store->collapseAllProcesses();
    // The number is 9999999, above the highest pid Linux can assign (4194304), so no running
    // process can have it.
    store->jumpToProcess(999'999'9);
    EXPECT_FALSE(store->expandedProcessIDs().empty());
    EXPECT_EQ(store->selectedProcessID(), 999'999'9);

    store->setProcessDisplayMode(ProcessDisplayMode::flat);
    store->collapseAllProcesses();
    store->jumpToProcess(getpid());
    // A flat table has no parents to open, so even a jump to an existing process leaves the set
    // empty.
    EXPECT_TRUE(store->expandedProcessIDs().empty());
    store->jumpToProcess(getpid());
    // One jump to the missing pid and two to this process make 3. Repeating the same target still
    // counts, so a view can scroll back to it.
    EXPECT_EQ(store->scrollToProcessRevision(), 3);
}

TEST_F(ProcessTableState, SortingStartsEachColumnInItsOwnDirection)
{
    struct Step {
        ProcessSortColumn column;
        bool ascending;
    };
    // A column chosen anew starts in its own direction, and choosing it again flips that. Name
    // starts ascending and turns descending, while threads starts descending and turns ascending.
    const std::vector<Step> steps { { ProcessSortColumn::name, true }, { ProcessSortColumn::name, false },
        { ProcessSortColumn::memory, false }, { ProcessSortColumn::pid, true }, { ProcessSortColumn::user, true },
        { ProcessSortColumn::threads, false }, { ProcessSortColumn::threads, true }, { ProcessSortColumn::cpu, false } };
    fixture.applyProcesses(*store);
    for (const Step& step : steps) {
        store->toggleSort(step.column);
        EXPECT_EQ(store->sortColumn(), step.column);
        EXPECT_EQ(store->sortAscending(), step.ascending) << rawValue(step.column);
    }
    store->setProcessDisplayMode(ProcessDisplayMode::flat);
    // The last step left the table sorted by cpu, so pid is newly chosen here and starts ascending
    // again.
    store->toggleSort(ProcessSortColumn::pid);
    const auto& rows = store->displayedRowNodes();
    ASSERT_GT(rows.size(), 2u);
    EXPECT_LT(rows.front().entry.pid, rows.back().entry.pid);
}

TEST_F(ProcessTableState, InspectingTogglesTheInspectorAndKeepsTheSelection)
{
    store->inspectProcess(10);
    EXPECT_EQ(store->inspectedProcessID(), 10);
    // The same pid a second time closes the inspector, but the row stays selected.
    store->inspectProcess(10);
    EXPECT_EQ(store->inspectedProcessID(), std::nullopt);
    EXPECT_EQ(store->selectedProcessID(), 10);
    store->inspectProcess(10);
    // A different pid moves the open inspector over instead of closing it.
    store->inspectProcess(11);
    EXPECT_EQ(store->inspectedProcessID(), 11);
    EXPECT_EQ(store->selectedProcessID(), 11);
}

TEST_F(ProcessTableState, ADeveloperContextForAProcessNoLongerInspectedIsDropped)
{
    fixture.applyProcesses(*store);
    const ProcessEntry self = test::entryFor(*store, getpid());
    store->inspectProcess(getpid());
    store->loadDeveloperContext(self);
    EXPECT_TRUE(store->isLoadingDeveloperContext());
    // The inspector moves on before the answer is handled.
    store->inspectProcess(1);
    QCoreApplication::processEvents();
    // The pause lets the lookup finish in the background, and the second round of events then
    // delivers its answer while another process is inspected.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    QCoreApplication::processEvents();
    EXPECT_FALSE(store->inspectedDeveloperContext().has_value());
    // The dropped answer does not end the loading state either, since it was not meant for the
    // process inspected now.
    EXPECT_TRUE(store->isLoadingDeveloperContext());

    // Inspected while it answers: the context is this process's as /proc tells it.
    store->inspectProcess(getpid());
    store->loadDeveloperContext(self);
    ASSERT_TRUE(waitUntil([&] { return !store->isLoadingDeveloperContext(); }));
    ASSERT_TRUE(store->inspectedDeveloperContext().has_value());
    EXPECT_EQ(store->inspectedDeveloperContext()->pid, getpid());
    EXPECT_EQ(store->inspectedDeveloperContext()->workingDirectory, std::filesystem::current_path().string());
    std::ifstream file("/proc/self/cmdline");
    std::string cmdline;
    // Arguments in /proc are separated by NUL characters, so reading up to the first one yields
    // just the program's own argument.
    std::getline(file, cmdline, '\0');
    EXPECT_EQ(store->inspectedDeveloperContext()->arguments.front(), cmdline);
}

}
}
