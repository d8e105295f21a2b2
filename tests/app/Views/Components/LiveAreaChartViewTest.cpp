#include "app/Views/Components/LiveAreaChartView.hpp"

#include "app/Design/Theme.hpp"
#include "tests/app/support/WidgetTestSupport.hpp"

#include <QTest>

#include <gtest/gtest.h>

#include <limits>

namespace orvantis {
namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();

QString percentLabel(double value) { return QString::number(value) + QLatin1Char('%'); }

class LiveAreaChartViewTest : public ::testing::Test {
protected:
    void SetUp() override { test::widgetApp(); }

    // A chart whose plot is plotWidth × height.
    static std::unique_ptr<LiveAreaChartView> chart(int plotWidth, int height)
    {
        auto view = std::make_unique<LiveAreaChartView>(Theme::cpuUser(), std::vector<double>{0, 50, 100},
                                                        percentLabel, height);
        view->resize(46 + plotWidth, height);
        EXPECT_DOUBLE_EQ(view->plotRect().left(), 46); // the 38 pt column fits "100%", plus 8 pt spacing
        return view;
    }
};

TEST_F(LiveAreaChartViewTest, LineRunsFromTheBaselineToTheTopInset)
{
    auto view = chart(400, 120);
    view->setValues({0, 100}, 100);
    const QImage image = test::renderAlone(*view);
    test::saveImage(test::renderOnBackdrop(*view, true), QStringLiteral("LiveAreaChartView"));
    // Line pixels are opaque; the area gradient never is.
    const double left = test::meanOpaqueRow(image, 46 + 1, 230);
    const double right = test::meanOpaqueRow(image, 46 + 398, 230);
    EXPECT_NEAR(left, 114, 1.5);  // baseline: 6 + (120 − 12)
    EXPECT_NEAR(right, 6, 1.5);   // top inset
    EXPECT_TRUE(test::near(image.pixelColor(46 + 398, 6), Theme::cpuUser(), 2));
}

TEST_F(LiveAreaChartViewTest, NegativeAndNaNSitOnTheBaselineAndOverflowOnTheTopInset)
{
    auto view = chart(400, 120);
    view->setValues({nan, -5, nan, -40, 500, 500}, 100);
    const QImage image = test::renderAlone(*view);
    EXPECT_NEAR(test::meanOpaqueRow(image, 46 + 40, 230), 114, 1.5);
    EXPECT_NEAR(test::meanOpaqueRow(image, 46 + 200, 230), 114, 1.5);
    EXPECT_NEAR(test::meanOpaqueRow(image, 46 + 360, 230, 0, 30), 6, 1.5);
}

TEST_F(LiveAreaChartViewTest, TinyPlotsDrawNothingButTheLabels)
{
    for (const QSize plot : {QSize(8, 100), QSize(100, 8)}) {
        auto view = chart(plot.width(), plot.height());
        view->setValues({10, 90, 40}, 100);
        const QImage image = test::renderAlone(*view);
        EXPECT_FALSE(test::anyPaintedPixel(image, QRect(46, 0, plot.width(), plot.height()))) << plot.width();
        EXPECT_TRUE(test::anyPaintedPixel(image, QRect(0, 0, 38, plot.height()))) << plot.width();
    }
}

TEST_F(LiveAreaChartViewTest, GridOnlyWithoutValuesAndADotForOneValue)
{
    auto view = chart(400, 120);
    view->setValues({}, 100);
    QImage image = test::renderAlone(*view);
    // Grid at 100 % (y 6), 50 % (y 60) and 0 % (y 114): faint dashes only.
    EXPECT_TRUE(test::anyPaintedPixel(image, QRect(46, 59, 400, 3)));
    EXPECT_TRUE(std::isnan(test::meanOpaqueRow(image, 46 + 200, 100)));

    view->setValues({50}, 100);
    image = test::renderAlone(*view);
    // A 6 pt dot centred 4 pt left of the right edge, at the value's y; nothing else opaque.
    EXPECT_TRUE(test::near(image.pixelColor(46 + 396, 60), Theme::cpuUser(), 2));
    EXPECT_TRUE(std::isnan(test::meanOpaqueRow(image, 46 + 200, 100)));
}

TEST_F(LiveAreaChartViewTest, HoverMarkerOrLiveMarker)
{
    auto view = chart(400, 120);
    view->setValues({50, 50, 50, 50, 50}, 100);
    // Live marker on the newest sample: an 11 pt halo at opacity 0.28 around x = 400.
    QImage image = test::renderAlone(*view);
    EXPECT_NEAR(image.pixelColor(46 + 396, 60 - 4).alphaF(), 0.28, 0.05);

    view->setHoveredIndex(2); // x = 200: cursor line and a white-rimmed dot
    image = test::renderAlone(*view);
    EXPECT_GT(image.pixelColor(46 + 200, 30).alpha(), 0);
    EXPECT_GT(image.pixelColor(46 + 200 + 4, 60).lightness(), 200); // the white rim
    EXPECT_LT(image.pixelColor(46 + 396, 56).alphaF(), 0.2);        // no live marker now

    view->setHoveredIndex(10); // out of range: the live marker again, no cursor
    image = test::renderAlone(*view);
    EXPECT_EQ(image.pixelColor(46 + 200, 30).alpha(), 0);
    EXPECT_NEAR(image.pixelColor(46 + 396, 60 - 4).alphaF(), 0.28, 0.05);
}

TEST_F(LiveAreaChartViewTest, PointerReportsTheRoundedIndexOverThePlotOnly)
{
    auto view = chart(400, 120);
    view->setValues({1, 2, 3, 4, 5}, 10);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    std::vector<std::optional<int>> reported;
    QObject::connect(view.get(), &LiveAreaChartView::hoveredIndexWritten,
                     [&](std::optional<int> index) { reported.push_back(index); });

    const struct {
        int x;
        std::optional<int> index;
    } moves[] = {{46 + 0, 0}, {46 + 49, 0}, {46 + 50, 1}, {46 + 150, 2}, {46 + 160, 2}, {46 + 399, 4}, {10, {}},
                 {46 + 300, 3}};
    for (const auto& move : moves) {
        QTest::mouseMove(view.get(), QPoint(move.x, 60));
        ASSERT_FALSE(reported.empty()) << move.x;
        EXPECT_EQ(reported.back(), move.index) << move.x;
        EXPECT_EQ(view->hoveredIndex(), move.index) << move.x;
    }
    // Every event reports, also an unchanged index.
    EXPECT_EQ(reported.size(), std::size(moves));

    // Leaving the chart altogether (the pointer goes below it).
    QTest::mouseMove(view.get(), QPoint(46 + 300, 200));
    EXPECT_EQ(reported.back(), std::nullopt);
    QTest::mouseMove(view.get(), QPoint(46 + 300, 60));
    EXPECT_EQ(reported.back(), 3);

    // Fewer than two samples: none.
    view->setValues({7}, 10);
    QTest::mouseMove(view.get(), QPoint(46 + 200, 61));
    EXPECT_EQ(reported.back(), std::nullopt);

    // The owner's own write is drawn but not reported back.
    const std::size_t before = reported.size();
    view->setHoveredIndex(3);
    EXPECT_EQ(reported.size(), before);
    EXPECT_EQ(view->hoveredIndex(), 3);
}

}
}
