/*
 * Draws a per-core load chart off screen and reads bar heights, colours and tier letters back from
 * its pixels. Each test sets cores and tiers on a view of known size, renders it and samples
 * columns computed from the plot rectangle. The fixture's width leaves 42 points for the scale
 * labels and 400 for the bars, which keeps slot positions easy to derive. Idle, overloaded,
 * negative and NaN loads cover the limits of the bar height.
 */
#include "app/Views/Components/CoreLoadBarChartView.hpp"

#include "app/Design/Theme.hpp"
#include "tests/app/support/WidgetTestSupport.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace orvantis {
namespace {

// Splits each load 75 to 25 between user and system time, so the sum is the load asked for: 70
// becomes 52.5 and 17.5. A NaN load makes both parts NaN.
std::vector<CoreCPUSample> cores(const std::vector<double>& loads)
{
    std::vector<CoreCPUSample> result;
    for (std::size_t i = 0; i < loads.size(); ++i) {
        CoreCPUSample core;
        core.id = static_cast<int>(i);
        core.userPercent = loads[i] * 0.75;
        core.systemPercent = loads[i] * 0.25;
        result.push_back(core);
    }
    return result;
}

// Bars are painted at 0.85 opacity, so expected colours need the same alpha before they are
// compared with a transparent render.
QColor barColour(const QColor& color)
{
    QColor result = color;
    result.setAlphaF(0.85F);
    return result;
}

class CoreLoadBarChartViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The application must exist before the view, since a QWidget cannot be built without one.
        test::widgetApp();
        view = std::make_unique<CoreLoadBarChartView>(160);
        view->resize(42 + 400, 160);
    }
    std::unique_ptr<CoreLoadBarChartView> view;
};

TEST_F(CoreLoadBarChartViewTest, IdleCoresGiveTwoPointBarsInTheBaseColour)
{
    // Ten cores over 400 points give slots of 40, so the first bar is centred at 42 + 20 = 62. The
    // two rows above the bottom edge must be painted and the fourth nearly clear, which fixes the
    // bar at about two points.
    view->setCores(cores(std::vector<double>(10, 0)), {});
    const QRectF plot = view->barPlotRect();
    ASSERT_DOUBLE_EQ(plot.left(), 42);
    const QImage image = test::renderAlone(*view);
    const int bottom = static_cast<int>(plot.bottom());
    int bars = 0;
    for (int i = 0; i < 10; ++i) {
        const int x = static_cast<int>(plot.left() + 40 * i + 20); // slot centres
        EXPECT_TRUE(test::near(image.pixelColor(x, bottom - 1), barColour(Theme::cpuUser()), 3)) << i;
        EXPECT_TRUE(test::near(image.pixelColor(x, bottom - 2), barColour(Theme::cpuUser()), 3)) << i;
        EXPECT_LT(image.pixelColor(x, bottom - 4).alphaF(), 0.2) << i;
        // An opacity of 0.85 is an alpha of about 217, so 200 separates a bar from faint grid
        // lines.
        bars += image.pixelColor(x, bottom - 1).alpha() > 200;
    }
    EXPECT_EQ(bars, 10);
    // Between two bars (slot 40, bar 25.6 wide) only the faint 0 % grid line.
    EXPECT_LT(image.pixelColor(static_cast<int>(plot.left() + 40), bottom - 1).alphaF(), 0.1);
}

TEST_F(CoreLoadBarChartViewTest, HeightAndColourFollowTheLoad)
{
    // One core per case: 70 is orange, 150 is cut to full height, 34.9 keeps the base colour and
    // 50 is amber. Cores 4 and 5 have no tier entry at all.
    view->setCores(cores({70, 150, 34.9, -20, std::numeric_limits<double>::quiet_NaN(), 50}),
                   {{0, CoreTier::performance}, {1, CoreTier::efficiency}, {2, CoreTier::superCore},
                    {3, CoreTier::standard}});
    const QRectF plot = view->barPlotRect();
    const QImage image = test::renderAlone(*view);
    test::saveImage(test::renderOnBackdrop(*view, true), QStringLiteral("CoreLoadBarChartView"));
    const double slot = plot.width() / 6;
    const auto column = [&](int i) { return static_cast<int>(plot.left() + slot * i + slot / 2); };
    const int bottom = static_cast<int>(plot.bottom());
    EXPECT_TRUE(test::near(image.pixelColor(column(0), bottom - 5), barColour(QColor::fromRgbF(0.98F, 0.5F, 0.22F))));
    EXPECT_TRUE(test::near(image.pixelColor(column(1), 6), barColour(Theme::criticalCoral()))); // full height
    EXPECT_TRUE(test::near(image.pixelColor(column(2), bottom - 5), barColour(Theme::cpuUser())));
    EXPECT_TRUE(test::near(image.pixelColor(column(5), bottom - 5), barColour(Theme::warningAmber())));
    for (int i : {3, 4}) { // negative and NaN: the 2 pt bar in the base colour
        EXPECT_TRUE(test::near(image.pixelColor(column(i), bottom - 1), barColour(Theme::cpuUser()))) << i;
        EXPECT_LT(image.pixelColor(column(i), bottom - 4).alphaF(), 0.2) << i;
    }
    // 70 % of the plot height: the bar's top.
    const double top = test::meanOpaqueRow(image, column(0), 200, 0, bottom);
    // The mean row of a solid bar is its middle, so a bar 70 % high centres at 35 % of the plot
    // height above the bottom.
    EXPECT_NEAR(top, bottom - plot.height() * 0.35, 2);
    // Tier letters under cores 0–2 in the tier colours; none under the standard core 3.
    const auto hasColourBelow = [&](int x, const QColor& color) {
        for (int y = bottom + 4; y < image.height(); ++y)
            for (int dx = -6; dx <= 6; ++dx) {
                const QColor pixel = image.pixelColor(x + dx, y);
                if (pixel.alpha() > 150 && test::near(pixel, color, 40))
                    return true;
            }
        return false;
    };
    EXPECT_TRUE(hasColourBelow(column(1), Theme::coreEfficiency()));
    EXPECT_TRUE(hasColourBelow(column(2), Theme::coreSuper()));
    EXPECT_FALSE(hasColourBelow(column(3), Theme::coreSuper()));
}

TEST_F(CoreLoadBarChartViewTest, NoCoresOrATinyPlotShowOnlyLabels)
{
    view->setCores({}, {});
    QImage image = test::renderAlone(*view);
    // The scale labels sit left of x = 34 and must be drawn even with no cores, while the plot
    // from x = 42 stays empty.
    EXPECT_TRUE(test::anyPaintedPixel(image, QRect(0, 0, 34, 160)));
    EXPECT_FALSE(test::anyPaintedPixel(image, QRect(42, 0, 400, 160)));

    // Two cores at 50 % would normally show clear bars, so an empty plot here comes from its width
    // alone.
    view->resize(42 + 8, 160); // plot 8 pt wide
    view->setCores(cores({50, 50}), {});
    image = test::renderAlone(*view);
    const QRectF plot = view->barPlotRect();
    EXPECT_FALSE(test::anyPaintedPixel(image, QRect(42, 0, 8, static_cast<int>(plot.height()))));
    EXPECT_TRUE(test::anyPaintedPixel(image, QRect(0, 0, 34, 160)));
}

}
}
