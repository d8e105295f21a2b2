/*
 * Checks the arithmetic that turns chart values into points, pointer positions into sample indices
 * and dash lengths into pen units. The tables concentrate on the edges: values outside the scale,
 * NaN, too few samples and plots too small to draw.
 */
#include "app/Views/Components/ChartGeometry.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace orvantis {
namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();

TEST(ChartGeometryTest, ValuesMapInsideTheInsetsAndClampToThem)
{
    const ChartGeometry::PlotMapping mapping{200, 112}; // plot height 100, baseline 106
    struct Case {
        double value;
        double scale;
        double y;
    };
    // The height is the baseline minus the clamped share of the plot: 25 of 100 gives 106 - 25 =
    // 81. 250 stops at the top inset, 6, while -5 and NaN land on the baseline.
    const Case cases[] = {
        {0, 100, 106},   {100, 100, 6},  {50, 100, 56}, {250, 100, 6}, {-5, 100, 106},
        {nan, 100, 106}, {0.001, 0.001, 6}, {25, 100, 81},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(mapping.y(c.value, c.scale), c.y) << c.value << " of " << c.scale;
    EXPECT_DOUBLE_EQ(mapping.baseline(), 106);
    EXPECT_DOUBLE_EQ(mapping.x(0, 5), 0);
    EXPECT_DOUBLE_EQ(mapping.x(4, 5), 200);
    EXPECT_DOUBLE_EQ(mapping.x(2, 5), 100);
}

TEST(ChartGeometryTest, TinyPlotsAreNotDrawableAndKeepAPlotHeightOfOne)
{
    // The extra parentheses keep the comma inside the braces from splitting the macro argument. A
    // side of exactly 8 is still too small.
    EXPECT_FALSE((ChartGeometry::PlotMapping{8, 100}.drawable()));
    EXPECT_FALSE((ChartGeometry::PlotMapping{100, 8}.drawable()));
    EXPECT_TRUE((ChartGeometry::PlotMapping{8.5, 8.5}.drawable()));
    EXPECT_DOUBLE_EQ((ChartGeometry::PlotMapping{100, 10}.plotHeight()), 1);
}

TEST(ChartGeometryTest, HoverIndexRoundsHalvesAwayFromZeroAndClamps)
{
    struct Case {
        double x;
        double width;
        std::size_t count;
        std::optional<int> index;
    };
    // Five samples over 400 lie 100 apart, so 150 is 1.5 steps and rounds to 2, while 149 gives 1.
    // Fewer than two samples or a width of 1 give no index, and NaN gives 0.
    const Case cases[] = {
        {0, 400, 5, 0},    {400, 400, 5, 4},  {150, 400, 5, 2},       {149, 400, 5, 1},
        {49.6, 400, 5, 0}, {50, 400, 5, 1},   {-30, 400, 5, 0},       {900, 400, 5, 4},
        {10, 400, 1, {}},  {10, 400, 0, {}},  {0.5, 1, 5, {}},        {nan, 400, 5, 0},
        {200, 400, 2, 1},  {199, 400, 2, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChartGeometry::hoverIndex(c.x, c.width, c.count), c.index)
            << c.x << " of " << c.width << " with " << c.count;
}

TEST(ChartGeometryTest, DashLengthsAreConvertedToPenWidths)
{
    const QPen pen = ChartGeometry::dashedPen(Qt::black, 0.6);
    ASSERT_EQ(pen.dashPattern().size(), 2);
    // Qt counts dashes in pen widths, so a 3 point dash with a 0.6 pen is stored as 5. Multiplying
    // back gives the drawn length.
    EXPECT_DOUBLE_EQ(pen.dashPattern()[0] * pen.widthF(), 3);
    EXPECT_DOUBLE_EQ(pen.dashPattern()[1] * pen.widthF(), 3);
}

}
}
