/*
 * Drives the real main window with mouse clicks and with direct writes to its store, and checks
 * that the two stay in step. A click on the toolbar or sidebar must change the store, and a change
 * in the store must show in the page, toolbar, alert or sheet. The fixture builds a fresh store
 * and a shown window for every test. Effects that may take a few turns of the event loop, such as
 * the sidebar's width or the removal of a dialog, are polled for; the others are expected as soon
 * as the call returns.
 */
#include "app/Views/MainWindowView.hpp"

#include "app/State/TelemetryStore.hpp"
#include "app/Views/MainWindowSidebar.hpp"
#include "app/Views/MainWindowToolbar.hpp"
#include "app/Views/CPU/CPUHeader.hpp"
#include "app/Views/CPU/CPUPerformanceView.hpp"
#include "app/Views/Components/PerformancePageHeader.hpp"
#include "app/Views/Memory/MemoryPerformanceView.hpp"
#include "app/Views/Overview/OverviewHeader.hpp"
#include "app/Views/Overview/OverviewView.hpp"
#include "app/Views/QuickZelkon/QuickZelkonPanelController.hpp"
#include "app/Views/SystemInfo/SystemInfoHardwareCards.hpp"
#include "app/Views/SystemInfo/SystemInfoView.hpp"
#include "app/Views/SheetBinding.hpp"
#include "tests/app/support/ViewStore.hpp"

#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace orvantis
{
namespace
{

// Polls a condition until it holds or the time is up. The condition is tested before the clock, so
// it is evaluated at least once even with a timeout of zero.
template <typename Condition> bool eventually(Condition condition, int timeoutMs = 2000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        // qWait runs the event loop while it waits, which lets timers, repaints and deferred
        // deletions go on. A plain sleep would block the very change being waited for.
        QTest::qWait(10);
    }
    return true;
}

// Finds the title the current page shows. Pages differ in where they keep it, so the known types
// are tried in turn, and any other page gives the text of its first label, or an empty string if
// it has none.
QString pageTitle(const MainWindowView& window)
{
    if (const auto* overview = qobject_cast<const OverviewView*>(window.page()))
        return overview->header()->title();
    if (const auto* cpu = qobject_cast<const CPUPerformanceView*>(window.page()))
        return cpu->header()->title();
    // For this page the title is taken from its processor card.
    if (const auto* systemInfo = qobject_cast<const SystemInfoView*>(window.page()))
        return systemInfo->processorCard()->title();
    if (const auto* memory = qobject_cast<const MemoryPerformanceView*>(window.page()))
        return memory->header()->content().title;
    const auto* label = window.page()->findChild<QLabel*>();
    return label ? label->text() : QString();
}

class MainWindowViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before the window is built, so it starts with the English texts the tests expect.
        store().setLanguageSetting(AppLanguage::english);
        window = std::make_unique<MainWindowView>(store(), [this] { ++openMainCalls; });
        window->show();
        // isVisible() and simulated clicks depend on a window that is really shown, so no test
        // body starts before it is exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    TelemetryStore& store() { return *views.store; }

    // Declared before the window: members are destroyed in reverse order, so the window goes first
    // while the store it refers to still exists.
    test::ViewStore views;
    std::unique_ptr<MainWindowView> window;
    int openMainCalls = 0;
};

TEST_F(MainWindowViewTest, OpensWithTheExpandedSidebarTheOverviewAndNoHighlight)
{
    EXPECT_EQ(window->windowTitle(), "Orvantis");
    EXPECT_EQ(window->size(), QSize(1360, 860));
    EXPECT_EQ(window->centralWidget()->minimumSize(), QSize(1080, 700));
    EXPECT_EQ(window->sidebar()->width(), 256);
    EXPECT_EQ(window->pageSection(), NavSection::overview);
    EXPECT_EQ(pageTitle(*window), "System Overview");
    EXPECT_FALSE(window->sidebar()->header()->isHighlighted());
    EXPECT_EQ(window->toolbar()->hudSymbol(), "pip.enter");
    EXPECT_FALSE(window->toolbar()->unlockButton()->isVisible());
    EXPECT_EQ(window->toolbar()->sidebarToggle()->toolTip(), "Collapse sidebar to narrow rail (⌘\\)");
    EXPECT_EQ(window->actionErrorAlert(), nullptr);
}

