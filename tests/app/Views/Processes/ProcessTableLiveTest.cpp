// The process page over this machine's real processes: copies of sleep with awkward names under a
// shell, found, sorted, ended, frozen and reniced through the table's menu, the dock and the page's
// confirmation, and checked against ps and /proc.

#include "app/Views/Processes/CapsuleButton.hpp"
#include "app/Views/Processes/ProcessActionDock.hpp"
#include "app/Views/Processes/ProcessFilterBar.hpp"
#include "app/Views/Processes/ProcessTableCells.hpp"
#include "app/Views/Processes/ProcessTableContent.hpp"
#include "app/Views/Processes/ProcessTableHeader.hpp"
#include "app/Views/Processes/ProcessTableModel.hpp"
#include "app/Views/Processes/ProcessTableView.hpp"
#include "tests/app/Views/Processes/ProcessPageTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

#include <gtest/gtest.h>

#include <charconv>
#include <filesystem>
#include <random>
#include <sstream>

#include <signal.h>

namespace orvantis {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using test::endingSignal;
using test::press;
using test::ProcessPage;
using test::runForOutput;
using test::waitUntil;

// Reads one decimal number from the start of a line and ignores what follows it, so "  412
// /bin/sleep" gives 412. Blank lines and lines that start with something else are dropped, so the
// result keeps the order of the text but can be shorter than it; empty output gives an empty list.
std::vector<std::int32_t> numbers(const std::string& text)
{
    std::vector<std::int32_t> values;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // ps pads its number columns with spaces and from_chars does not skip whitespace, so
        // without this a padded pid would fail to parse and vanish from the list.
        const auto start = line.find_first_not_of(' ');
        if (start == std::string::npos)
            continue;
        std::int32_t value = 0;
        if (std::from_chars(line.data() + start, line.data() + line.size(), value).ec == std::errc())
            values.push_back(value);
    }
    return values;
}

// A zombie counts as gone: it has already ended and just waits for its parent to collect it, which
// a test cannot hurry for processes that are not its own children.
bool isGone(std::int32_t pid)
{
    const char state = test::processState(pid);
    return state == '?' || state == 'Z';
}

// Three copies of sleep named "orv a b", "<b>orv" and "orv" + newline + "x" in a folder named with a
// random token, started by one shell that waits for them and then becomes a sleep itself, so the
// shell ends only by a signal.
struct SleepFamily {
    test::TemporaryFolder folder;
    // Part of the path of each copy. The search, the match on ps output and the destructor's check
    // all recognise the family by it.
    std::string token;
    // Full paths in the order of the names below. Tests take sleeps[1] for "<b>orv" and sleeps[2]
    // for the name with the newline, which rests on the shell starting the copies in this order
    // and pgrep listing them by pid.
    std::vector<std::string> copies;
    ChildProcess shell;
    // Overwritten by each poll in the constructor. If the wait runs out it may hold fewer than
    // three, so tests check the size before they index it.
    std::vector<std::int32_t> sleeps;

    explicit SleepFamily(bool ignoreTerm = false)
    {
        std::random_device random;
        token = "orvtok" + std::to_string(random()) + std::to_string(random());
        const std::filesystem::path where = folder.path() / token;
        std::filesystem::create_directories(where);
        // Awkward on purpose: spaces, something that looks like markup, and a line break.
        for (const char* name : {"orv a b", "<b>orv", "orv\nx"}) {
            copies.push_back((where / name).string());
            std::filesystem::copy_file("/bin/sleep", copies.back());
            std::filesystem::permissions(copies.back(), std::filesystem::perms::owner_all);
        }
        // An ignored SIGTERM is inherited across exec: only SIGKILL ends such a family.
        const std::string script = std::string(ignoreTerm ? "trap '' TERM; " : "")
            + "\"$1\" 300 & \"$2\" 300 & \"$3\" 300 & wait; exec \"$1\" 300";
        // The "sh" after the script becomes $0, so the copies are $1 to $3, and the quotes in the
        // script keep their spaces and newline intact. The final exec keeps the shell's pid, so
        // the root stays the same process even after its three children have ended.
        shell = ChildProcess::spawn({"/bin/sh", "-c", script, "sh", copies[0], copies[1], copies[2]});
        waitUntil([&] {
            sleeps = numbers(runForOutput({"/usr/bin/pgrep", "-P", std::to_string(shell.pid())}));
            return sleeps.size() == 3;
        });
    }
    // The sleeps are the shell's children, not ours: ended by pid (only while they still run a copy from
    // this folder), or they would hold the test's output open for their 300 s.
    ~SleepFamily()
    {
        for (const std::int32_t pid : sleeps) {
            // With an error code, a pid that has already ended is skipped; the throwing overload
            // would end the whole test run from inside a destructor.
            std::error_code error;
            const auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
            if (!error && exe.string().find(token) != std::string::npos)
                ::kill(pid, SIGKILL);
        }
    }
    // A copy would kill the same pids in its own destructor while the first family is still in
    // use.
    SleepFamily(const SleepFamily&) = delete;
    SleepFamily& operator=(const SleepFamily&) = delete;

