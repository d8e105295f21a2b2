/*
 * Tests the floating HUD first as a bare view and then inside the panel that its controller
 * manages. The store holds the state they share: tests change a setting, the view picks it up in
 * refresh() and the controller in sync(). Most controller tests hook sync() to the store's change
 * callback, so that a setter alone drives the panel. The controller is one shared object, which is
 * why its fixture resets it after each test.
 */
#include "app/Views/HUD/FloatingHUDView.hpp"

#include "app/Views/HUD/FloatingHUDController.hpp"
#include "app/Views/HUD/HudBody.hpp"
#include "tests/app/support/ViewStore.hpp"

#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <limits>

namespace orvantis {
namespace {

struct HudFixture : ::testing::Test {
    test::ViewStore views;
    // Refers into views, so it has to stay declared after it.
    TelemetryStore& store = *views.store;
    // Counted by the callbacks given to the view, which capture this fixture, so a view must not
    // outlive it.
    int opened = 0;
    int closed = 0;

    std::unique_ptr<FloatingHUDView> makeView()
    {
        auto view = std::make_unique<FloatingHUDView>(store, [this] { ++opened; }, [this] { ++closed; });
        view->resize(view->sizeHint());
        return view;
    }
};

// The alpha of the card's middle as painted, without any window background.
int centreAlpha(FloatingHUDView& view)
{
    const QImage image = test::renderAlone(view);
    return image.pixelColor(image.width() / 2, image.height() - 4).alpha();
}

TEST_F(HudFixture, ClickThroughDropsTheHeaderAndPaintsTheCardAtLowerOpacity)
{
    auto view = makeView();
    view->show();
    EXPECT_TRUE(view->header()->isVisible());
    const int interactive = centreAlpha(*view);
    EXPECT_GE(interactive, 230);

    store.setHudClickThrough(true);
    // No change callback is hooked up in this test, so the view has to be told to read the store
    // again.
    view->refresh();
    EXPECT_FALSE(view->header()->isVisible());
    const int through = centreAlpha(*view);
    // An alpha of 240, for example, should drop to about 206. The margin of 3 covers rounding
    // while painting.
    EXPECT_NEAR(through, interactive * 0.86, 3);
    EXPECT_DOUBLE_EQ(view->cardOpacity(), 0.86);
}

TEST_F(HudFixture, TheHeaderControlsActThroughTheStoreAndTheCallbacks)
{
    // Set before the view is made, so its texts are Polish from the start.
    store.setLanguageSetting(AppLanguage::polish);
    auto view = makeView();
    view->show();
    EXPECT_EQ(view->dragArea()->toolTip(), "Przeciągnij, aby przesunąć HUD");
    EXPECT_EQ(view->closeButton()->toolTip(), "Zamknij HUD");
    QStringList titles;
    for (QAction* action : view->layoutMenu()->actions())
        titles << action->text();
    EXPECT_EQ(titles, (QStringList { "Mikro pigułka", "Kompaktowe słupki", "AI / Dev HUD" }));

    // Index 2 is the third title checked above, the AI / Dev layout.
    view->layoutMenu()->actions().at(2)->trigger();
    EXPECT_EQ(store.hudLayout(), HudLayoutMode::aiDev);
    view->openButton()->click();
    view->closeButton()->click();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(closed, 1);
    view->clickThroughButton()->click();
    EXPECT_TRUE(store.hudClickThrough());
}

TEST_F(HudFixture, AShownRemoteHostTitlesTheHeaderLiterally)
{
    RemoteHostConfig host;
    host.id = UUID::random();
    // An ampersand could be taken for a shortcut mark and the tags for rich text. Both must come
    // out as typed.
    host.displayName = "a&b <i>x</i>";
    store.setSavedRemoteHosts({ host });
    store.setActiveRemoteHostID(host.id);
    auto view = makeView();
    EXPECT_EQ(view->dragArea()->accessibleName(), "a&b <i>x</i>");
    // A shown host whose entry is gone keeps the remote symbol but the plain title.
    store.setSavedRemoteHosts({});
    view->refresh();
    EXPECT_EQ(view->dragArea()->accessibleName(), "Orvantis HUD");
}

TEST_F(HudFixture, BarsKeepFourPixelsAtZeroAndWithoutANumber)
{
    store.setHudLayout(HudLayoutMode::compactBars);
    CPUSnapshot cpu;
    // NaN would carry through any arithmetic into the bar's width, so it has to end at the same
    // four pixels as zero.
    cpu.totalPercent = std::numeric_limits<double>::quiet_NaN();
    store.setCurrentCPU(cpu);
    auto view = makeView();
    HudBody* body = view->body();
    ASSERT_EQ(body->bars().size(), 3U);
    for (int row = 0; row < 3; ++row)
        EXPECT_DOUBLE_EQ(body->barFill(row).width(), 4) << row;
    EXPECT_EQ(body->sizeHint().width(), 220);
}

struct ControllerFixture : HudFixture {
    FloatingHUDController& controller = FloatingHUDController::shared();
    // Runs before the members of HudFixture are destroyed, so the controller lets go of its panel
    // while the store is still alive.
    ~ControllerFixture() override { controller.reset(); }

