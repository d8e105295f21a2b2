/*
 * Drives the whole process table in a shown window: samples go into the store, the content widget
 * mirrors them into its model and view, and clicks, keys and header presses go back to the store.
 * Tests therefore act through one end and read the other. The first group uses a small tree with a
 * hand-moved clock; the later ones check that selection, scrolling and expansion survive reordered
 * samples, how often the rows repaint, and how scrolling and group changes are animated. Windows
 * must be exposed before sizes, paints or clicks mean anything, and animations are waited for
 * instead of timed.
 */
#include "app/Views/Processes/ProcessTableContent.hpp"

#include "app/State/UserInteraction.hpp"
#include "app/Views/Processes/ProcessTableCells.hpp"
#include "app/Views/Processes/ProcessTableHeader.hpp"
#include "app/Views/Processes/ProcessRowDelegate.hpp"
#include "app/Views/Processes/ProcessTableModel.hpp"
#include "app/Views/Processes/ProcessTableView.hpp"
#include "tests/app/Views/Processes/ProcessTableTestSupport.hpp"

#include <QGuiApplication>
#include <QImage>
#include <QWheelEvent>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>

#include <gtest/gtest.h>

namespace orvantis {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::waitUntil;

// The store gets its sample and expanded groups before the table is built on it. Time for pairing
// clicks comes from the member now, so a test sets the gap between two clicks exactly, however
// long the events really take.
class ProcessTableContentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        table.apply(test::smallTree());
        store().expandAllProcesses();
        content = std::make_unique<ProcessTableContent>(store());
        content->clock = [this] { return now; };
        content->resize(1100, 600);
        content->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(content.get()));
    }
    // The double-click interval belongs to the application, not to the widget, so a value set by
    // one test would otherwise carry over into the next.
    void TearDown() override { QGuiApplication::styleHints()->setMouseDoubleClickInterval(400); }

    TelemetryStore& store() { return *table.store; }
    ProcessTableView& view() { return *content->view(); }
    // Gives -1 for a process that has no row, for instance one inside a collapsed group.
    int rowOf(std::int32_t pid) { return content->model()->rowOf(pid); }
    // Aims at column 1, the PID, so a click on the row cannot land on the disclosure slot in the
    // name column.
    QPoint centreOf(int row) { return view().visualRect(content->model()->index(row, 1)).center(); }
    void click(std::int32_t pid) { QTest::mouseClick(view().viewport(), Qt::LeftButton, {}, centreOf(rowOf(pid))); }
    // The pid of the click still waiting for its partner, or nothing when no pair has been
    // started.
    std::optional<std::int32_t> tappedPid() const
    {
        return content->lastRowTap() ? std::optional(content->lastRowTap()->pid) : std::nullopt;
    }

    // Declared before the content, so the content is destroyed first and never outlives the store
    // it refers to.
    test::TableStore table;
    std::unique_ptr<ProcessTableContent> content;
    Clock::time_point now = Clock::time_point(10s);
};

// The system interval is limited at both ends. A setting of 500 is cut to 450, so a gap of 450 ms
// opens and 451 does not. A setting of 100 is raised, so gaps of 200 and 250 ms still open while
// 300 does not.
TEST_F(ProcessTableContentTest, SecondClickWithinTheClampedWindowOpensTheInspector)
{
    struct Case {
        int intervalMs;
        int gapMs;
        bool opens;
    };
    const Case cases[] = {{500, 200, true}, {500, 450, true}, {500, 451, false}, {100, 200, true}, {100, 250, true}, {100, 300, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.intervalMs << " ms / " << c.gapMs << " ms");
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(c.intervalMs);
        store().setInspectedProcessID(std::nullopt);
        // A late second click leaves a pair started, so the clock jumps well past the window;
        // otherwise the first click of this case could complete the pair of the previous one.
        now += 5s;
        click(501);
        EXPECT_EQ(store().selectedProcessID(), 501);
        EXPECT_EQ(store().inspectedProcessID(), std::nullopt) << "one click only selects";
        now += std::chrono::milliseconds(c.gapMs);
        click(501);
        EXPECT_EQ(store().selectedProcessID(), 501);
        EXPECT_EQ(store().inspectedProcessID().has_value(), c.opens);
        // A completed pair forgets its click; a late second click starts a new pair.
        EXPECT_EQ(tappedPid(), c.opens ? std::nullopt : std::optional<std::int32_t>(501));
    }
}

