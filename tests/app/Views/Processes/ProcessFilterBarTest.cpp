/*
 * Types and clicks in the filter bar as a user would and reads the result from the store, then
 * changes the store and reads it back from the bar. The search text, category, display mode,
 * expansion and subtree sum live in the store, so the row count and the visible buttons follow
 * from it. The bar is shown as a real window because key focus and isVisible() depend on that.
 */
#include "app/Views/Processes/ProcessFilterBar.hpp"

#include "app/Views/Components/GlassSegmentedControl.hpp"
#include "app/Views/Processes/CapsuleButton.hpp"
#include "tests/app/Views/Processes/ProcessTableTestSupport.hpp"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace orvantis {
namespace {

class ProcessFilterBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::vector<ProcessEntry> processes = test::smallTree();
        // Both pids contain "42", one at its end and one at its start, while the names spell the
        // numbers in words, so only the pid can make them match.
        processes.push_back(test::process(142, 1, "one-four-two"));
        processes.push_back(test::process(4200, 1, "forty-two-hundred"));
        table.apply(processes);
        bar = std::make_unique<ProcessFilterBar>(store());
        bar->resize(1100, 90);
        bar->show();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
        // window that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(bar.get()));
    }
    TelemetryStore& store() { return *table.store; }
    // Collects the pids of the rows now displayed; as a set it leaves the sort order out of the
    // comparison.
    std::set<std::int32_t> shownPids()
    {
        std::set<std::int32_t> pids;
        for (const ProcessRowNode& node : store().displayedRowNodes())
            pids.insert(node.entry.pid);
        return pids;
    }

    test::TableStore table;
    std::unique_ptr<ProcessFilterBar> bar;
};