TEST_F(MainWindowViewTest, TheToggleNarrowsTheSidebarToARailAndBack)
{
    QToolButton* toggle = window->toolbar()->sidebarToggle();
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(store().isSidebarCollapsed());
    // The flag has already changed at this point, but the width is given time to reach the 72
    // pixel rail.
    EXPECT_TRUE(eventually([&] { return window->sidebar()->width() == 72; }));
    EXPECT_EQ(toggle->toolTip(), "Expand sidebar (⌘\\)");
    // As a rail the header asks for 70 × 58 pixels, which stays within the rail's width.
    EXPECT_EQ(window->sidebar()->header()->sizeHint(), QSize(54 + 16, 48 + 10));

    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_FALSE(store().isSidebarCollapsed());
    EXPECT_TRUE(eventually([&] { return window->sidebar()->width() == 256; }));
    EXPECT_EQ(toggle->toolTip(), "Collapse sidebar to narrow rail (⌘\\)");
}

TEST_F(MainWindowViewTest, TheHeaderOpensTheHardwarePageAndIsHighlightedThere)
{
    SidebarHeaderButton* header = window->sidebar()->header();
    // Outside the rounded label nothing happens.
    QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(store().selectedSection(), NavSection::overview);

    // labelRect() is in the header's own coordinates, the same ones mouseClick expects, so its
    // centre is a hit at any sidebar width.
    QTest::mouseClick(header, Qt::LeftButton, {}, header->labelRect().center().toPoint());
    EXPECT_EQ(store().selectedSection(), NavSection::systemInfo);
    EXPECT_TRUE(header->isHighlighted());
    EXPECT_EQ(pageTitle(*window), "Processor & Memory");
    EXPECT_EQ(header->toolTip(), "Hardware & System Info (⌘0)");
}

TEST_F(MainWindowViewTest, EachVisitMakesAFreshPageAndReselectingKeepsIt)
{
    store().setSelectedSection(NavSection::cpu);
    // QPointer turns null when the widget is deleted, so it can tell a kept page from a replaced
    // one without touching freed memory.
    QPointer<QWidget> firstCPU = window->page();
    store().setSelectedSection(NavSection::cpu);
    EXPECT_EQ(window->page(), firstCPU.data());

    store().setSelectedSection(NavSection::memory);
    EXPECT_EQ(pageTitle(*window), "Memory (RAM)");
    // There is no wait here: the old page has to be gone by the time the switch to another section
    // has returned.
    EXPECT_TRUE(firstCPU.isNull()) << "the page left behind is gone with its state";
    store().setSelectedSection(NavSection::cpu);
    EXPECT_EQ(window->pageSection(), NavSection::cpu);
    EXPECT_EQ(pageTitle(*window), "Processor");
}

TEST_F(MainWindowViewTest, TheHudGroupFollowsTheFlagsAndUnlockingKeepsTheHudShown)
{
    MainWindowToolbar& toolbar = *window->toolbar();
    QTest::mouseClick(toolbar.hudButton(), Qt::LeftButton);
    EXPECT_TRUE(store().isHudVisible());
    EXPECT_EQ(toolbar.hudSymbol(), "pip.exit");
    EXPECT_FALSE(toolbar.unlockButton()->isVisible());

    // Written straight to the store, without a click, to show that the toolbar listens to the
    // store and not just to its own buttons. The unlock button needs this flag; a visible HUD
    // alone did not bring it up.
    store().setHudClickThrough(true);
    EXPECT_TRUE(toolbar.unlockButton()->isVisible());
    EXPECT_EQ(toolbar.unlockButton()->text(), "Unlock HUD");
    // Unlocking clears the click-through flag and leaves the visibility flag alone; the HUD button
    // is what hides the HUD again.
    QTest::mouseClick(toolbar.unlockButton(), Qt::LeftButton);
    EXPECT_FALSE(store().hudClickThrough());
    EXPECT_TRUE(store().isHudVisible());
    EXPECT_FALSE(toolbar.unlockButton()->isVisible());

    QTest::mouseClick(toolbar.hudButton(), Qt::LeftButton);
    EXPECT_FALSE(store().isHudVisible());
    EXPECT_EQ(toolbar.hudSymbol(), "pip.enter");
}