    std::vector<std::int32_t> family() const
    {
        std::vector<std::int32_t> all = sleeps;
        all.push_back(shell.pid());
        return all;
    }
};

class ProcessPageLiveTest : public ::testing::Test {
protected:
    // A failed assertion here skips the test body, so clicks and keys are not sent to a window
    // that never appeared.
    void SetUp() override { ASSERT_TRUE(page.exposed); }
    TelemetryStore& store() { return *page.store; }
    ProcessTableContent& table() { return *page.view->findChild<ProcessTableContent*>(); }
    ProcessFilterBar& bar() { return *page.view->findChild<ProcessFilterBar*>(); }
    ProcessActionDock& dock() { return *page.view->findChild<ProcessActionDock*>(); }
    // Hands the store a new round of processes, then runs pending events so that queued updates
    // reach the widgets before a test reads them. Called after changes outside the page that the
    // table should show.
    void sample()
    {
        page.fixture.applyProcesses(store());
        QCoreApplication::processEvents();
    }
    // The row's menu, opened the way a secondary click opens it; a throwaway menu when the row is missing.
    QMenu& menuOf(std::int32_t pid)
    {
        const int row = table().model()->rowOf(pid);
        // A check that does not stop the test, because ASSERT_GE cannot be used in a function that
        // returns a value.
        EXPECT_GE(row, 0) << pid;
        if (QMenu* menu = table().openRowMenu(row, page.view->mapToGlobal(QPoint(200, 200))))
            return *menu;
        // Kept in a member so the returned reference outlives the call; the next missing menu
        // replaces it.
        missing_ = std::make_unique<QMenu>();
        return *missing_;
    }
    // The named entry, or a detached one that does nothing, so a missing entry fails one check only.
    QAction* action(QMenu& menu, const char* name)
    {
        if (QAction* found = menu.findChild<QAction*>(QString::fromLatin1(name)))
            return found;
        ADD_FAILURE() << "no " << name;
        // The pointer is good until the next missing entry, so callers use it at once.
        missingAction_ = std::make_unique<QAction>();
        return missingAction_.get();
    }
    std::unique_ptr<QMenu> missing_;
    std::unique_ptr<QAction> missingAction_;

    ProcessPage page;
};

