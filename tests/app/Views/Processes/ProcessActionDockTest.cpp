/*
 * Drives the dock from both sides. Changes to the store's selection, scale, language or frozen set
 * must show in the labels and buttons at once, as the tests read them back without waiting. Mouse
 * clicks go the other way, into the store's inspected pid or into the onTerminate callback, which
 * the fixture records instead of ending a process.
 */
#include "app/Views/Processes/ProcessActionDock.hpp"

#include "app/Views/Processes/CapsuleButton.hpp"
#include "tests/app/Views/Processes/ProcessTableTestSupport.hpp"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace orvantis {
namespace {

class ProcessActionDockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::vector<ProcessEntry> processes = test::smallTree();
        // The figures are chosen to show scale and rounding: 150 on the raw scale is 18.75 when
        // spread over eight cores, and 1572864 bytes is 1.5 x 1024 x 1024. The name carries
        // markup, so a label that rendered rich text would lose its tags.
        ProcessEntry busy = test::process(800, 1, "busy <b>one</b>", 150, "");
        busy.cpuPercentNormalized = 18.75;
        busy.memoryBytes = 1572864;
        processes.push_back(busy);
        table.apply(processes);
        dock = std::make_unique<ProcessActionDock>(store());
        // Each request is kept as pid, force, group, in the order the clicks made them.
        dock->onTerminate = [this](const ProcessEntry& entry, bool force, bool group) { filed.push_back({entry.pid, force, group}); };
    }
    TelemetryStore& store() { return *table.store; }

    test::TableStore table;
    // Declared after the table, so it is destroyed first, while the store it was built on still
    // exists.
    std::unique_ptr<ProcessActionDock> dock;
    std::vector<std::tuple<std::int32_t, bool, bool>> filed;
};

TEST_F(ProcessActionDockTest, NamesTheSelectedProcessWithTheFiguresOfTheChosenScale)
{
    EXPECT_FALSE(dock->entry());
    store().setUseNormalizedCPUScale(false);
    store().setSelectedProcessID(800);
    ASSERT_TRUE(dock->entry());
    EXPECT_EQ(dock->nameLabel()->text(), "busy <b>one</b>");
    EXPECT_EQ(dock->nameLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(dock->detailLabel()->text(), QString::fromUtf8("PID 800 · CPU 150.0% · RAM 1.5 MB"));
    // The dock follows the scale without a new sample: 18.75 is shown with one decimal as 18.8.
    store().setUseNormalizedCPUScale(true);
    EXPECT_EQ(dock->detailLabel()->text(), QString::fromUtf8("PID 800 · CPU 18.8% · RAM 1.5 MB"));
    // A language switch reaches the dock that is already built, both in its button texts and in
    // the decimal separator of its figures.
    store().setLanguageSetting(AppLanguage::polish);
    EXPECT_EQ(dock->detailLabel()->text(), QString::fromUtf8("PID 800 · CPU 18,8% · RAM 1,5 MB"));
    EXPECT_EQ(dock->forceQuitButton()->text(), QString::fromUtf8("Wymuś"));
    EXPECT_EQ(dock->revealButton()->text(), QString::fromUtf8("Menedżer plików"));
    EXPECT_FALSE(dock->revealButton()->isEnabled()) << "no executable path";

    // Searched away, the selected process keeps its dock; gone from the sample, the dock goes.
    store().setProcessSearchText("daemon");
    EXPECT_TRUE(dock->entry());
    table.apply(test::smallTree());
    EXPECT_FALSE(dock->entry());
    // Only the dock's entry goes when the process leaves the sample; the store keeps the selected
    // pid.
    EXPECT_EQ(store().selectedProcessID(), 800);
}

TEST_F(ProcessActionDockTest, DetailsToggleTheInspectorAndTheFreezeButtonFollowsTheRule)
{
    store().setSelectedProcessID(700);
    EXPECT_EQ(dock->detailsButton()->text(), "Details");
    QTest::mouseClick(dock->detailsButton(), Qt::LeftButton);
    EXPECT_EQ(store().inspectedProcessID(), 700);
    EXPECT_EQ(dock->detailsButton()->text(), "Hide");
    QTest::mouseClick(dock->detailsButton(), Qt::LeftButton);
    EXPECT_EQ(store().inspectedProcessID(), std::nullopt);
    EXPECT_EQ(store().selectedProcessID(), 700) << "hiding keeps the selection";
    // The button reads "Hide" only while the inspected pid is the selected one. Here 500 is
    // inspected and 700 selected, so a click moves the inspector instead of closing it.
    store().setInspectedProcessID(500);
    EXPECT_EQ(dock->detailsButton()->text(), "Details");
    QTest::mouseClick(dock->detailsButton(), Qt::LeftButton);
    EXPECT_EQ(store().inspectedProcessID(), 700) << "moves the inspector to the selected process";

    EXPECT_EQ(dock->freezeButton()->text(), "Freeze");
    EXPECT_EQ(dock->freezeButton()->symbol(), "snowflake");
    // Only the store's set changes, no process is stopped; the button turns to "Resume" because
    // the set holds the selected pid.
    store().setFrozenByOrvantisPIDs({700});
    EXPECT_EQ(dock->freezeButton()->text(), "Resume");
    EXPECT_EQ(dock->freezeButton()->look(), CapsuleButton::Look::prominent);
    // Pid 1 gets the protected state, which disables freezing only: the two ending buttons below
    // still file their requests.
    store().setSelectedProcessID(1);
    EXPECT_EQ(dock->freezeButton()->text(), "Protected");
    EXPECT_FALSE(dock->freezeButton()->isEnabled());
    EXPECT_EQ(dock->freezeButton()->toolTip(), "System process protected from freezing");

    QTest::mouseClick(dock->endTaskButton(), Qt::LeftButton);
    QTest::mouseClick(dock->forceQuitButton(), Qt::LeftButton);
    // Both buttons ask for the single process, not its group, and differ only in the force flag.
    EXPECT_EQ(filed, (std::vector<std::tuple<std::int32_t, bool, bool>> {{1, false, false}, {1, true, false}}));
}

}
}