// A pair needs two clicks on the same row within the window, and each click can belong to only one
// pair. The third click in a row therefore starts again, and a quick click on another row replaces
// the waiting one instead of opening the inspector.
TEST_F(ProcessTableContentTest, ThreeClicksAndAClickOnAnotherRowBreakPairs)
{
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(400);
    click(501);
    now += 100ms;
    click(501);
    EXPECT_EQ(store().inspectedProcessID(), 501);
    now += 100ms;
    click(501);
    EXPECT_EQ(tappedPid(), 501) << "the third click starts a new pair";
    EXPECT_EQ(store().inspectedProcessID(), 501) << "a click never closes the inspector";

    store().setInspectedProcessID(std::nullopt);
    // Longer than the window, so this click does not pair with the third click above.
    now += 1s;
    click(501);
    now += 100ms;
    click(502);
    EXPECT_EQ(store().selectedProcessID(), 502);
    EXPECT_EQ(store().inspectedProcessID(), std::nullopt);
    EXPECT_EQ(tappedPid(), 502);

    // Qt delivers a quick second press as a double click: the same rule runs.
    now += 1s;
    QTest::mouseDClick(view().viewport(), Qt::LeftButton, {}, centreOf(rowOf(700)));
    EXPECT_EQ(store().selectedProcessID(), 700);
}

// A press on the active column flips its direction, while a press on another column starts in that
// column's own direction: memory descending, user and PID ascending. Only the active column shows
// a chevron.
TEST_F(ProcessTableContentTest, HeaderClicksSortThroughTheStoreAndFlipTheChevron)
{
    ProcessTableHeader& header = *view().tableHeader();
    const auto clickHeader = [&](ProcessSortColumn column) {
        // The enum value doubles as the section index, so the order of the enum and that of the
        // columns have to stay the same. Section 3 in the checks below is CPU.
        const int section = static_cast<int>(column);
        QTest::mouseClick(header.viewport(), Qt::LeftButton, {},
            QPoint(header.sectionViewportPosition(section) + header.sectionSize(section) / 2, header.height() / 2));
    };
    EXPECT_EQ(store().sortColumn(), ProcessSortColumn::cpu);
    EXPECT_EQ(header.chevronSymbol(3), "chevron.down");
    clickHeader(ProcessSortColumn::cpu);
    EXPECT_TRUE(store().sortAscending());
    EXPECT_EQ(header.chevronSymbol(3), "chevron.up");
    clickHeader(ProcessSortColumn::memory);
    EXPECT_EQ(store().sortColumn(), ProcessSortColumn::memory);
    EXPECT_FALSE(store().sortAscending());
    EXPECT_EQ(header.chevronSymbol(3), "");
    clickHeader(ProcessSortColumn::user);
    EXPECT_TRUE(store().sortAscending());

    clickHeader(ProcessSortColumn::pid);
    // Reads the PIDs from column 1 of the model, so the order checked is the one displayed and not
    // just the sort setting in the store.
    std::vector<std::int32_t> shown;
    for (int row = 0; row < content->model()->rowCount(); ++row)
        shown.push_back(content->model()->data(content->model()->index(row, 1)).toInt());
    EXPECT_EQ(shown, (std::vector<std::int32_t> {1, 500, 501, 502, 503, 700})) << "ascending, children under their parent";
}

