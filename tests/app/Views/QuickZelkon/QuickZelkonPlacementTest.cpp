// The palette opens on the screen under the pointer. Two screens side by side need the offscreen
// platform's screen layout: two Xvfb screens would both start at (0, 0) for Qt.

#include "app/Views/QuickZelkon/QuickZelkonPanelController.hpp"
#include "tests/app/State/StoreTestSupport.hpp"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace orvantis;
using namespace orvantis::test;

namespace {

// Before the application exists: a 1920 x 1080 screen and a 1280 x 1024 one to its right.
const bool twoScreens = [] {
    const std::filesystem::path file = std::filesystem::temp_directory_path()
        / ("orvantis-two-screens-" + std::to_string(::getpid()) + ".json");
    std::ofstream(file) << R"({"screens": [
        {"name": "left", "x": 0, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "dpr": 1},
        {"name": "right", "x": 1920, "y": 0, "width": 1280, "height": 1024, "logicalDpi": 96, "dpr": 1}]})";
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QByteArray::fromStdString(file.string()));
    return true;
}();

}

TEST(QuickZelkonPlacementTest, OpensCentredOnTheScreenUnderThePointerTopAboveTheMiddle)
{
    ASSERT_TRUE(twoScreens);
    StoreFixture fixture;
    const auto store = fixture.makeStore();
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    auto& palette = QuickZelkonPanelController::shared();

    struct Case {
        QPoint pointer;
        QPoint origin;
    };
    const Case cases[] = {
        { { 2500, 700 }, { 1920 + 640 - 300, 512 - 295 } },
        { { 100, 100 }, { 960 - 300, 540 - 295 } },
    };
    for (const Case& c : cases) {
        QCursor::setPos(c.pointer);
        ASSERT_EQ(QCursor::pos(), c.pointer);
        palette.show(*store, [] { }, [] { });
        EXPECT_EQ(palette.panel()->geometry(), QRect(c.origin, QSize(600, 390))) << c.pointer.x();
        palette.hide();
    }
    EXPECT_EQ(QuickZelkonPanelController::placement(QRect(100, 50, 800, 600)), QPoint(200, 55));
    delete palette.panel();
}
