/*
 * Drives the palette with simulated keys, clicks and store updates, then checks its rows,
 * highlight, callbacks and rebuild count. The fixture shows a view over a store holding seven
 * fixed processes and records the view's three callbacks as words in one list, so a test can check
 * both what ran and in which order. Keys take effect at once, while a store change reaches the
 * rows only after the event loop has turned, so tests call settle between changing the store and
 * reading the view. The table of selection cases needs neither view nor store.
 */
#include "app/Views/QuickZelkon/QuickZelkonView.hpp"

#include "app/Views/QuickZelkon/QuickZelkonResultList.hpp"
#include "app/Views/QuickZelkon/QuickZelkonSelection.hpp"
#include "tests/app/State/StoreTestSupport.hpp"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>

#include <gtest/gtest.h>

using namespace orvantis;
using namespace orvantis::test;

namespace {

// Memory and user are the same for each entry, so CPU is the value that decides the order of the
// sampled rows.
ProcessEntry entry(Pid pid, std::string name, double cpu)
{
    ProcessEntry e = process(pid, std::move(name), cpu, 1024 * 1024);
    e.userName = "ola";
    return e;
}

// Listed from the highest CPU to the lowest, because tests use a position here as the expected
// row: sample[0] is the top "kill-9000" and sample[6] the bottom "kill-8080". Adding or moving an
// entry changes the row counts and ids checked below.
const std::vector<ProcessEntry> sample {
    entry(9000, "ruby", 90), entry(4711, "Chrome Helper", 40), entry(300, "Xorg", 30), entry(2, "kthreadd", 20),
    entry(101, "node", 5), entry(47, "python3", 4), entry(8080, "lodz", 1),
};

// Members are destroyed in reverse order, so the view goes before the call list its callbacks
// write to and before the store it was built on. Keep the view last.
struct ViewFixture : ::testing::Test {
    StoreFixture fixture;
    std::unique_ptr<TelemetryStore> store;
    std::vector<std::string> calls;
    std::unique_ptr<QuickZelkonView> view;

    void SetUp() override
    {
        store = fixture.makeStore();
        store->setLanguageSetting(AppLanguage::english);
        store->setProcesses(sample);
        // The top list is set apart from the process list; it feeds the "top-" rows shown while
        // the field is empty, and setting only the processes would leave those out.
        store->setTopCPUProcesses({ sample[0], sample[1], sample[2] });
        view = std::make_unique<QuickZelkonView>(
            *store, [this] { calls.push_back("dismiss"); }, [this] { calls.push_back("openMain"); },
            [this] { calls.push_back("toggleHUD"); });
        view->show();
        // A field reports focus only in an active window, so activation and one turn of the event
        // loop come before any test reads hasFocus.
        view->activateWindow();
        QApplication::processEvents();
    }

    void type(const QString& text)
    {
        // Selecting the old text makes the first typed character replace it. With an empty
        // argument no key is sent and the old text would stay.
        view->searchField()->selectAll();
        QTest::keyClicks(view->searchField(), text);
    }
    // Whether the field let the key through; the palette takes Up, Down and Escape itself.
    bool keyReachesTheField(Qt::Key key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        // The cast reaches the public QObject::eventFilter, and the virtual call still runs the
        // view's own filter. A filter returns true for an event it keeps, hence the negation.
        return !static_cast<QObject*>(view.get())->eventFilter(view->searchField(), &press);
    }
    void press(Qt::Key key) { QTest::keyClick(view->searchField(), key); }
    std::string highlighted() const
    {
        const int row = view->effectiveSelection();
        // An empty list gives -1, which must not become an index: as std::size_t it would be a
        // huge number.
        return row < 0 ? std::string("none") : view->results()[std::size_t(row)].id;
    }
    // Lets the store's signals of one sample arrive and the one rebuild they cause run.
    void settle() { QApplication::processEvents(); }
};

}

// The stored index may lie outside the list. It is clamped to 0..count-1 when read, and an empty
// list gives -1.
TEST(QuickZelkonSelectionTest, TheEffectiveSelectionAndTheArrowsStayInsideTheList)
{
    struct Case {
        int stored;
        int count;
        int effective;
        int up;
        int down;
    };
    const Case cases[] = {
        { 0, 0, -1, 0, 0 }, // nothing listed: arrows keep the stored index
        { 5, 0, -1, 5, 5 },
        { 0, 1, 0, 0, 0 },
        { 0, 4, 0, 0, 1 },
        { 3, 4, 3, 2, 3 },
        { 9, 4, 3, 2, 3 }, // the list shrank below the stored index
        { -2, 4, 0, 0, 1 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QuickZelkonSelection::effective(c.stored, c.count), c.effective) << c.stored << "/" << c.count;
        // A move starts from the clamped index, not the stored one: 9 in a list of 4 counts as 3,
        // so Up gives 2 and Down stays at 3.
        EXPECT_EQ(QuickZelkonSelection::movedUp(c.stored, c.count), c.up) << c.stored << "/" << c.count;
        EXPECT_EQ(QuickZelkonSelection::movedDown(c.stored, c.count), c.down) << c.stored << "/" << c.count;
    }
}