TEST_F(ProcessFilterBarTest, EveryKeystrokeFiltersAndTheStoresTextComesBack)
{
    store().setProcessDisplayMode(ProcessDisplayMode::flat);
    QLineEdit* field = bar->searchField();
    field->setFocus();
    QTest::keyClicks(field, "4");
    EXPECT_EQ(store().processSearchText(), "4");
    QTest::keyClicks(field, "2");
    // A pid matches by its digits anywhere.
    EXPECT_EQ(shownPids(), (std::set<std::int32_t> {142, 4200}));
    EXPECT_EQ(bar->rowCountLabel()->text(), "2 rows");
    EXPECT_TRUE(bar->clearButton()->isVisible());

    // The field now holds "42zzz", since keys are added to what was typed before, and nothing
    // matches it.
    QTest::keyClicks(field, "zzz");
    EXPECT_TRUE(shownPids().empty());
    EXPECT_EQ(bar->rowCountLabel()->text(), "0 rows");
    // Escape empties the field and the store's search text together.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(store().processSearchText(), "");
    EXPECT_EQ(field->text(), "");
    EXPECT_FALSE(bar->clearButton()->isVisible());

    // White space shows the clear button but filters nothing.
    QTest::keyClicks(field, "   ");
    EXPECT_TRUE(bar->clearButton()->isVisible());
    // All eight processes remain: the six of the small tree and the two added in SetUp.
    EXPECT_EQ(shownPids().size(), 8u);
    QTest::mouseClick(bar->clearButton(), Qt::LeftButton);
    EXPECT_EQ(store().processSearchText(), "");

    // A change made elsewhere shows at once; the field is only written when it differs.
    field->setText("shell");
    // Setting a QLineEdit's text moves the cursor to the end, so a needless rewrite of "shell"
    // would leave it at 5 instead of 2.
    field->setCursorPosition(2);
    store().setProcessSearchText("shell");
    EXPECT_EQ(field->cursorPosition(), 2);
    // A jump drops the search text, which could otherwise hide the target row, and the field has
    // to follow.
    store().jumpToProcess(700);
    EXPECT_EQ(field->text(), "");

    field->clearFocus();
    // The key goes to the bar and not to the field, so the focus can only come from the bar's
    // handling of Ctrl+F.
    QTest::keyClick(bar.get(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(field->hasFocus());
}

TEST_F(ProcessFilterBarTest, ChoicesAndGroupButtonsWriteTheStore)
{
    store().setProcessDisplayMode(ProcessDisplayMode::tree);
    // Starts from a known state, so that the counts below are 5 rows when collapsed and 8 when
    // expanded.
    store().collapseAllProcesses();
    // The click position is the middle of the segment's rectangle, so the test doesn't depend on
    // label widths or fonts.
    QTest::mouseClick(bar->categoryControl(), Qt::LeftButton, {}, bar->categoryControl()->segmentRect(3).center().toPoint());
    EXPECT_EQ(store().processCategory(), ProcessCategory::user);
    // Goes back to the first segment, as a category left on would change the row counts checked
    // next.
    QTest::mouseClick(bar->categoryControl(), Qt::LeftButton, {}, bar->categoryControl()->segmentRect(0).center().toPoint());

    CapsuleButton* expand = bar->expandButton();
    EXPECT_EQ(expand->text(), "Expand All");
    EXPECT_EQ(expand->symbol(), "rectangle.expand.vertical");
    EXPECT_EQ(bar->rowCountLabel()->text(), "5 rows") << "a collapsed group counts as one row";
    // One button serves both directions: its text and symbol name the action the next click will
    // take, so they change after each click.
    QTest::mouseClick(expand, Qt::LeftButton);
    EXPECT_EQ(expand->text(), "Collapse All");
    EXPECT_EQ(expand->symbol(), "rectangle.compress.vertical");
    EXPECT_EQ(bar->rowCountLabel()->text(), "8 rows");
    QTest::mouseClick(expand, Qt::LeftButton);
    EXPECT_TRUE(store().expandedProcessIDs().empty());
    EXPECT_EQ(expand->text(), "Expand All");

    // The starting value is read and not assumed, so the checks hold whichever way the setting
    // begins.
    const bool summing = store().aggregateSubtreeMetrics();
    QTest::mouseClick(bar->subtreeSumButton(), Qt::LeftButton);
    EXPECT_NE(store().aggregateSubtreeMetrics(), summing);
    EXPECT_EQ(bar->subtreeSumButton()->look(), summing ? CapsuleButton::Look::plain : CapsuleButton::Look::tinted);

    // Segment 2 is the flat list, which has no groups to expand or sum, so both buttons hide;
    // segment 1 is the tree, where they return.
    QTest::mouseClick(bar->modeControl(), Qt::LeftButton, {}, bar->modeControl()->segmentRect(2).center().toPoint());
    EXPECT_EQ(store().processDisplayMode(), ProcessDisplayMode::flat);
    EXPECT_FALSE(expand->isVisible());
    EXPECT_FALSE(bar->subtreeSumButton()->isVisible());
    QTest::mouseClick(bar->modeControl(), Qt::LeftButton, {}, bar->modeControl()->segmentRect(1).center().toPoint());
    EXPECT_TRUE(expand->isVisible());
    EXPECT_EQ(bar->subtreeSumButton()->look(), summing ? CapsuleButton::Look::plain : CapsuleButton::Look::tinted)
        << "the switch comes back as it was";

    store().setLanguageSetting(AppLanguage::polish);
    EXPECT_EQ(bar->modeControl()->labels(), (QStringList {QString::fromUtf8("Grupy aplikacji"), "Drzewo", "Lista"}));
    EXPECT_EQ(bar->categoryControl()->labels(), (QStringList {"Wszystkie", "Aplikacje", "W tle", "Moje"}));
    EXPECT_EQ(bar->searchField()->placeholderText(), QString::fromUtf8("Szukaj procesu, PID, użytkownika lub ścieżki…"));
    // Still five rows: the second click on the expand button collapsed the tree, and the trip
    // through the flat list did not open it again.
    EXPECT_EQ(bar->rowCountLabel()->text(), "5 wierszy");
    EXPECT_EQ(bar->subtreeSumButton()->text(), "Suma grupy");
}

}
}