TEST_F(MainWindowViewTest, ThePaletteButtonOpensAndClosesThePalettePanel)
{
    QuickZelkonPanelController& palette = QuickZelkonPanelController::shared();
    QTest::mouseClick(window->toolbar()->paletteButton(), Qt::LeftButton);
    EXPECT_TRUE(palette.isVisible());
    QTest::mouseClick(window->toolbar()->paletteButton(), Qt::LeftButton);
    EXPECT_FALSE(palette.isVisible());
    // The controller is shared by the whole process and outlives this test, so its panel is
    // deleted here and not left behind for the tests that follow.
    delete palette.panel();
}

TEST_F(MainWindowViewTest, AFailedActionShowsItsMessageAsPlainTextUntilOK)
{
    // The message holds a tag and an entity on purpose. A label that guesses its format would show
    // "kill" in bold and drop the tags, so the text must arrive letter for letter.
    store().setActionErrorMessage(std::string("Cannot stop <b>kill&amp;co</b> (pid 42)"));
    QMessageBox* alert = window->actionErrorAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(eventually([&] { return alert->isVisible(); }));
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    EXPECT_EQ(alert->text(), "Action Failed");
    // This is the object name Qt gives the label with the informative text inside a QMessageBox.
    // There is no public accessor for that label.
    auto* message = alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->textFormat(), Qt::PlainText);
    EXPECT_EQ(message->text(), "Cannot stop <b>kill&amp;co</b> (pid 42)");

    QAbstractButton* ok = alert->buttons().value(0);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), "OK");
    QTest::mouseClick(ok, Qt::LeftButton);
    // The click clears the message in the store at once, while the alert itself may need some
    // turns of the event loop to disappear.
    EXPECT_FALSE(store().actionErrorMessage().has_value());
    EXPECT_TRUE(eventually([&] { return window->actionErrorAlert() == nullptr; }));
}

TEST_F(MainWindowViewTest, TextsFollowTheLanguageAndTheFixedOnesStay)
{
    struct Case {
        AppLanguage language;
        const char* page;
        const char* toggle;
        const char* hud;
        const char* alertTitle;
    };
    // Polish comes first because the fixture starts in English, so both passes make a real change
    // of language.
    const Case cases[] = {
        { AppLanguage::polish, "Przegląd systemu", "Zwiń panel boczny do wąskiego paska (⌘\\)",
            "Pływający HUD PiP (⌘⇧H)", "Nie można wykonać operacji" },
        { AppLanguage::english, "System Overview", "Collapse sidebar to narrow rail (⌘\\)", "Floating HUD PiP (⌘⇧H)",
            "Action Failed" },
    };
    for (const Case& item : cases) {
        store().setLanguageSetting(item.language);
        // The overview takes a language change on its next refresh.
        EXPECT_TRUE(eventually([&] { return pageTitle(*window) == QString::fromUtf8(item.page); }))
            << pageTitle(*window).toStdString();
        EXPECT_EQ(window->toolbar()->sidebarToggle()->toolTip(), QString::fromUtf8(item.toggle));
        EXPECT_EQ(window->toolbar()->hudButton()->toolTip(), QString::fromUtf8(item.hud));
        // The same text is expected in both passes: this tooltip is not translated.
        EXPECT_EQ(window->toolbar()->paletteButton()->toolTip(), QString::fromUtf8("Quick Zelkon (⌥Space)"));
        // A new alert is opened in each pass, so its title is checked in the language just set.
        store().setActionErrorMessage(std::string("x"));
        ASSERT_NE(window->actionErrorAlert(), nullptr);
        EXPECT_EQ(window->actionErrorAlert()->text(), QString::fromUtf8(item.alertTitle));
        store().setActionErrorMessage(std::nullopt);
        // The old alert must be gone before the next pass, or that pass could find it with the
        // title of the previous language.
        EXPECT_TRUE(eventually([&] { return window->actionErrorAlert() == nullptr; }));
    }
}

