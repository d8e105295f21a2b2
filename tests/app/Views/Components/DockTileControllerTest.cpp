/*
 * Checks the meter drawn as the application icon and the controller that decides when to draw it.
 * The meter tests render images and read single pixels at places worked out by Layout. The
 * controller tests mostly use a recording sink, which keeps the frames handed out, so that
 * filtering, animation steps and detaching can be counted. The last two tests use the default
 * controller and read the application's real window icon, which is shared by the whole process and
 * therefore cleared first.
 */
#include "app/Views/Components/DockTileController.hpp"
#include "tests/app/State/StoreTestSupport.hpp"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPainter>
#include <QWidget>

namespace orvantis
{
namespace
{

using test::RecordingDockSink;

// The controller owns a copy of the sink, while the tests read through the one kept here. That
// works because the frames and the restore count are reached through pointers which the copies
// share. The sink must be declared first, since the controller's initializer copies it.
struct Controller {
    RecordingDockSink sink;
    DockTileController controller { std::make_unique<RecordingDockSink>(sink) };
    std::vector<RecordingDockSink::Frame>& frames() { return *sink.frames; }
};

// Layout measures upwards from the bottom edge, but image rows count down from the top. In an
// image 128 high, a yUp of 0 is row 127.
QColor pixel(const QImage& image, double x, double yUp)
{
    return image.pixelColor(int(x), image.height() - 1 - int(yUp));
}

// Geometry of a 128 × 128 meter: tile from 10.24, panel inset 10 %.
struct Layout {
    // The fields are initialized in this order and build on the ones above them, so they must not
    // be rearranged. The tile is 107.52 wide, the panel starts at 20.992 and is 86.016 wide, and a
    // bar is about 51.6 high.
    double tile = 128 - 2 * 10.24;
    double panelX = 10.24 + tile * 0.1;
    double panelW = tile * 0.8;
    double barBottom = panelX + panelW * 0.22 + panelW * 0.04;
    double barHeight = panelX + panelW - panelW * 0.14 - barBottom;
    double barWidth = panelW * 0.25;
    // Centres two bars and the space between them in the panel: together they take 54.19, so the
    // CPU bar starts 27.1 left of the middle at 64, near 36.9.
    double cpuLeft = panelX + panelW / 2 - (2 * barWidth + panelW * 0.13) / 2;
};

TEST(DockTileMeter, StatusDotShowsThePauseState)
{
    test::widgetApp();
    const Layout layout;
    // At this size the dot is 107.52 × 0.075 = 8.06 across, so the minimum of 4 does not apply.
    // Its centre comes out near (96.1, 97.0), measured from the bottom left.
    const double dot = std::max(layout.tile * 0.075, 4.0);
    const double dotX = layout.panelX + layout.panelW - dot - layout.panelW * 0.08 + dot / 2;
    const double dotY = layout.panelX + layout.panelW - dot - layout.panelW * 0.07 + dot / 2;
    DockTileMeterView meter;
    meter.isPaused = true;
    const QColor amber = pixel(meter.render({ 128, 128 }), dotX, dotY);
    EXPECT_NEAR(amber.redF(), 0.96, 0.02);
    EXPECT_NEAR(amber.greenF(), 0.68, 0.02);
    meter.isPaused = false;
    const QColor green = pixel(meter.render({ 128, 128 }), dotX, dotY);
    EXPECT_NEAR(green.redF(), 0.18, 0.02);
    EXPECT_NEAR(green.greenF(), 0.88, 0.02);
}

TEST(DockTileMeter, BarsFillFromTheBottom)
{
    test::widgetApp();
    const Layout layout;
    DockTileMeterView meter;
    meter.cpuRatio = 0.5;
    const QImage image = meter.render({ 128, 128 });
    // Samples the middle of the CPU bar at 12 % and at 85 % of its height, well to either side of
    // a fill that ends halfway.
    const double x = layout.cpuLeft + layout.barWidth / 2;
    const QColor low = pixel(image, x, layout.barBottom + layout.barHeight * 0.12);
    const QColor high = pixel(image, x, layout.barBottom + layout.barHeight * 0.85);
    // The fill is saturated blue; the empty track above it is a faint grey over the dark panel.
    EXPECT_GT(low.blueF() - low.redF(), 0.4) << "filled near the bottom";
    EXPECT_LT(high.blueF() - high.redF(), 0.4) << "empty near the top";
}

TEST(DockTileMeter, ColoursChangeAtTheThresholds)
{
    struct Case {
        double ratio;
        QColor bottom;
    };
    // A threshold belongs to the range above it: 0.549 still has the first colour and 0.55 has the
    // next. Memory is checked in the same way around 0.85.
    const std::vector<Case> cpu { { 0.0, QColor::fromRgbF(0.1f, 0.52f, 0.98f) },
        { 0.549, QColor::fromRgbF(0.1f, 0.52f, 0.98f) }, { 0.55, QColor::fromRgbF(0.16f, 0.64f, 1.0f) },
        { 0.85, QColor::fromRgbF(0.96f, 0.42f, 0.22f) }, { 1.0, QColor::fromRgbF(0.96f, 0.42f, 0.22f) } };
    for (const Case& c : cpu) {
        EXPECT_EQ(DockTileMeterView::cpuBarColors(c.ratio).first, c.bottom) << c.ratio;
    }
    EXPECT_EQ(DockTileMeterView::memoryBarColors(0.84).first, QColor::fromRgbF(0.48f, 0.3f, 0.96f));
    EXPECT_EQ(DockTileMeterView::memoryBarColors(0.85).first, QColor::fromRgbF(0.86f, 0.28f, 0.56f));
}

TEST(DockTileMeter, TinySurfacesDrawNothing)
{
    test::widgetApp();
    DockTileMeterView meter;
    // A full bar, so that anything drawn on the small surface would leave a visible pixel.
    meter.cpuRatio = 1;
    const QImage image = meter.render({ 8, 40 });
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            ASSERT_EQ(qAlpha(image.pixel(x, y)), 0);
        }
    }
}

