/*
 * Checks the sparkline canvas at two levels: its static value-to-height mapping as plain numbers,
 * and whole canvases rendered to an image whose pixels are probed. The mapping cases yield the
 * same y positions that the pixel tests look for, so a change to the 2-point insets shows up in
 * both. A canvas is resized before it is rendered, because the expected coordinates follow from
 * its size.
 */
#include "app/Views/Components/SparklineCanvas.hpp"

#include "tests/app/support/WidgetTestSupport.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace orvantis {
namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();
const QColor green(0, 200, 0);

class SparklineCanvasTest : public ::testing::Test {
protected:
    // Qt wants an application object before a QWidget is constructed; the canvases are built in
    // the test bodies, after this has run.
    void SetUp() override { test::widgetApp(); }
};

TEST_F(SparklineCanvasTest, VerticalMappingKeepsTwoPointsOffEachEdge)
{
    struct Case {
        double value;
        double maxValue;
        double y;
    };
    // Height 44: y = 44 − 40·c − 2.
    const Case cases[] = {{0, 10, 42},   {10, 10, 2},  {5, 10, 22},   {25, 10, 2},   {-3, 10, 42},
                          {nan, 10, 42}, {0.001, 0, 2}, {0.001, -5, 2}, {0.001, nan, 2}, {0.0005, 0, 22}};
    // 5 of 10 gives c = 0.5 and y = 44 − 20 − 2 = 22. 25 and −3 clamp to c = 1 and c = 0, and a
    // NaN value lands on the bottom line like 0. A maximum of 0, −5 or NaN is replaced by 0.001,
    // which is why 0.0005 sits at half height.
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(SparklineCanvas::yFor(c.value, c.maxValue, 44), c.y) << c.value << " / " << c.maxValue;
    EXPECT_DOUBLE_EQ(SparklineCanvas::storedMaxValue(nan), 0.001);
    EXPECT_DOUBLE_EQ(SparklineCanvas::storedMaxValue(-1), 0.001);
    EXPECT_DOUBLE_EQ(SparklineCanvas::storedMaxValue(7), 7);
}

TEST_F(SparklineCanvasTest, TinyCanvasesDrawNothingNotEvenTheGuides)
{
    // One side of 4 is enough to suppress painting, so the narrow and the flat canvas are tried
    // separately.
    for (const QSize size : {QSize(4, 40), QSize(100, 4)}) {
        SparklineCanvas canvas({1, 5, 3}, 5, green, true, true, 1.6);
        canvas.resize(size);
        EXPECT_FALSE(test::anyPaintedPixel(test::renderAlone(canvas), QRect(QPoint(), size))) << size.width();
    }
    // An empty series at a usable size still paints its guides.
    SparklineCanvas canvas({}, 5, green, true, true, 1.6);
    canvas.resize(100, 40);
    const QImage guides = test::renderAlone(canvas);
    EXPECT_TRUE(test::anyPaintedPixel(guides, QRect(0, 19, 100, 3))); // y = 0.5·H
    EXPECT_FALSE(test::anyPaintedPixel(guides, QRect(0, 0, 100, 8)));
}

TEST_F(SparklineCanvasTest, LineRunsEdgeToEdgeWithTheLiveDotOnTheNewestValue)
{
    SparklineCanvas canvas({0, 10}, 10, green, false, true, 1.6);
    canvas.resize(100, 44);
    const QImage image = test::renderAlone(canvas);
    test::saveImage(test::renderOnBackdrop(canvas, true), QStringLiteral("SparklineCanvas"));
    EXPECT_NEAR(test::meanOpaqueRow(image, 1, 230), 42, 1.5);  // oldest on the left edge, at the bottom line
    // The line goes from (0, 42) to (100, 2), so halfway across it passes y = 22.
    EXPECT_NEAR(test::meanOpaqueRow(image, 50, 230), 22, 1.5);
    // Live dot at (100, 2): solid core, 0.28 halo out to 5 pt.
    EXPECT_TRUE(test::near(image.pixelColor(98, 2), green, 2));
    EXPECT_NEAR(image.pixelColor(96, 6).alphaF(), 0.28, 0.05);
}

TEST_F(SparklineCanvasTest, OneValueIsASingleDotThreePointsFromTheRightEdge)
{
    SparklineCanvas canvas({5}, 10, green, false, true, 1.6);
    canvas.resize(100, 44);
    const QImage image = test::renderAlone(canvas);
    // 5 of 10 maps to y = 22, and x is 100 − 3 = 97.
    EXPECT_TRUE(test::near(image.pixelColor(97, 22), green, 2));
    EXPECT_EQ(image.pixelColor(92, 22).alpha(), 0); // no 10 pt live-dot halo
    EXPECT_FALSE(test::anyPaintedPixel(image, QRect(0, 0, 90, 44)));
}

}
}