TEST_F(ProcessPageLiveTest, TheTokenFindsExactlyWhatPsFindsAndTheTreeShowsNamesLiterally)
{
    SleepFamily family;
    ASSERT_EQ(family.sleeps.size(), 3u);
    store().setProcessDisplayMode(ProcessDisplayMode::flat);
    sample();
    bar().searchField()->setFocus();
    QTest::keyClicks(bar().searchField(), QString::fromStdString(family.token));

    std::set<std::int32_t> byPs;
    std::istringstream lines(runForOutput({"/bin/ps", "-e", "-o", "pid=,exe="}));
    // The token is in the folder name, ahead of the file name, so pid and token share a line even
    // if the newline in "orv\nx" splits the output. The shell is not matched: its executable is
    // /bin/sh, and the token appears just in its arguments, which exe= does not print.
    for (std::string line; std::getline(lines, line);)
        if (line.find(family.token) != std::string::npos)
            byPs.insert(numbers(line).at(0));
    std::set<std::int32_t> shown;
    for (int row = 0; row < table().model()->rowCount(); ++row)
        shown.insert(table().model()->data(table().model()->index(row, 1), ProcessTableModel::PidRole).toInt());
    EXPECT_EQ(shown, byPs);
    // Two empty sets would also be equal, so the result is checked against the known pids too.
    EXPECT_EQ(shown, std::set<std::int32_t>(family.sleeps.begin(), family.sleeps.end()));
    EXPECT_EQ(bar().rowCountLabel()->text(), "3 rows");

    // Leaves the search, which had narrowed the flat list to the three sleeps; the checks below
    // need the shell's row as well.
    QTest::keyClick(bar().searchField(), Qt::Key_Escape);
    store().setProcessDisplayMode(ProcessDisplayMode::tree);
    store().expandAllProcesses();
    sample();
    const int shellRow = table().model()->rowOf(family.shell.pid());
    ASSERT_GE(shellRow, 0);
    const ProcessRowNode* shell = table().model()->node(shellRow);
    // The badge counts descendants without the shell itself, hence 3 here but 4 in the text of the
    // menu's group entry.
    EXPECT_EQ(ProcessTableCells::descendantBadge(shell->descendantCount), "3 proc.");
    QStringList names;
    for (const std::int32_t pid : family.sleeps) {
        const ProcessRowNode* node = table().model()->node(table().model()->rowOf(pid));
        ASSERT_NE(node, nullptr);
        // Compared with the shell's depth, since the shell itself sits under the test process at a
        // depth that differs by machine.
        EXPECT_EQ(node->depth, shell->depth + 1);
        names << table().model()->data(table().model()->index(table().model()->rowOf(pid), 0)).toString();
    }
    // Sorted because the rows' order is not the point here; "<" comes before "o", which gives the
    // order expected below.
    names.sort();
    // Literal and on one line: markup stays text, the line break becomes a space.
    EXPECT_EQ(names, (QStringList {"<b>orv", "orv a b", "orv x"}));
}

TEST_F(ProcessPageLiveTest, HeaderSortsByPidBothWaysAsPsDoesAndTheFlatListMatchesPs)
{
    store().setProcessDisplayMode(ProcessDisplayMode::flat);
    sample();
    const std::size_t psCount = numbers(runForOutput({"/bin/ps", "-e", "-o", "pid="})).size();
    // Processes start and end between the sample and the ps call, and ps lists itself, so the
    // counts may differ by up to five.
    EXPECT_NEAR(static_cast<double>(table().model()->rowCount()), static_cast<double>(psCount), 5.0);

    ProcessTableHeader& header = *table().view()->tableHeader();
    // The middle of the pid column's header, in viewport coordinates, which is why the clicks go
    // to the viewport and not to the header.
    const QPoint pidHeader(header.sectionViewportPosition(1) + header.sectionSize(1) / 2, header.height() / 2);
    const auto shownPids = [&] {
        std::vector<std::int32_t> pids;
        for (int row = 0; row < table().model()->rowCount(); ++row)
            pids.push_back(table().model()->node(row)->entry.pid);
        return pids;
    };
    QTest::mouseClick(header.viewport(), Qt::LeftButton, {}, pidHeader);
    sample();
    const std::vector<std::int32_t> ascending = shownPids();
    // Sorted by ps because set_intersection needs both inputs in ascending order.
    const std::vector<std::int32_t> byPs = numbers(runForOutput({"/bin/ps", "-e", "--sort=pid", "-o", "pid="}));
    // Both lists are sorted; the processes both saw come in the same order.
    std::vector<std::int32_t> common;
    std::ranges::set_intersection(ascending, byPs, std::back_inserter(common));
    EXPECT_TRUE(std::ranges::is_sorted(ascending));
    // Allows five shown processes to be absent from ps: with 300 rows, at least 295 must be
    // common.
    EXPECT_GT(common.size(), ascending.size() - 6);
    // No sample follows this click, so the rows already on screen must be reordered by the click
    // itself.
    QTest::mouseClick(header.viewport(), Qt::LeftButton, {}, pidHeader);
    EXPECT_TRUE(std::ranges::is_sorted(shownPids(), std::greater<>()));
}