// The icon is drawn from kept pictures of what never moves; it must look as a fresh drawing does,
// at any size the desktop asks for and whatever size came before.
TEST(DockTileMeter, TheKeptPicturesDrawWhatAFreshDrawingDoes)
{
    test::widgetApp();
    struct Case {
        QSize size;
        double cpu;
        double ram;
        bool paused;
    };
    // The order of sizes counts: 128 × 128 comes back after 48 × 48 and 128 × 96, so a picture
    // kept for another size would show up as a difference. The ratios also reach both sides of the
    // colour thresholds, a full bar and a nearly empty one.
    const std::vector<Case> cases { { { 128, 128 }, 0.0, 0.3, false }, { { 128, 128 }, 0.57, 0.9, true },
        { { 48, 48 }, 1.0, 0.02, false }, { { 128, 96 }, 0.86, 0.5, false }, { { 128, 128 }, 0.2, 0.2, false } };
    for (const Case& c : cases) {
        DockTileMeterView meter;
        meter.cpuRatio = c.cpu;
        meter.ramRatio = c.ram;
        meter.isPaused = c.paused;
        QImage fresh(c.size, QImage::Format_ARGB32_Premultiplied);
        fresh.fill(Qt::transparent);
        {
            // The painter must be gone before the pixels of the image are read, hence the inner
            // block.
            QPainter painter(&fresh);
            meter.draw(painter, QSizeF(c.size));
        }
        const QImage kept = meter.render(c.size);
        ASSERT_EQ(kept.size(), c.size);
        int worst = 0;
        for (int y = 0; y < c.size.height(); ++y) {
            for (int x = 0; x < c.size.width(); ++x) {
                const QRgb a = fresh.pixel(x, y);
                const QRgb b = kept.pixel(x, y);
                // Keeps the largest difference found in any channel of any pixel. A few steps out
                // of 255 are allowed, since layering pictures may round differently from drawing
                // straight onto the surface.
                worst = std::max({ worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                    std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b)) });
            }
        }
        EXPECT_LE(worst, 3) << c.size.width() << "x" << c.size.height() << " cpu " << c.cpu;
    }
}