    void sync() { controller.sync(store, [this] { ++opened; }); }
    QRect available() const { return QGuiApplication::primaryScreen()->availableGeometry(); }
};

TEST_F(ControllerFixture, ThePanelIsMadeAtTheFirstShowAndFitsToEachLayoutKeepingLeftAndTop)
{
    // From here on, each change of a HUD setting runs sync() by itself, as the later steps expect.
    store.onHudSettingsChanged = [this] { sync(); };
    sync();
    EXPECT_EQ(controller.panel(), nullptr) << "hidden at launch: no panel";
    store.setHudLayout(HudLayoutMode::compactBars);
    store.setIsHudVisible(true);
    FloatingHUDPanel* panel = controller.panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->windowTitle(), "Orvantis HUD");
    // The default place is 280 pixels in from the right edge and 20 down from the top of the
    // usable screen. On an area 1920 wide that starts at 0, this is (1640, 20).
    EXPECT_EQ(panel->pos(), QPoint(available().x() + available().width() - 280, available().y() + 20));
    const QRect compact = panel->geometry();
    // The compact body is 220 wide and the view adds 24 around it, which makes 244.
    EXPECT_EQ(compact.width(), 220 + 24);

    store.setHudLayout(HudLayoutMode::aiDev);
    // The AI / Dev layout is 44 wider, so the panel grows from 244 to 288, and it does so to the
    // right, as the top left corner must not move.
    EXPECT_EQ(panel->geometry().width(), compact.width() + 44);
    EXPECT_EQ(panel->geometry().topLeft(), compact.topLeft());