// Expected rows are read from the store's displayed order instead of being written as pids, so the
// navigation checks do not depend on how the sample sorts. Moves past either end stop at the first
// or last row.
TEST_F(ProcessTableContentTest, KeysMoveTheSelectionExpandCollapseAndOpen)
{
    store().expandAllProcesses();
    view().setFocus();
    QTest::keyClick(&view(), Qt::Key_Home);
    EXPECT_EQ(store().selectedProcessID(), store().displayedRowNodes().front().entry.pid);
    QTest::keyClick(&view(), Qt::Key_Down);
    EXPECT_EQ(store().selectedProcessID(), store().displayedRowNodes()[1].entry.pid);
    QTest::keyClick(&view(), Qt::Key_End);
    EXPECT_EQ(store().selectedProcessID(), store().displayedRowNodes().back().entry.pid);
    QTest::keyClick(&view(), Qt::Key_PageUp);
    EXPECT_EQ(store().selectedProcessID(), store().displayedRowNodes().front().entry.pid) << "a page is more than six rows";
    QTest::keyClick(&view(), Qt::Key_Up);
    EXPECT_EQ(store().selectedProcessID(), store().displayedRowNodes().front().entry.pid) << "stays on the first row";
    QTest::keyClick(&view(), Qt::Key_PageDown);
    EXPECT_EQ(store().selectedProcessID(), store().displayedRowNodes().back().entry.pid);

    // Left collapses the selected group, and its children lose their rows at once. Right opens it
    // again, and Return opens the inspector for it.
    store().setSelectedProcessID(500);
    QTest::keyClick(&view(), Qt::Key_Left);
    EXPECT_FALSE(store().expandedProcessIDs().contains(500));
    EXPECT_EQ(rowOf(501), -1);
    QTest::keyClick(&view(), Qt::Key_Left);
    EXPECT_FALSE(store().expandedProcessIDs().contains(500)) << "Left on a collapsed row does not expand it";
    QTest::keyClick(&view(), Qt::Key_Right);
    EXPECT_TRUE(store().expandedProcessIDs().contains(500));
    EXPECT_GE(rowOf(501), 0);
    QTest::keyClick(&view(), Qt::Key_Return);
    EXPECT_EQ(store().inspectedProcessID(), 500);

    QTest::keyClick(&view(), Qt::Key_Menu);
    ASSERT_NE(content->rowMenu(), nullptr);
    EXPECT_TRUE(content->rowMenu()->isVisible());
    content->rowMenu()->close();
    // Lets events posted by closing the first menu run before the second shortcut asks for a new
    // one.
    QCoreApplication::processEvents();
    QTest::keyClick(&view(), Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_NE(content->rowMenu(), nullptr);
    EXPECT_TRUE(content->rowMenu()->isVisible());
    content->rowMenu()->close();
}

TEST_F(ProcessTableContentTest, TheChevronTogglesTheGroupAndTheEmptyStateKeepsTheHeader)
{
    // Starts from collapsed groups so that the click on the chevron has to expand 500.
    store().collapseAllProcesses();
    const QRect chevron = view().disclosureRect(rowOf(500));
    ASSERT_FALSE(chevron.isEmpty());
    EXPECT_TRUE(view().disclosureRect(rowOf(700)).isEmpty()) << "a leaf has an empty slot";
    QTest::mouseClick(view().viewport(), Qt::LeftButton, {}, chevron.center());
    EXPECT_TRUE(store().expandedProcessIDs().contains(500));
    EXPECT_EQ(store().selectedProcessID(), std::nullopt) << "the chevron does not select";

    // The search takes effect within the call: the checks follow without a turn of the event loop.
    // The header stays visible while the message replaces the rows.
    store().setProcessSearchText("nothing is called this");
    EXPECT_EQ(content->model()->rowCount(), 0);
    EXPECT_TRUE(content->emptyState()->isVisible());
    EXPECT_EQ(content->emptyState()->accessibleName(), "No Matching Processes");
    EXPECT_TRUE(view().header()->isVisible());
    store().setProcessSearchText("");
    EXPECT_FALSE(content->emptyState()->isVisible());

    store().setLanguageSetting(AppLanguage::polish);
    store().setProcessSearchText("nothing");
    EXPECT_EQ(content->emptyState()->accessibleName(), QString::fromUtf8("Brak pasujących procesów"));
    EXPECT_EQ(content->emptyState()->accessibleDescription(), QString::fromUtf8("Zmień frazę wyszukiwania lub kategorię filtrowania."));
}

// The space below the list grows from 12 to 76 points when a listed process is selected, so the
// last row can be scrolled clear of the dock.
TEST_F(ProcessTableContentTest, TheListLeavesRoomForTheDockOnlyWhileAProcessIsSelected)
{
    EXPECT_EQ(view().bottomSpace(), 12);
    store().setSelectedProcessID(700);
    EXPECT_EQ(view().bottomSpace(), 76);
    // A pid missing from the sample selects nothing the dock could show.
    store().setSelectedProcessID(99999);
    EXPECT_EQ(view().bottomSpace(), 12);
}

// Section 0, the name, is the one that stretches. While there is room it takes what the other
// sections leave; below its minimum width it stops shrinking and the table scrolls sideways
// instead.
TEST_F(ProcessTableContentTest, ANarrowListKeepsItsNamesAndScrollsSidewaysToTheLastColumn)
{
    QHeaderView* header = view().header();
    // Sums the sections after the name, so adding the name's own width should give exactly the
    // viewport width when nothing scrolls.
    const auto othersWidth = [&] {
        int sum = 0;
        for (int section = 1; section < header->count(); ++section)
            sum += header->sectionSize(section);
        return sum;
    };
    // Wide: the name takes the rest, nothing scrolls sideways.
    EXPECT_EQ(header->sectionSize(0) + othersWidth(), view().viewport()->width());
    EXPECT_EQ(view().horizontalScrollBar()->maximum(), 0);

    // As with the inspector open in a small window.
    content->resize(520, 600);
    // Lets the resize be processed before the section widths and scroll range are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(header->sectionSize(0), ProcessTableCells::minimumNameWidth);
    QScrollBar* sideways = view().horizontalScrollBar();
    // The scroll range is exactly the part of the header that does not fit; a larger one would
    // leave empty space after the last column.
    EXPECT_EQ(sideways->maximum(), header->length() - view().viewport()->width());
    const QRect name = view().visualRect(content->model()->index(rowOf(700), 0));
    EXPECT_GE(name.width(), ProcessTableCells::minimumNameWidth);
    EXPECT_GE(name.left(), 0);

    // At the far end the last column must lie fully inside the viewport, and its header must have
    // moved by the same amount as its cells.
    sideways->setValue(sideways->maximum());
    const int last = header->count() - 1;
    const QRect user = view().visualRect(content->model()->index(rowOf(700), last));
    EXPECT_LE(user.right(), view().viewport()->rect().right());
    EXPECT_GE(user.left(), 0);
    EXPECT_EQ(header->sectionViewportPosition(last), user.left()) << "the header scrolls with the rows";

    // Widening again has to give the spare width back to the name and remove the sideways range,
    // so the minimum does not stick.
    content->resize(1100, 600);
    QCoreApplication::processEvents();
    EXPECT_EQ(header->sectionSize(0) + othersWidth(), view().viewport()->width());
    EXPECT_EQ(view().horizontalScrollBar()->maximum(), 0);
    // A resize reads as the user resizing a window for a moment, and samples wait it out.
    EXPECT_TRUE(waitUntil([] { return !isUserInteracting(); }));
}

// Sixty samples arrive with the rows in changing order. A model reset would drop the current index
// and could move the scroll position, so new orders must arrive as layout changes that carry the
// selected process to its new row.
TEST(ProcessTableSurvival, SelectionScrollAndExpansionSurviveReorderingSamplesWithoutAReset)
{
    test::TableStore table;
    const std::vector<ProcessEntry> base = test::manyProcesses();
    ASSERT_EQ(base.size(), 2000u);
    table.apply(test::reorderedSample(base, 0));
    TelemetryStore& store = *table.store;
    ProcessTableContent content(store);
    content.resize(1360, 860);
    content.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&content));

    // Two groups open, a row far down selected and scrolled to.
    std::vector<std::int32_t> expandable;
    // The pids are collected first and toggled afterwards, because toggling changes the displayed
    // rows this loop walks over.
    for (const ProcessRowNode& node : store.displayedRowNodes())
        if (node.isExpandable && expandable.size() < 2)
            expandable.push_back(node.entry.pid);
    ASSERT_EQ(expandable.size(), 2u);
    for (const std::int32_t pid : expandable)
        store.toggleProcessExpanded(pid);
    const std::set<Pid> expanded = store.expandedProcessIDs();
    // Counted after the two groups were opened, so the index matches the rows as they are now
    // displayed.
    const int far = content.model()->rowCount() - 5;
    ASSERT_GT(far, 100);
    const std::int32_t selected = store.displayedRowNodes()[static_cast<std::size_t>(far)].entry.pid;
    store.setSelectedProcessID(selected);
    // The bar is set after the selection, so any scrolling caused by selecting is over before the
    // value is recorded. The selected row is near the end while the view sits halfway, so
    // following the selection on each sample would be noticed.
    content.view()->verticalScrollBar()->setValue(content.view()->verticalScrollBar()->maximum() / 2);
    const int scroll = content.view()->verticalScrollBar()->value();
    const auto childWidgets = content.findChildren<QWidget*>().size();

    // The spies start after the setup, so they count only what the samples cause.
    QSignalSpy resets(content.model(), &QAbstractItemModel::modelReset);
    QSignalSpy layouts(content.model(), &QAbstractItemModel::layoutChanged);
    std::vector<std::int32_t> firstOrder;
    for (int k = 1; k <= 60; ++k) {
        table.apply(test::reorderedSample(base, k));
        QCoreApplication::processEvents();
        // The current index must still name the same pid even though its row number may differ
        // after each sample.
        const QModelIndex current = content.view()->currentIndex();
        ASSERT_TRUE(current.isValid()) << k;
        EXPECT_EQ(content.model()->data(current, ProcessTableModel::PidRole).toInt(), selected) << k;
        EXPECT_EQ(store.selectedProcessID(), selected);
        EXPECT_EQ(content.view()->verticalScrollBar()->value(), scroll) << k;
        // The first two pids after one sample are kept and compared with the last sample, which
        // shows that the order really changed and the test did not pass on a still list.
        if (k == 1)
            firstOrder = {store.displayedRowNodes()[0].entry.pid, store.displayedRowNodes()[1].entry.pid};
    }
    EXPECT_EQ(resets.count(), 0);
    EXPECT_GE(layouts.count(), 55) << "the samples reorder the rows";
    EXPECT_EQ(store.expandedProcessIDs(), expanded);
    EXPECT_EQ(content.findChildren<QWidget*>().size(), childWidgets) << "no widget per row";
    EXPECT_NE(firstOrder, (std::vector<std::int32_t> {store.displayedRowNodes()[0].entry.pid, store.displayedRowNodes()[1].entry.pid}));
}

