/*
 * Checks the shared scale of a two-series chart and how both series are drawn and hovered. The
 * scale test calls the static computedMax() with plain lists and needs no application, while the
 * fixture builds a fresh chart for the other tests. Those set values first, then render or move
 * the mouse, since scale, sample count and hover index follow from the current lists.
 */
#include "app/Views/Components/LiveDualAreaChartView.hpp"

#include "app/Design/Theme.hpp"
#include "tests/app/support/WidgetTestSupport.hpp"

#include <QTest>

#include <gtest/gtest.h>

namespace orvantis {
namespace {

QString megabytes(double value) { return QString::number(value, 'g', 3) + QStringLiteral(" MB/s"); }

TEST(LiveDualAreaChartViewScaleTest, ComputedMaxRoundsThePeakUpToANiceScale)
{
    struct Case {
        std::vector<double> primary;
        std::vector<double> secondary;
        double minimum;
        double expected;
    };
    // The peak is taken over both lists and raised to the minimum before rounding: 169 gives 200,
    // but 170 already steps up to 400. Minimums under 0.1, negative ones included, act as 0.1 and
    // give 0.12; negative and NaN samples leave the minimum in charge.
    const Case cases[] = {
        {{10, 50}, {}, 1, 60},
        {{}, {100}, 1, 120},
        {{8.5}, {2}, 1, 12},
        {{169}, {}, 1, 200},
        {{3}, {170}, 1, 400},
        {{}, {}, 1, 1.2},
        {{}, {}, 5, 6},
        {{}, {}, 10, 12},
        {{}, {}, 0.1, 0.12},
        {{}, {}, 0.01, 0.12},
        {{}, {}, -4, 0.12},
        {{0.5}, {}, 0.1, 0.6},
        {{-20, std::nan("")}, {}, 1, 1.2},
        {{1000}, {}, 1, 1200},
        {{4.5}, {}, 1, 6},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(LiveDualAreaChartView::computedMax(c.primary, c.secondary, c.minimum), c.expected,
                    c.expected * 1e-9)
            << c.expected;
}

class LiveDualAreaChartViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::widgetApp();
        view = std::make_unique<LiveDualAreaChartView>(QColor(255, 0, 0), QColor(0, 0, 255), 1, megabytes, 112);
        view->resize(64 + 400, 112);
    }
    std::unique_ptr<LiveDualAreaChartView> view;
};

TEST_F(LiveDualAreaChartViewTest, ListsOfDifferentLengthsEachSpanTheFullWidth)
{
    std::vector<double> primary(10, 25);
    // Five samples against ten: the spacing comes from each list's own length, 400 / 4 = 100 px
    // here and 400 / 9 ≈ 44 px for primary.
    std::vector<double> secondary{5, 5, 5, 5, 50};
    view->setValues(primary, secondary); // peak 50: scale 60
    EXPECT_DOUBLE_EQ(view->computedMax(), 60);
    ASSERT_DOUBLE_EQ(view->plotRect().left(), 64); // 56 pt column plus spacing
    const QImage image = test::renderAlone(*view);
    test::saveImage(test::renderOnBackdrop(*view, true), QStringLiteral("LiveDualAreaChartView"));
    // Both lines reach the right edge: 25 of 60 at y 64.3, 50 of 60 at y 22.7.
    EXPECT_GT(image.pixelColor(64 + 398, 64).red(), 150);
    EXPECT_GT(image.pixelColor(64 + 398, 23).blue(), 150);

    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    std::optional<int> reported;
    QObject::connect(view.get(), &LiveDualAreaChartView::hoveredIndexWritten,
                     [&](std::optional<int> index) { reported = index; });
    // 399 / 400 × 9 ≈ 8.98 rounds to 9; counted by the shorter list it would be 4.
    QTest::mouseMove(view.get(), QPoint(64 + 399, 50));
    EXPECT_EQ(reported, 9); // the longer list's count
    QTest::mouseMove(view.get(), QPoint(64 + 200, 50));
    EXPECT_EQ(reported, 5); // 4.5 rounds away from zero
}

TEST_F(LiveDualAreaChartViewTest, EmptyOrSingleValueListsDrawNoSeries)
{
    view->setValues({}, {7}); // too short to draw, but its peak still sets the scale
    EXPECT_DOUBLE_EQ(view->computedMax(), 10);
    // Index 0 exists in secondary, yet a list too short to draw gets no hover marker either.
    view->setHoveredIndex(0);
    const QImage image = test::renderAlone(*view);
    for (int x = 64; x < 64 + 400; x += 7)
        for (int y = 0; y < 112; ++y)
            ASSERT_LT(image.pixelColor(x, y).alphaF(), 0.2) << x << "," << y; // grid dashes only
    EXPECT_TRUE(test::anyPaintedPixel(image, QRect(0, 0, 56, 112)));       // the labels
}

}
}