TEST_F(ViewFixture, OpensEmptyAndFocusedOnTheDefaultRowsWithTheFirstHighlighted)
{
    EXPECT_TRUE(view->searchField()->text().isEmpty());
    EXPECT_TRUE(view->searchField()->hasFocus());
    EXPECT_FALSE(view->showsEmptyState());
    std::vector<std::string> ids;
    for (const auto& item : view->results()) {
        ids.push_back(item.id);
    }
    // The two fixed commands come first, then the top CPU processes in the order the store was
    // given.
    EXPECT_EQ(ids, (std::vector<std::string> { "def-open", "def-hud", "top-9000", "top-4711", "top-300" }));
    EXPECT_EQ(view->effectiveSelection(), 0);
    EXPECT_EQ(view->searchField()->placeholderText(),
        "Quick Zelkon \u2014 process, :8080, ssh <host>, > freeze, > kill, > hud\u2026");
    EXPECT_EQ(view->size(), QuickZelkonView::viewSize);
}

TEST_F(ViewFixture, ArrowsMoveInsideTheListAndTypingPutsTheHighlightBackOnTop)
{
    type("kill");
    ASSERT_EQ(view->results().size(), 7u);
    press(Qt::Key_Up);
    EXPECT_EQ(highlighted(), "kill-9000") << "Up on the first row stays";
    // Two steps down from row 0 reach row 2, which is pid 300 in the sample order.
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    EXPECT_EQ(highlighted(), "kill-300");
    // The space is appended to "kill", so the same seven rows stay listed and only the highlight
    // returns to row 0.
    QTest::keyClicks(view->searchField(), " ");
    EXPECT_EQ(view->effectiveSelection(), 0) << "an edit starts from the top";
    // Six steps reach the last of seven rows; the other four must leave the highlight there and
    // not wrap round to the top.
    for (int i = 0; i < 10; ++i) {
        press(Qt::Key_Down);
    }
    EXPECT_EQ(highlighted(), "kill-8080") << "Down on the last row stays";

    type("zzz");
    EXPECT_TRUE(view->showsEmptyState());
    EXPECT_EQ(view->effectiveSelection(), -1);
    // The arrows and Escape are kept from the field even when no row is listed, so they can't move
    // the text cursor.
    for (const Qt::Key key : { Qt::Key_Up, Qt::Key_Down, Qt::Key_Escape }) {
        EXPECT_FALSE(keyReachesTheField(key)) << key;
    }
    // The Escape handed to the filter above counts as a real key press, so the record is emptied
    // before the next check.
    calls.clear();
    press(Qt::Key_Up);
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    EXPECT_TRUE(calls.empty()) << "nothing to run";
    press(Qt::Key_Escape);
    EXPECT_EQ(calls, (std::vector<std::string> { "dismiss" }));
}

TEST_F(ViewFixture, AShrinkingListHighlightsItsLastRow)
{
    type("kill");
    // Six steps from row 0 end on row 6, the last one, which is then removed.
    for (int i = 0; i < 6; ++i) {
        press(Qt::Key_Down);
    }
    ASSERT_EQ(highlighted(), "kill-8080");
    // The highlighted process leaves; three remain.
    store->setProcesses({ sample[0], sample[1], sample[2] });
    settle();
    ASSERT_EQ(view->results().size(), 3u);
    EXPECT_EQ(highlighted(), "kill-300");

    store->setProcesses({ sample[0], sample[1] });
    settle();
    EXPECT_EQ(highlighted(), "kill-4711");
    // The step must start from the clamped row. From an old index of 6, Up would give 5, which
    // clamps back to row 1, and the key would seem dead.
    press(Qt::Key_Up);
    EXPECT_EQ(highlighted(), "kill-9000") << "Up goes to the row above the last";
}

TEST_F(ViewFixture, TheHighlightFollowsItsProcessWhenASampleReordersTheList)
{
    type("kill");
    press(Qt::Key_Down);
    ASSERT_EQ(highlighted(), "kill-4711");
    // ruby calms down and Chrome Helper takes the top: the same process stays under the cursor.
    std::vector<ProcessEntry> swapped = sample;
    // Both CPU values change together so that they agree. 35 lies between Chrome Helper's 40 and
    // Xorg's 30, so ruby drops exactly one row.
    swapped[0].cpuPercentRaw = 35;
    swapped[0].cpuPercentNormalized = 35;
    store->setProcesses(swapped);
    settle();
    EXPECT_EQ(view->results()[0].id, "kill-4711");
    EXPECT_EQ(highlighted(), "kill-4711");

    // Typing still starts from the top.
    QTest::keyClicks(view->searchField(), " ");
    EXPECT_EQ(view->effectiveSelection(), 0);
}