// While hidden, the table ignores samples entirely: no signals and no row for the new process.
// Showing it applies the newest state within the call, with one layout change for the two missed
// samples.
TEST(ProcessTableSurvival, HiddenItDoesNothingAndCatchesUpWhenShown)
{
    test::TableStore table;
    table.apply(test::smallTree());
    ProcessTableContent content(*table.store);
    content.resize(900, 500);
    content.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&content));
    content.hide();
    QSignalSpy layouts(content.model(), &QAbstractItemModel::layoutChanged);
    QSignalSpy changes(content.model(), &QAbstractItemModel::dataChanged);
    std::vector<ProcessEntry> more = test::smallTree();
    more.push_back(test::process(800, 1, "late", 50));
    table.apply(more);
    table.apply(more);
    EXPECT_EQ(layouts.count() + changes.count(), 0);
    EXPECT_EQ(content.model()->rowOf(800), -1);
    content.show();
    EXPECT_GE(content.model()->rowOf(800), 0);
    EXPECT_EQ(layouts.count(), 1);
}


// The recording's processes in the flat mode, shown at a size, their first sample applied.
struct ShownFlatTable {
    // Flat mode is set before the first sample, so each process gets a row of its own. Fatal
    // assertions cannot be used in a constructor, so each test waits for the window to be exposed
    // itself.
    ShownFlatTable(std::size_t count, QSize size)
        : base(test::manyProcesses(count))
    {
        table.store->setProcessDisplayMode(ProcessDisplayMode::flat);
        table.apply(test::reorderedSample(base, 0));
        content = std::make_unique<ProcessTableContent>(*table.store);
        content->resize(size);
        content->show();
    }