TEST(DockTileControllerTest, FirstUpdateDrawsAtOnceThenAnimatesInFiveSteps)
{
    test::widgetApp();
    Controller c;
    c.controller.update(40, 20, false);
    ASSERT_EQ(c.frames().size(), 1u);
    EXPECT_DOUBLE_EQ(c.frames()[0].cpuRatio, 0.4);

    // Moves by 0.7 points, just under the filter.
    c.controller.update(40.7, 20, false);
    EXPECT_EQ(c.frames().size(), 1u) << "below 0.8 points: nothing drawn";

    QElapsedTimer timer;
    timer.start();
    c.controller.update(100, 20, false);
    EXPECT_EQ(c.frames().size(), 2u) << "the first step is immediate";
    // The filtered update drew nothing, so the animation starts from the 40 % shown. Every step of
    // this one moves the CPU fill by whole pixels, so each is drawn.
    EXPECT_NEAR(c.frames()[1].cpuRatio, 0.4 + (1.0 - 0.4) * (1 - std::pow(0.8, 2.2)), 1e-9);
    ASSERT_TRUE(test::waitUntil([&] { return !c.controller.isAnimating(); }));
    // The first of the five steps is drawn inside update, which leaves four waits of 45 ms, or 180
    // ms, less 10 ms for timer tolerance.
    EXPECT_GE(timer.elapsed(), 4 * 45 - 10);
    // One frame from the first update, none from the filtered one and five from the animation.
    ASSERT_EQ(c.frames().size(), 6u);
    EXPECT_DOUBLE_EQ(c.frames().back().cpuRatio, 1.0);
    // Starts at the second step, as the first was compared with its exact value of about 0.633
    // above.
    for (std::size_t i = 2; i < c.frames().size(); ++i) {
        EXPECT_GT(c.frames()[i].cpuRatio, c.frames()[i - 1].cpuRatio);
    }

    c.controller.update(100, 20, true);
    EXPECT_EQ(c.frames().size(), 7u) << "a pause change alone always redraws";
    EXPECT_TRUE(c.frames().back().isPaused);
}

TEST(DockTileControllerTest, DisablingRestoresTheIconAndReEnablingShowsTheLatestValues)
{
    test::widgetApp();
    Controller c;
    c.controller.update(10, 10, false);
    // Starts an animation that is still running when the controller is disabled.
    c.controller.update(80, 10, false);
    c.controller.setEnabled(false);
    EXPECT_FALSE(c.controller.isAnimating());
    EXPECT_EQ(*c.sink.restores, 1);
    const std::size_t drawn = c.frames().size();
    // While disabled, values are still taken in but not drawn. NaN becomes 0 and 250 is held to
    // 100, and those are the values shown on enabling.
    c.controller.update(std::nan(""), 250, false);
    EXPECT_EQ(c.frames().size(), drawn);
    EXPECT_EQ(c.controller.displayedCPU(), 0);
    EXPECT_EQ(c.controller.displayedRAM(), 100);
    c.controller.setEnabled(true);
    EXPECT_EQ(c.frames().back().cpuRatio, 0);
    EXPECT_EQ(c.frames().back().ramRatio, 1);
}