    store.setIsHudVisible(false);
    EXPECT_FALSE(panel->isVisible());
    store.setIsHudVisible(true);
    EXPECT_EQ(controller.panel(), panel) << "the same panel comes back";
    EXPECT_EQ(panel->geometry().topLeft(), compact.topLeft());
    // The callback captures this fixture, so it is taken off before teardown begins.
    store.onHudSettingsChanged = nullptr;
}

TEST_F(ControllerFixture, ABadSavedOriginGivesTheDefaultPlace)
{
    const QPoint defaultPlace(available().x() + available().width() - 280, available().y() + 20);
    struct Case {
        QVariant x;
        QVariant y;
        QPoint expected;
    };
    // An origin counts only if both values are there, are numbers and lie on the screen. An
    // invalid QVariant stands for a key that is not saved.
    const Case cases[] = {
        { 150.0, 90.0, QPoint(150, 90) },
        { 5000.0, 5000.0, defaultPlace },
        { 150.0, QVariant(), defaultPlace },
        { QStringLiteral("left"), 90.0, defaultPlace },
    };
    for (const Case& item : cases) {
        // Dropping the panel makes the next sync() build a new one that reads the saved origin.
        // Removing the keys keeps one row's values out of the next.
        controller.reset();
        store.settings().remove(QStringLiteral("Orvantis.hudOriginX"));
        store.settings().remove(QStringLiteral("Orvantis.hudOriginY"));
        if (item.x.isValid())
            store.settings().setValue(QStringLiteral("Orvantis.hudOriginX"), item.x);
        if (item.y.isValid())
            store.settings().setValue(QStringLiteral("Orvantis.hudOriginY"), item.y);
        store.setIsHudVisible(true);
        // Called by hand because this test leaves the change callback unset.
        sync();
        ASSERT_NE(controller.panel(), nullptr);
        EXPECT_EQ(controller.panel()->pos(), item.expected) << item.x.toString().toStdString();
    }
}

TEST_F(ControllerFixture, ADragMovesThePanelAndSavesItsTopLeftWhileAJiggleClicksTheButton)
{
    // A known start makes the result easy to work out: (200, 150) moved by (-100, 60) ends at
    // (100, 210).
    store.settings().setValue(QStringLiteral("Orvantis.hudOriginX"), 200.0);
    store.settings().setValue(QStringLiteral("Orvantis.hudOriginY"), 150.0);
    store.onHudSettingsChanged = [this] { sync(); };
    store.setIsHudVisible(true);
    FloatingHUDPanel* panel = controller.panel();
    ASSERT_NE(panel, nullptr);
    QWidget* grip = panel->content()->dragArea();
    const QPoint inGrip(10, 5);
    QTest::mousePress(grip, Qt::LeftButton, {}, inGrip);
    QTest::mouseMove(grip, inGrip + QPoint(-100, 60));
    QTest::mouseRelease(grip, Qt::LeftButton, {}, inGrip + QPoint(-100, 60));
    EXPECT_EQ(panel->pos(), QPoint(100, 210));
    EXPECT_DOUBLE_EQ(store.settings().value(QStringLiteral("Orvantis.hudOriginX")).toDouble(), 100);
    EXPECT_DOUBLE_EQ(store.settings().value(QStringLiteral("Orvantis.hudOriginY")).toDouble(), 210);

    // Two pixels of travel on the close button still close the HUD; the panel stays put.
    QToolButton* close = panel->content()->closeButton();
    const QPoint inClose(8, 8);
    QTest::mousePress(close, Qt::LeftButton, {}, inClose);
    QTest::mouseMove(close, inClose + QPoint(2, 0));
    QTest::mouseRelease(close, Qt::LeftButton, {}, inClose + QPoint(2, 0));
    // Closing goes through the store's visibility setting, so the panel itself still exists and
    // its position can be checked.
    EXPECT_FALSE(store.isHudVisible());
    EXPECT_EQ(panel->pos(), QPoint(100, 210));
    store.onHudSettingsChanged = nullptr;
}

TEST_F(ControllerFixture, ClickThroughResetsAPressAndIsKeptAcrossAHide)
{
    store.onHudSettingsChanged = [this] { sync(); };
    store.setIsHudVisible(true);
    FloatingHUDPanel* panel = controller.panel();
    ASSERT_NE(panel, nullptr);
    const QPoint before = panel->pos();
    // Pressed and never released: once the window lets input through, the release would not reach
    // it, so the drag has to be dropped at the switch.
    QTest::mousePress(panel->content()->dragArea(), Qt::LeftButton, {}, QPoint(10, 5));
    store.setHudClickThrough(true);
    EXPECT_TRUE(panel->isClickThrough());
    EXPECT_TRUE(panel->windowFlags() & Qt::WindowTransparentForInput);
    EXPECT_FALSE(panel->dragTracker().isTracking());
    // Qt hides a widget when its window flags change, so the panel has to be shown again and in
    // the same place.
    EXPECT_EQ(panel->pos(), before);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(panel->content()->header()->isVisible());

    store.setIsHudVisible(false);
    EXPECT_FALSE(store.hudClickThrough()) << "hiding turns click-through off";
    store.setIsHudVisible(true);
    // The panel must follow the store here, or it would come back without a header and deaf to the
    // mouse.
    EXPECT_FALSE(panel->isClickThrough());
    EXPECT_TRUE(panel->content()->header()->isVisible());
    EXPECT_EQ(panel->pos(), before);
    store.onHudSettingsChanged = nullptr;
}

}
}