    test::TableStore table;
    std::vector<ProcessEntry> base;
    // Declared last and so destroyed first, while the store it refers to still exists.
    std::unique_ptr<ProcessTableContent> content;
};

// Counts the paints a widget receives.
class PaintCounter : public QObject {
public:
    // Watches the widget through an event filter, so no subclass is needed. Counting starts with
    // construction; paints before that are not included.
    explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
    int paints = 0;

protected:
    // Returning false passes the paint on to the widget; returning true would swallow it and the
    // rows would not be drawn.
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

// Each reordering sample is one repaint of the rows and of the card under them: the layout that the
// new order needs is done before the paint, not inside it, where it asked for a second full repaint.
// The list scrolled to its end, into the room left for the dock, stays there.
TEST(ProcessTableSurvival, ASampleRepaintsTheRowsOnceAndKeepsTheEndOfTheListInView)
{
    ShownFlatTable shown(400, QSize(1100, 600));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown.content.get()));
    test::TableStore& table = shown.table;
    const std::vector<ProcessEntry>& base = shown.base;
    TelemetryStore& store = *table.store;
    ProcessTableContent& content = *shown.content;
    // Selecting a listed process makes the view reserve the dock's 76 points, which the end
    // position computed below includes.
    store.setSelectedProcessID(base[10].pid);
    ProcessTableView& view = *content.view();
    ASSERT_EQ(view.bottomSpace(), 76);
    QScrollBar& bar = *view.verticalScrollBar();
    bar.setValue(bar.maximum());
    // The furthest scroll position is the height of all rows plus the fixed inset and the dock's
    // room, less what the viewport shows. The samples only reorder the rows, so this value must
    // hold throughout.
    const int end = content.model()->rowCount() * ProcessRowDelegate::rowHeight + ProcessTableView::listBottomInset + 76
        - view.viewport()->height();
    ASSERT_EQ(bar.maximum(), end);
    // Several turns are run because handling one event can post another; a second repaint asked
    // for during the first would still arrive and be counted.
    const auto settle = [] {
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents();
    };
    // Paints left over from showing, selecting and scrolling are delivered before the counters
    // exist.
    settle();

    PaintCounter rows(*view.viewport());
    PaintCounter card(view);
    QSignalSpy layouts(content.model(), &QAbstractItemModel::layoutChanged);
    constexpr int samples = 12;
    for (int k = 1; k <= samples; ++k) {
        table.apply(test::reorderedSample(base, k));
        settle();
        EXPECT_EQ(bar.value(), end) << "sample " << k;
        EXPECT_EQ(bar.maximum(), end) << "sample " << k;
    }
    // One sample may happen to keep the order, so 11 layout changes out of 12 are enough. The
    // paint counts are exact: 12 samples, 12 paints of the rows and 12 of the card.
    EXPECT_GE(layouts.count(), samples - 1) << "the samples reorder the rows";
    EXPECT_EQ(rows.paints, samples);
    EXPECT_EQ(card.paints, samples);
}