TEST(DockTileControllerTest, AnUnchangedFigureIsNotDrawnAgain)
{
    test::widgetApp();
    Controller c;
    c.controller.update(11, 50, false);
    ASSERT_EQ(c.frames().size(), 1u);
    // Past the 0.8-point filter, yet every step rounds to the same fill heights and colours.
    struct Case {
        double cpu;
        double ram;
    };
    // Each step moves one figure by 0.9 points, enough to pass the filter. On a bar 51.6 high, 11
    // % is 5.68 and 11.9 % is 6.14, which both round to 6.
    for (const Case step : { Case { 11.9, 50 }, Case { 11.2, 50.9 }, Case { 11.2, 50.0 } }) {
        c.controller.update(step.cpu, step.ram, false);
        ASSERT_TRUE(test::waitUntil([&] { return !c.controller.isAnimating(); }));
        EXPECT_EQ(c.frames().size(), 1u) << step.cpu << " " << step.ram;
    }
    // The displayed value follows the target even when no frame was drawn. The CPU's move from
    // 11.9 to 11.2 is under the filter by itself, but it came in with the memory's 0.9.
    EXPECT_DOUBLE_EQ(c.controller.displayedCPU(), 11.2);

    // Below the minimum fill only the colour could tell values apart.
    c.controller.update(1, 50, false);
    ASSERT_TRUE(test::waitUntil([&] { return !c.controller.isAnimating(); }));
    const std::size_t atMinimum = c.frames().size();
    c.controller.update(3, 50, false);
    ASSERT_TRUE(test::waitUntil([&] { return !c.controller.isAnimating(); }));
    EXPECT_EQ(c.frames().size(), atMinimum);

    c.controller.update(3, 100, false);
    ASSERT_TRUE(test::waitUntil([&] { return !c.controller.isAnimating(); }));
    EXPECT_EQ(c.frames().size(), atMinimum + 5) << "each step moves the memory fill";
    EXPECT_DOUBLE_EQ(c.frames().back().ramRatio, 1.0) << "the last step shows the target";

    // Detached and attached again: the figure goes out anew.
    const std::size_t before = c.frames().size();
    // Detaching puts the normal icon back, so on attaching the meter must be drawn even though its
    // figure equals the last one drawn.
    c.controller.setEnabled(false);
    c.controller.setEnabled(true);
    EXPECT_EQ(c.frames().size(), before + 1);
}

TEST(DockTileControllerTest, TheApplicationIconIsTheMeterUntilDetached)
{
    test::widgetApp();
    // Clears whatever icon an earlier test left on the application.
    QGuiApplication::setWindowIcon(QIcon());
    // A window has to be shown before the update, or the icon would be held back.
    QWidget window;
    window.show();
    DockTileController controller;
    controller.update(50, 50, false);
    const QList<QSize> sizes = QGuiApplication::windowIcon().availableSizes();
    ASSERT_FALSE(sizes.isEmpty());
    EXPECT_EQ(sizes.front(), QSize(128, 128));
    controller.setEnabled(false);
    EXPECT_TRUE(QGuiApplication::windowIcon().isNull());
}

// No window carries the icon while none is shown (only the tray icon, say): the meter waits and the
// window that shows next takes the latest one.
TEST(DockTileControllerTest, WithoutAWindowTheIconWaitsForOne)
{
    test::widgetApp();
    QGuiApplication::setWindowIcon(QIcon());
    DockTileController controller;
    controller.update(50, 50, false);
    controller.update(100, 50, false);
    ASSERT_TRUE(test::waitUntil([&] { return !controller.isAnimating(); }));
    EXPECT_TRUE(QGuiApplication::windowIcon().isNull()) << "nothing handed out with no window shown";

    QWidget window;
    window.show();
    ASSERT_FALSE(QGuiApplication::windowIcon().isNull()) << "the window shows with the meter";
    // Both images are converted to one format before they are compared, because QImage also treats
    // a different pixel format as a difference.
    const QImage shown = QGuiApplication::windowIcon().pixmap(QSize(128, 128)).toImage();
    DockTileMeterView latest;
    latest.cpuRatio = 1.0;
    latest.ramRatio = 0.5;
    EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32),
        latest.render(QSize(128, 128)).convertToFormat(QImage::Format_ARGB32));

    window.hide();
    // The key changes when the icon is replaced, so an equal key after the update means that
    // nothing was handed out.
    const qint64 key = QGuiApplication::windowIcon().cacheKey();
    controller.update(20, 50, false);
    ASSERT_TRUE(test::waitUntil([&] { return !controller.isAnimating(); }));
    EXPECT_EQ(QGuiApplication::windowIcon().cacheKey(), key) << "hidden again: the icon waits";
    controller.setEnabled(false);
    EXPECT_TRUE(QGuiApplication::windowIcon().isNull());
    // Showing a window is what releases a waiting meter, so this would bring the icon back if
    // disabling had left one behind.
    window.show();
    EXPECT_TRUE(QGuiApplication::windowIcon().isNull()) << "detached: no meter is left waiting";
}

}
}