TEST_F(ViewFixture, ReturnAndAClickRunTheirRowWithoutMovingTheHighlight)
{
    // Row 0 is "def-open": it opens the main window first and dismisses the palette after that.
    press(Qt::Key_Return);
    EXPECT_EQ(calls, (std::vector<std::string> { "openMain", "dismiss" }));

    calls.clear();
    QListView* list = view->resultList();
    // Row 2 is "top-9000", the first process row. visualRect answers in viewport coordinates, so
    // the click below goes to the viewport and not to the list itself.
    const QRect third = list->visualRect(list->model()->index(2, 0));
    ASSERT_TRUE(third.isValid());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, third.center());
    EXPECT_EQ(calls, (std::vector<std::string> { "openMain", "dismiss" }));
    EXPECT_EQ(store->selectedProcessID(), 9000);
    EXPECT_EQ(view->effectiveSelection(), 0);
}

TEST_F(ViewFixture, FooterEmptyStateAndPlaceholderInBothLanguages)
{
    RemoteHostConfig remote;
    remote.id = UUID::random();
    // The host label must show the tags as plain characters and turn the line break into a space,
    // as the last case expects.
    remote.displayName = "Prod <b>DB</b>\nwest";
    remote.host = "10.0.0.9";
    struct Case {
        AppLanguage language;
        bool remote;
        const char* host;
        const char* hints;
        const char* empty;
        const char* hint;
        const char* placeholder;
    };
    // The remote case stands last because nothing disconnects afterwards; a local case after it
    // would still show the remote host. Its null texts limit the check to the host label.
    const Case cases[] = {
        { AppLanguage::english, false, "Local", "\u2191\u2193 select \u00B7 \u23CE run \u00B7 Esc close",
            "No matching commands or processes", "Try `:3000`, `ssh prod`, `> freeze chrome`, `> hud ai`",
            "Quick Zelkon \u2014 process, :8080, ssh <host>, > freeze, > kill, > hud\u2026" },
        { AppLanguage::polish, false, "Lokalnie", "\u2191\u2193 wybierz \u00B7 \u23CE wykonaj \u00B7 Esc zamknij",
            "Brak pasujących wyników", "Spróbuj np. `:3000`, `ssh prod`, `> freeze chrome`, `> hud ai`",
            "Quick Zelkon \u2014 proces, :8080, ssh <host>, > freeze, > kill, > hud\u2026" },
        { AppLanguage::english, true, "Prod <b>DB</b> west", nullptr, nullptr, nullptr, nullptr },
    };
    // A search without matches brings up the empty state, whose two labels are checked for each
    // language.
    type("zzz");
    for (const Case& c : cases) {
        store->setLanguageSetting(c.language);
        if (c.remote) {
            store->connectToRemoteHost(remote);
        }
        settle();
        EXPECT_EQ(view->hostLabelText().toStdString(), c.host);
        if (c.hints == nullptr) {
            continue;
        }
        EXPECT_EQ(view->keyHintsText().toStdString(), c.hints);
        EXPECT_EQ(view->searchField()->placeholderText().toStdString(), c.placeholder);
        const auto labels = view->findChildren<QLabel*>();
        const auto shows = [&](const char* text) {
            // Visibility is part of the match, since a hidden label could hold the right text too.
            return std::ranges::any_of(labels, [&](QLabel* l) { return l->isVisible() && l->text() == text; });
        };
        EXPECT_TRUE(shows(c.empty)) << c.empty;
        EXPECT_TRUE(shows(c.hint)) << c.hint;
    }
}

TEST_F(ViewFixture, AHiddenPaletteBuildsNothingAndCatchesUpWhenShown)
{
    view->hide();
    const int before = view->buildCount();
    for (int i = 0; i < 5; ++i) {
        store->setProcesses(sample);
        store->setListeningPorts({});
        settle();
    }
    // Five samples arrived while the palette was hidden, and none of them may cost a rebuild.
    EXPECT_EQ(view->buildCount(), before);

    std::vector<ProcessEntry> fewer(sample.begin(), sample.begin() + 2);
    store->setProcesses(fewer);
    store->setTopCPUProcesses(fewer);
    view->show();
    settle();
    EXPECT_EQ(view->buildCount(), before + 1);
    // Two fixed commands plus the two processes now in the top list make four rows.
    EXPECT_EQ(view->results().size(), 4u);

    // One sample's several signals cause one rebuild.
    store->setProcesses(sample);
    store->setTopCPUProcesses(sample);
    store->setListeningPorts({});
    // The event loop turns only after the three setters, so their signals fall into the same
    // rebuild. Settling between them could cause more than one.
    settle();
    EXPECT_EQ(view->buildCount(), before + 2);
}

TEST_F(ViewFixture, RowsReadOutsideTextLiterallyOnOneLine)
{
    // The name mixes markup, a right-to-left override and a line break. The override is dropped,
    // the break becomes a space, and the tags stay readable text in both the display and the
    // accessible text.
    ProcessEntry hostile = entry(666, "<b>x</b> & \u202Eevil\nname", 99);
    store->setProcesses({ hostile });
    settle();
    type("x");
    ASSERT_FALSE(view->results().empty());
    const QModelIndex first = view->resultList()->model()->index(0, 0);
    EXPECT_EQ(first.data(Qt::DisplayRole).toString().toStdString(), "<b>x</b> & evil name");
    EXPECT_TRUE(first.data(Qt::AccessibleTextRole).toString().startsWith("<b>x</b> & evil name, PID 666"));
}