// The colour the table draws at a point of its rows, without the card behind them.
QColor pixelOfRows(ProcessTableView& view, QPoint at)
{
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    // A new image holds undefined pixels. Starting from full transparency, the alpha read back is
    // only what the rows have drawn.
    image.fill(Qt::transparent);
    // Leaving out the window background flag keeps the viewport's own background out of the image,
    // which would otherwise hide the fade.
    view.viewport()->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image.pixelColor(at);
}

// A jump is animated by moving the scroll bar, so its value changes are the frames. Wheel input
// must end the animation at once instead of competing with it.
TEST(ProcessTableMotion, AJumpGlidesTheProcessToTheMiddleAndTheUsersWheelTakesOver)
{
    ShownFlatTable shown(2000, QSize(1360, 860));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown.content.get()));
    TelemetryStore& store = *shown.table.store;
    ProcessTableContent& content = *shown.content;
    ProcessTableView& view = *content.view();
    QScrollBar& bar = *view.verticalScrollBar();
    ASSERT_EQ(bar.value(), 0);

    // Three hundred rows from the end leaves enough list below the target for it to reach the
    // middle; nearer the end the scroll range would stop it short.
    const int far = content.model()->rowCount() - 300;
    const std::int32_t pid = store.displayedRowNodes()[static_cast<std::size_t>(far)].entry.pid;
    QSignalSpy frames(&bar, &QScrollBar::valueChanged);
    store.jumpToProcess(pid);
    // Checking the bar as well avoids accepting the moment before the glide has begun, when
    // nothing moves yet and the value is still 0.
    ASSERT_TRUE(waitUntil([&] { return !view.isMoving() && bar.value() > 0; }));
    const QRect row = view.visualRect(content.model()->index(content.model()->rowOf(pid), 0));
    EXPECT_NEAR(row.center().y(), view.viewport()->height() / 2, 1) << "the row ends in the middle";
    EXPECT_GE(frames.count(), 3) << "it glides over several frames instead of jumping";

    // Back to the top, and a turn of the wheel on the way stops the glide where it is.
    store.jumpToProcess(store.displayedRowNodes()[3].entry.pid);
    ASSERT_TRUE(waitUntil([&] { return view.isMoving(); }));
    // An angle of -120 is one notch downwards, against the upward glide. The event is sent
    // directly, so the view has handled it by the time the next check runs.
    QWheelEvent wheel(QPointF(100, 100), view.viewport()->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, -120), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view.viewport(), &wheel);
    EXPECT_FALSE(view.isMoving());
    const int stopped = bar.value();
    // Waits long enough for a glide that was still running to move the bar again.
    QTest::qWait(100);
    EXPECT_EQ(bar.value(), stopped);
}

