// The rounded panels (tray popup, palette) on a desktop without a compositing manager: the corners
// outside their rounded outline must show whatever was on the screen there, not black.

#include "app/App/MenuBarExtra.hpp"
#include "app/Views/PanelSurface.hpp"
#include "app/Views/QuickZelkon/QuickZelkonPanelController.hpp"
#include "tests/app/State/StoreTestSupport.hpp"
#include "tests/integration/X11TestSupport.hpp"

#include <QAction>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace orvantis
{
namespace
{

using test::waitUntil;

// The screen over an area as the X server shows it, whichever windows lie there.
QImage screenAt(const QRect& area)
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Pixels of a panel's box that lie more than a pixel outside its rounded outline, at all four corners.
std::vector<QPoint> outsideCorners(QSize size, double radius)
{
    std::vector<QPoint> points;
    const int reach = static_cast<int>(std::ceil(radius));
    for (int y = 0; y < reach; ++y) {
        for (int x = 0; x < reach; ++x) {
            if (std::hypot(radius - (x + 0.5), radius - (y + 0.5)) > radius + 1) {
                points.emplace_back(x, y);
                points.emplace_back(size.width() - 1 - x, y);
                points.emplace_back(x, size.height() - 1 - y);
                points.emplace_back(size.width() - 1 - x, size.height() - 1 - y);
            }
        }
    }
    return points;
}

// A window of the test's own under the panel, striped in bright colours, so that a black corner cannot
// pass for the screen behind (Xvfb's root shows black in places).
class Backdrop final : public QWidget
{
public:
    explicit Backdrop(const QRect& area)
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint)
    {
        setGeometry(area);
        show();
        lower();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        for (int x = -height(); x < width(); x += 6) {
            painter.setPen(QPen(QColor::fromHsv((x * 7 + 720) % 360, 200, 250), 3));
            painter.drawLine(x, 0, x + height(), height());
        }
    }
};

void settle(int milliseconds)
{
    waitUntil([] { return false; }, std::chrono::milliseconds(milliseconds));
}

// A selection owner of the test's own stands in for a compositing manager while it lives.
class CompositorStandIn
{
public:
    CompositorStandIn()
        : connection_(xcb_connect(nullptr, &screen_))
    {
        const xcb_screen_t* root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, root->root, 0, 0, 1, 1, 0,
            XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const std::string name = "_NET_WM_CM_S" + std::to_string(screen_);
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(connection_,
            xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr);
        xcb_set_selection_owner(connection_, window_, atom->atom, XCB_CURRENT_TIME);
        std::free(atom);
        waitForServer();
    }
    ~CompositorStandIn() { xcb_disconnect(connection_); }
    CompositorStandIn(const CompositorStandIn&) = delete;
    CompositorStandIn& operator=(const CompositorStandIn&) = delete;

private:
    // A round trip: the server has handled every request sent before it.
    void waitForServer()
    {
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

    int screen_ = 0;
    xcb_connection_t* connection_;
    xcb_window_t window_ = 0;
};

class PanelShapeOnX : public ::testing::Test
{
protected:
    void SetUp() override
    {
        client = test::openFixtureDesktop();
        ASSERT_TRUE(client);
        store = fixture.makeStore();
        ASSERT_FALSE(hasCompositingManager()) << "the fixture's desktop runs no compositing manager";
    }

    // Opens the panel twice at the same place: the screen there is captured while it is closed, then
    // again with the panel on it.
    void expectCornersShowTheScreen(
        const std::function<QWidget*()>& open, const std::function<void()>& close, double radius)
    {
        QWidget* panel = open();
        ASSERT_TRUE(panel);
        ASSERT_TRUE(waitUntil([&] { return panel->isVisible() && panel->windowHandle()->isExposed(); }));
        settle(300);
        const QRect area(panel->mapToGlobal(QPoint(0, 0)), panel->size());
        close();
        ASSERT_TRUE(waitUntil([&] { return !panel->isVisible(); }));
        const Backdrop backdrop(area.adjusted(-20, -20, 20, 20));
        ASSERT_TRUE(waitUntil([&] { return backdrop.windowHandle()->isExposed(); }));
        settle(300);
        const QImage before = screenAt(area);
        ASSERT_NE(before.pixel(0, 0), qRgb(0, 0, 0)) << "the backdrop lies behind";

        panel = open();
        ASSERT_TRUE(waitUntil([&] { return panel->isVisible() && panel->windowHandle()->isExposed(); }));
        settle(500);
        ASSERT_EQ(QRect(panel->mapToGlobal(QPoint(0, 0)), panel->size()), area) << "opened at the same place";
        EXPECT_FALSE(panel->mask().isEmpty()) << "cut to its outline";
        const QImage after = screenAt(area);
        close();

        const QPoint middle(area.width() / 2, area.height() / 2);
        EXPECT_NE(before.pixel(middle), after.pixel(middle)) << "the capture shows the panel";
        int changed = 0;
        QPoint first;
        for (const QPoint& point : outsideCorners(area.size(), radius)) {
            if (before.pixel(point) != after.pixel(point)) {
                first = changed++ == 0 ? point : first;
            }
        }
        EXPECT_EQ(changed, 0) << "corner pixels changed, the first at " << first.x() << "," << first.y()
                              << ": " << std::hex << after.pixel(first) << " was " << before.pixel(first);
    }

    test::StoreFixture fixture;
    std::unique_ptr<test::XClient> client;
    std::unique_ptr<TelemetryStore> store;
};

TEST_F(PanelShapeOnX, TrayPopupCornersShowTheScreenBehind)
{
    QAction quit;
    MenuBarExtra extra(*store, &quit);
    settle(500); // the tray host embeds the icon, which places the popup
    expectCornersShowTheScreen(
        [&] {
            extra.togglePopup();
            return extra.popup();
        },
        [&] { extra.popup()->hide(); }, 16);
}

TEST_F(PanelShapeOnX, PaletteCornersShowTheScreenBehindAndAMaskOnlyWithoutACompositor)
{
    auto& palette = QuickZelkonPanelController::shared();
    const auto open = [&] {
        palette.show(
            *store, [] {}, [] {});
        return palette.panel();
    };
    expectCornersShowTheScreen(
        open, [&] { palette.hide(); }, 18);

    {
        const CompositorStandIn compositor;
        ASSERT_TRUE(hasCompositingManager());
        open();
        ASSERT_TRUE(waitUntil([&] { return palette.isVisible(); }));
        EXPECT_TRUE(palette.panel()->mask().isEmpty()) << "a compositor draws the clear corners itself";
        palette.hide();
    }
    ASSERT_TRUE(waitUntil([] { return !hasCompositingManager(); }));
    open();
    ASSERT_TRUE(waitUntil([&] { return palette.isVisible(); }));
    EXPECT_FALSE(palette.panel()->mask().isEmpty()) << "the compositor went: the mask is back";
    palette.hide();
}

}
}