TEST_F(ProcessPageLiveTest, ABusyLoopHeadsTheCpuColumn)
{
    // The loop uses shell builtins and starts no children, so its CPU time is all charged to this
    // one pid.
    ChildProcess busy = ChildProcess::spawn({"/bin/sh", "-c", "while :; do :; done"});
    store().setProcessDisplayMode(ProcessDisplayMode::flat);
    store().setUseNormalizedCPUScale(false);
    sample();
    // A CPU share comes from the growth of CPU time between two readings, so the loop needs time
    // to run between the samples.
    std::this_thread::sleep_for(600ms);
    sample();
    // The test sets no order itself; it relies on the store starting with CPU, highest first.
    ASSERT_EQ(store().sortColumn(), ProcessSortColumn::cpu);
    EXPECT_FALSE(store().sortAscending());
    // Other busy processes of a shared machine may tie with a full core: the loop leads every
    // process below it, and the column is in descending order.
    const int row = table().model()->rowOf(busy.pid());
    ASSERT_GE(row, 0);
    const double busyCPU = store().displayCPU(*table().model()->node(row));
    // Most of a core even on a loaded machine (the raw scale: percent of one core).
    EXPECT_GT(busyCPU, 30.0);
    std::vector<double> column;
    for (int i = 0; i < table().model()->rowCount(); ++i)
        column.push_back(store().displayCPU(*table().model()->node(i)));
    EXPECT_TRUE(std::ranges::is_sorted(column, std::greater<>()));
    // Looks at the rows above the loop: for row 2, rows 0 and 1. At row 0 the range is empty and
    // the check passes.
    EXPECT_TRUE(std::all_of(column.begin(), column.begin() + row, [&](double cpu) { return cpu >= busyCPU; }));
}

TEST_F(ProcessPageLiveTest, EndProcessGroupFromTheRowMenuEndsAllFourByTheChosenSignal)
{
    store().setProcessDisplayMode(ProcessDisplayMode::tree);
    struct Case {
        bool ignoreTerm;
        const char* button;
        int rootSignal;
    };
    // The first family dies of SIGTERM, which shows that End Task did not resort to SIGKILL. The
    // second ignores SIGTERM, so it ends just if Force Quit really sends SIGKILL.
    for (const Case c : {Case {false, "End Task", SIGTERM}, Case {true, "Force Quit", SIGKILL}}) {
        SCOPED_TRACE(c.button);
        SleepFamily family(c.ignoreTerm);
        ASSERT_EQ(family.sleeps.size(), 3u);
        sample();
        store().expandAllProcesses();
        QMenu& menu = menuOf(family.shell.pid());
        // Three sleeps and the shell.
        EXPECT_EQ(action(menu, "rowEndGroup")->text(), "End Process Group (4)");
        action(menu, "rowEndGroup")->trigger();
        ASSERT_NE(page.alert(), nullptr);
        ASSERT_TRUE(press(*page.alert(), QString::fromLatin1(c.button)));
        // The shell is the test's own child, so its ending signal can be read; the sleeps belong
        // to the shell and can just be watched until they disappear.
        EXPECT_EQ(endingSignal(family.shell), c.rootSignal);
        for (const std::int32_t pid : family.sleeps)
            EXPECT_TRUE(waitUntil([&] { return isGone(pid); })) << pid;
    }
}

TEST_F(ProcessPageLiveTest, AGroupEndFiledForAnEarlierProcessUnderThatPidSignalsNobody)
{
    SleepFamily family;
    store().setProcessDisplayMode(ProcessDisplayMode::tree);
    sample();
    ProcessEntry stale = test::entryFor(store(), family.shell.pid());
    ASSERT_TRUE(stale.startTime.has_value());
    // A pid can be used again, so pid and start time together identify a process. Moving the start
    // back 5 s makes the entry describe an earlier holder of the shell's pid.
    stale.startTime = *stale.startTime - std::chrono::seconds(5);
    page.view->requestTermination(stale, false, true);
    ASSERT_NE(page.alert(), nullptr);
    ASSERT_TRUE(press(*page.alert(), "End Task"));
    // Here -1 means no ending was seen within 800 ms. The sleeps are checked after that wait, so a
    // signal that arrives late would still be noticed.
    EXPECT_EQ(endingSignal(family.shell, 800ms), -1);
    for (const std::int32_t pid : family.sleeps)
        EXPECT_FALSE(isGone(pid)) << pid;
}

