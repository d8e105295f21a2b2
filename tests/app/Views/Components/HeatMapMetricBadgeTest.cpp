/*
 * Renders badges of a known size and checks opacity and text colour pixel by pixel against the
 * ratio. A table of ratios drives the fill test, with a helper that finds where the bar ends; the
 * text test counts dark pixels on either side of the 0.65 threshold.
 */
#include "app/Views/Components/HeatMapMetricBadge.hpp"

#include "tests/app/support/WidgetTestSupport.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace orvantis {
namespace {

const QColor blue(0, 0, 255);

class HeatMapMetricBadgeTest : public ::testing::Test {
protected:
    void SetUp() override { test::widgetApp(); }
};

// The bar's right end on row 3 (above the text): the last column clearly more opaque than the background.
int barEnd(const QImage& image, double backgroundOpacity)
{
    // Stays 0 when no column passes and is otherwise one past the last match, so it equals the
    // bar's width in pixels.
    int end = 0;
    for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, 3).alphaF() > backgroundOpacity + 0.05)
            end = x + 1;
    return end;
}

TEST_F(HeatMapMetricBadgeTest, FillBarGrowsFromTheLeadingEdgeWithTheClampedRatio)
{
    struct Case {
        double ratio;
        int width;
        double background;
        double bar;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Both opacities rise linearly with the clamped ratio: background 0.06 + 0.34 × ratio, bar
    // 0.16 + 0.24 × ratio. For 0.25 that gives 0.145 and 0.22, with a bar of 0.25 × 200 = 50; NaN
    // counts as 0.
    const Case cases[] = {{0, 0, 0.06, 0.16},        {0.25, 50, 0.145, 0.22}, {0.65, 130, 0.281, 0.316},
                          {1, 200, 0.40, 0.40},      {1.7, 200, 0.40, 0.40},  {nan, 0, 0.06, 0.16},
                          {-0.2, 0, 0.06, 0.16}};
    for (const Case& c : cases) {
        HeatMapMetricBadge badge(QStringLiteral("12.5%"), c.ratio, blue);
        badge.resize(200, 24);
        const QImage image = test::renderAlone(badge);
        EXPECT_NEAR(barEnd(image, c.background), c.width, 2) << c.ratio;
        if (c.width < 200) {
            EXPECT_NEAR(image.pixelColor((c.width + 200) / 2, 3).alphaF(), c.background, 0.01) << c.ratio;
        }
        if (c.width > 0) {
            // The bar is painted over the background, so their opacities combine: at 0.25, 0.145 +
            // 0.22 × 0.855 ≈ 0.333.
            EXPECT_NEAR(image.pixelColor(c.width / 2, 3).alphaF(), c.background + c.bar * (1 - c.background), 0.01)
                << c.ratio;
        }
    }
}

TEST_F(HeatMapMetricBadgeTest, TextTurnsToTheMetricColourOnlyAbove065)
{
    // Light scheme: the primary label colour is near black.
    const auto darkTextPixels = [](double ratio) {
        HeatMapMetricBadge badge(QStringLiteral("88.8 %"), ratio, QColor(255, 0, 0));
        badge.resize(200, 24);
        const QImage image = test::renderAlone(badge);
        int count = 0;
        for (int y = 4; y < 20; ++y)
            for (int x = 120; x < 200; ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Red text has a high red value and drops out, which leaves the near black primary
                // colour.
                count += pixel.alpha() > 200 && pixel.red() < 90;
            }
        return count;
    };
    // Exactly 0.65 still uses the primary colour, so the threshold is strict.
    EXPECT_GT(darkTextPixels(0.65), 10);
    EXPECT_EQ(darkTextPixels(0.66), 0);
    EXPECT_EQ(darkTextPixels(1.7), 0);

    HeatMapMetricBadge badge(QStringLiteral("1.2 GB"), 0.72, QColor(120, 80, 250));
    badge.resize(140, 24);
    test::saveImage(test::renderOnBackdrop(badge, true), QStringLiteral("HeatMapMetricBadge"));
}

}
}
