/*
 * Stacks layers in a chart of fixed size and reads single pixels to see which layer covers which
 * value range. With 100 px for a scale of 16, 4 GB is 25 px high, and the sampled rows follow from
 * that. The first layer sets the sample count, which decides whether later layers are drawn and
 * which index the mouse reports.
 */
#include "app/Views/Components/LiveStackedAreaChartView.hpp"

#include "app/Design/Theme.hpp"
#include "tests/app/support/WidgetTestSupport.hpp"

#include <QTest>

#include <gtest/gtest.h>

#include <limits>

namespace orvantis {
namespace {

QString gigabytes(double value) { return QString::number(value) + QStringLiteral(" GB"); }

class LiveStackedAreaChartViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::widgetApp();
        // Plot 400 × 112: plot height 100, baseline at y 106; the 42 pt column plus 8 pt spacing.
        view = std::make_unique<LiveStackedAreaChartView>(std::vector<double>{0, 8, 16}, gigabytes, 112);
        view->resize(50 + 400, 112);
    }
    std::unique_ptr<LiveStackedAreaChartView> view;
};

TEST_F(LiveStackedAreaChartViewTest, LayersStackAndNegativeValuesAddNothing)
{
    const QColor red(255, 0, 0);
    const QColor blue(0, 0, 255);
    // The second layer's −3 and NaN fall on samples 1 and 2. They count as 0, so they neither pull
    // the stack down nor spoil the samples after them.
    view->setLayers({{QStringLiteral("App"), {4, 4, 4, 4, 4}, red},
                     {QStringLiteral("Wired"), {4, -3, std::numeric_limits<double>::quiet_NaN(), 4, 4}, blue}},
                    16);
    ASSERT_DOUBLE_EQ(view->plotRect().left(), 50);
    const QImage image = test::renderAlone(*view);
    test::saveImage(test::renderOnBackdrop(*view, true), QStringLiteral("LiveStackedAreaChartView"));
    // At sample 0 (x 0) the red band spans 0–4 GB (y 106–81) and the blue one 4–8 GB (y 81–56).
    const QColor lower = image.pixelColor(50 + 2, 95);
    const QColor upper = image.pixelColor(50 + 2, 68);
    EXPECT_GT(lower.red(), 200);
    EXPECT_LT(lower.blue(), 60);
    EXPECT_GT(upper.blue(), 200);
    EXPECT_LT(upper.red(), 60);
    // At samples 1 and 2 (x 100, 200) the second layer has zero thickness: nothing above the red edge.
    EXPECT_EQ(image.pixelColor(50 + 200, 70).alpha(), 0);
    EXPECT_GT(image.pixelColor(50 + 200, 95).red(), 200);
}

TEST_F(LiveStackedAreaChartViewTest, ALayerOfAnotherLengthIsSkipped)
{
    // 9 values against 10: the odd layer is left out whole instead of being stretched or cut to
    // the first layer's count.
    view->setLayers({{QStringLiteral("a"), std::vector<double>(10, 4), QColor(255, 0, 0)},
                     {QStringLiteral("b"), std::vector<double>(9, 4), QColor(0, 0, 255)}},
                    16);
    const QImage image = test::renderAlone(*view);
    EXPECT_EQ(image.pixelColor(50 + 200, 68).alpha(), 0);
    EXPECT_GT(image.pixelColor(50 + 200, 95).red(), 200);
}

TEST_F(LiveStackedAreaChartViewTest, AnEmptyFirstLayerDrawsTheGridOnlyAndNeverHovers)
{
    // The second layer has three values, but a first layer without samples sets the count to 0, so
    // it is skipped too.
    view->setLayers({{QStringLiteral("a"), {}, QColor(255, 0, 0)}, {QStringLiteral("b"), {1, 2, 3}, QColor(0, 0, 255)}},
                    16);
    view->setHoveredIndex(1);
    const QImage image = test::renderAlone(*view);
    for (int y = 0; y < 112; ++y)
        EXPECT_LT(image.pixelColor(50 + 150, y).alphaF(), 0.2) << y; // at most a faint grid dash
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    // Starts at 5 so that the empty result below can only come from an emitted signal.
    std::optional<int> reported = 5;
    QObject::connect(view.get(), &LiveStackedAreaChartView::hoveredIndexWritten,
                     [&](std::optional<int> index) { reported = index; });
    QTest::mouseMove(view.get(), QPoint(50 + 200, 50));
    EXPECT_EQ(reported, std::nullopt);
}

TEST_F(LiveStackedAreaChartViewTest, HoverUsesTheFirstLayersCount)
{
    view->setLayers({{QStringLiteral("a"), std::vector<double>(3, 4), QColor(255, 0, 0)}}, 16);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    std::optional<int> reported;
    QObject::connect(view.get(), &LiveStackedAreaChartView::hoveredIndexWritten,
                     [&](std::optional<int> index) { reported = index; });
    QTest::mouseMove(view.get(), QPoint(50 + 300, 50));
    EXPECT_EQ(reported, 2); // 0.75 × 2 = 1.5 rounds away from zero
    // x 20 is in the label column, left of the plot's start at 50.
    QTest::mouseMove(view.get(), QPoint(20, 50));
    EXPECT_EQ(reported, std::nullopt);
}

}
}