TEST_F(ProcessPageLiveTest, FreezeResumeEcoAndCopiesFromTheMenuAndTheDock)
{
    SleepFamily family;
    store().setProcessDisplayMode(ProcessDisplayMode::flat);
    sample();
    const std::int32_t pid = family.sleeps[0];

    action(menuOf(pid), "rowFreeze")->trigger();
    EXPECT_TRUE(test::waitForState(pid, "T"));
    // The kernel's state and the store's own record are separate, and the marker below is built
    // from both the sampled entry and that record, so both must be in place before sampling.
    EXPECT_TRUE(waitUntil([&] { return store().frozenByOrvantisPIDs().contains(pid); }));
    sample();
    const ProcessRowNode* node = table().model()->node(table().model()->rowOf(pid));
    EXPECT_EQ(ProcessTableCells::markerText(
                  ProcessTableCells::stateMarker(node->entry, store().frozenByOrvantisPIDs(), store().priorityByPID()), store().lang()),
        QString::fromUtf8("❄️ Frozen"));
    store().setSelectedProcessID(pid);
    ASSERT_TRUE(dock().entry());
    EXPECT_EQ(dock().freezeButton()->text(), "Resume");
    QTest::mouseClick(dock().freezeButton(), Qt::LeftButton);
    EXPECT_TRUE(test::waitForState(pid, "S"));
    EXPECT_TRUE(waitUntil([&] { return dock().freezeButton()->text() == "Freeze"; }));

    action(menuOf(pid), "rowPriorityEco")->trigger();
    // Comparing the whole list also covers a process that has ended: ps then prints nothing, and
    // an empty list is not {19}.
    EXPECT_TRUE(waitUntil([&] { return numbers(runForOutput({"/bin/ps", "-o", "ni=", "-p", std::to_string(pid)})) == std::vector {19}; }));
    EXPECT_TRUE(waitUntil([&] { return store().priorityByPID().contains(pid); }));
    // The menu is opened again after the store has recorded the priority, so the mark is read from
    // a fresh menu.
    EXPECT_TRUE(action(menuOf(pid), "rowPriorityEco")->property("isCurrentTier").toBool());
    EXPECT_FALSE(action(menuOf(pid), "rowPriorityNormal")->property("isCurrentTier").toBool());

    QClipboard* clipboard = QGuiApplication::clipboard();
    action(menuOf(pid), "rowCopyPID")->trigger();
    EXPECT_EQ(clipboard->text(), QString::number(pid));
    const std::int32_t newline = family.sleeps[2];
    action(menuOf(newline), "rowCopyPath")->trigger();
    const QString copied = clipboard->text();
    // In a copied path the newline becomes the visible replacement character, whereas the table
    // shows it as a space.
    EXPECT_TRUE(copied.endsWith(QString::fromUtf8("/orv\xEF\xBF\xBDx"))) << copied.toStdString();
    EXPECT_FALSE(copied.contains(QLatin1Char('\n')));
}

TEST_F(ProcessPageLiveTest, TheDockFollowsTheSelectedProcessAndItsForceQuitAsksForSigkillOnly)
{
    SleepFamily family;
    store().setProcessDisplayMode(ProcessDisplayMode::flat);
    sample();
    const std::int32_t pid = family.sleeps[1];
    table().clickRow(table().model()->rowOf(pid));
    ASSERT_TRUE(dock().entry());
    EXPECT_TRUE(waitUntil([&] { return dock().isVisible(); }));
    EXPECT_EQ(dock().nameLabel()->text(), "<b>orv");

    QTest::mouseClick(dock().forceQuitButton(), Qt::LeftButton);
    ASSERT_NE(page.alert(), nullptr);
    EXPECT_EQ(test::buttonTexts(*page.alert()), "Cancel | Force Quit (SIGKILL)");
    // Cancelling must leave the process running, since the steps below end it from outside the
    // page.
    ASSERT_TRUE(press(*page.alert(), "Cancel"));

    // Searched away it stays; exited by itself it goes with the next sample, the selection stays.
    store().setProcessSearchText("no row is called this");
    EXPECT_TRUE(dock().entry());
    ::kill(pid, SIGKILL);
    // Sampling before the process has ended could still list it as running, and the dock would
    // rightly stay.
    EXPECT_TRUE(waitUntil([&] { return isGone(pid); }));
    sample();
    EXPECT_FALSE(dock().entry());
    EXPECT_TRUE(waitUntil([&] { return !dock().isVisible(); }));
    EXPECT_EQ(store().selectedProcessID(), pid);
}

}
}