TEST_F(MainWindowViewTest, TheSheetFlagAndTheWindowModalDialogFollowEachOther)
{
    int made = 0;
    // Swaps the sheet's content for an empty dialog, so the test is about the link between flag
    // and dialog. The counter shows how many times a dialog was built.
    window->hostSheet()->setFactory([&](QWidget* parent) {
        ++made;
        auto* dialog = new QDialog(parent);
        dialog->setObjectName(QStringLiteral("testSheet"));
        return dialog;
    });
    EXPECT_EQ(window->hostSheet()->sheet(), nullptr);

    store().setIsHostSheetPresented(true);
    // Held in a QPointer because the sheet is deleted further down, and the test has to notice
    // that without using a dangling pointer.
    QPointer<QDialog> sheet = window->hostSheet()->sheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(eventually([&] { return sheet->isVisible(); }));
    EXPECT_EQ(sheet->parentWidget(), window.get());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    store().setIsHostSheetPresented(true);
    EXPECT_EQ(made, 1) << "a second write of true keeps the one sheet";

    // One direction: the dialog closes by itself and the flag follows. The block after it goes the
    // other way, from the flag to the dialog.
    sheet->reject();
    EXPECT_FALSE(store().isHostSheetPresented()) << "closing the sheet writes false";
    EXPECT_TRUE(eventually([&] { return sheet.isNull(); })) << "and the closed sheet is deleted";

    store().setIsHostSheetPresented(true);
    sheet = window->hostSheet()->sheet();
    ASSERT_NE(sheet, nullptr);
    // A second showing calls the factory again, since the first dialog was deleted when it closed.
    EXPECT_EQ(made, 2);
    store().setIsHostSheetPresented(false);
    EXPECT_TRUE(eventually([&] { return sheet.isNull(); })) << "clearing the flag closes the sheet";
}

TEST_F(MainWindowViewTest, TheUpdateFlagOpensTheUpdateSheetAndAFlagWithoutASheetFallsBackToFalse)
{
    ASSERT_TRUE(window->updateSheet()->hasFactory());
    store().setIsUpdateSheetPresented(true);
    QPointer<QDialog> sheet = window->updateSheet()->sheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->objectName(), "updateSheet");
    sheet->reject();
    EXPECT_FALSE(store().isUpdateSheetPresented());

    // Declared before the binding, whose two lambdas refer to it, so it outlives them.
    bool presented = true;
    // This binding gets a getter and a setter but no factory. sync() finds the flag true with
    // nothing to show and writes false, so the flag does not claim a sheet that is not there.
    SheetBinding bare(window.get(), [&] { return presented; }, [&](bool value) { presented = value; });
    bare.sync();
    EXPECT_FALSE(presented);
    EXPECT_EQ(bare.sheet(), nullptr);
}

TEST_F(MainWindowViewTest, ToolbarSymbolsAreRedrawnInTheNewAppearance)
{
    QToolButton* toggle = window->toolbar()->sidebarToggle();
    // Averages the lightness of the symbol's own pixels. Pixels with an alpha of 128 or less are
    // left out, because the transparent background and soft edges would distort the mean. An icon
    // with nothing drawn gives -1.
    const auto meanLightness = [&] {
        const QImage image = toggle->icon().pixmap(QSize(18, 18)).toImage().convertToFormat(QImage::Format_ARGB32);
        double sum = 0;
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (const QColor pixel = image.pixelColor(x, y); pixel.alpha() > 128) {
                    sum += pixel.lightnessF();
                    ++count;
                }
        return count == 0 ? -1.0 : sum / count;
    };
    const double light = meanLightness();
    // Without this check an empty icon would pass the next line, since -1 is also below 0.3.
    ASSERT_GE(light, 0) << "the toggle draws a symbol";
    EXPECT_LT(light, 0.3) << "dark symbols on the light scheme";
    test::setDarkScheme(true);
    // Lets pending events from the change of scheme be handled before the icon is read again.
    QCoreApplication::processEvents();
    EXPECT_GT(meanLightness(), 0.7) << "light symbols on the dark scheme";
    // Goes back to the light scheme, which checks the reverse change and leaves later tests the
    // appearance this one started with.
    test::setDarkScheme(false);
    QCoreApplication::processEvents();
    EXPECT_LT(meanLightness(), 0.3);
}

}
}