// The tint of a selected row serves as the probe: its alpha is even across the row, so a lower
// value near an edge comes from the fade.
TEST(ProcessTableMotion, RowsFadeUnderAScrolledEdgeOnly)
{
    ShownFlatTable shown(2000, QSize(1360, 860));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown.content.get()));
    TelemetryStore& store = *shown.table.store;
    ProcessTableContent& content = *shown.content;
    ProcessTableView& view = *content.view();
    const int x = view.viewport()->width() / 2;
    const int rowHeight = ProcessRowDelegate::rowHeight;

    // The selected row's tint, right under the top edge and in its middle: at the top of the list the
    // edge is crisp.
    store.setSelectedProcessID(store.displayedRowNodes()[0].entry.pid);
    view.verticalScrollBar()->setValue(0);
    const int crisp = pixelOfRows(view, {x, 2}).alpha();
    // The tint has to be strong enough to measure, since the later checks compare against
    // fractions of it.
    ASSERT_GT(crisp, 10);
    EXPECT_NEAR(pixelOfRows(view, {x, rowHeight / 2}).alpha(), crisp, 3);

    // Scrolled so that a selected row starts at the top edge, its top fades out.
    const int middle = 500;
    store.setSelectedProcessID(store.displayedRowNodes()[middle].entry.pid);
    // Scrolling by whole row heights puts the top of row 500 exactly on the edge, which the next
    // line confirms before any pixel is read.
    view.verticalScrollBar()->setValue(middle * rowHeight);
    ASSERT_EQ(view.visualRect(content.model()->index(middle, 0)).top(), 0);
    // Two pixels below the edge less than a third of the tint is left, while just past the fade
    // zone it is back to full strength within 3 steps.
    EXPECT_LT(pixelOfRows(view, {x, 2}).alpha(), crisp / 3);
    EXPECT_NEAR(pixelOfRows(view, {x, ProcessTableView::edgeFade + 4}).alpha(), crisp, 3);

    // The same at the bottom edge while there is more below.
    const int bottomRow = middle + view.viewport()->height() / rowHeight;
    store.setSelectedProcessID(store.displayedRowNodes()[static_cast<std::size_t>(bottomRow)].entry.pid);
    const QRect last = view.visualRect(content.model()->index(bottomRow, 0));
    // The row is measured after it was selected, and the pixel is compared only if the row still
    // reaches the bottom edge.
    if (last.bottom() >= view.viewport()->height() - 3) {
        EXPECT_LT(pixelOfRows(view, {x, view.viewport()->height() - 2}).alpha(), crisp / 2);
    }
}

// The model changes at once and only the drawing is animated, so row counts are right while the
// view is still moving.
TEST(ProcessTableMotion, OpeningAGroupMovesTheRowsAndSettles)
{
    test::TableStore table;
    table.apply(test::smallTree());
    TelemetryStore& store = *table.store;
    // Collapsed before the table exists, so the count taken below is that of closed groups and no
    // animation is left from it.
    store.collapseAllProcesses();
    ProcessTableContent content(store);
    content.resize(1100, 600);
    content.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&content));
    ProcessTableView& view = *content.view();
    const int rowsBefore = content.model()->rowCount();

    store.toggleProcessExpanded(500);
    EXPECT_GT(content.model()->rowCount(), rowsBefore) << "the rows are there at once";
    EXPECT_TRUE(view.isMoving());
    EXPECT_TRUE(waitUntil([&] { return !view.isMoving(); }));

    // A sample that keeps the groups as they were moves nothing.
    table.apply(test::smallTree());
    EXPECT_FALSE(view.isMoving());
    // Closing animates like opening, and the rows are gone from the model before the movement
    // ends.
    store.collapseAllProcesses();
    EXPECT_EQ(content.model()->rowCount(), rowsBefore);
    EXPECT_TRUE(view.isMoving());
    EXPECT_TRUE(waitUntil([&] { return !view.isMoving(); }));
}
}
}
