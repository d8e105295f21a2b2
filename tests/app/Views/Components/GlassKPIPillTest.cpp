/*
 * Clicks and renders pills built from one shared content and reads the outcome from pixels,
 * geometry getters and counters. Click routing runs in a shown window, where an event filter on
 * the parent sees what a pill lets through. The tint and sparkline tests show no window: they size
 * pills by hand and compare images from test::renderAlone, so pills that are compared need the
 * same size.
 */
#include "app/Views/Components/GlassKPIPill.hpp"

#include "tests/app/support/WidgetTestSupport.hpp"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace orvantis {
namespace {

// No argument means no sparkline, which is distinct from passing an empty list. The closing 100 is
// the full scale that the sparkline test measures its newest value against.
GlassKPIPill::Content content(std::optional<std::vector<double>> spark = std::nullopt)
{
    return {QStringLiteral("CPU"), QStringLiteral("42 %"), QStringLiteral("8 rdzeni"), QStringLiteral("cpu"),
            QColor(255, 40, 40), std::move(spark), 100};
}

// Counts the presses that reach the pill's parent, i.e. the ones the pill ignored.
class PressCounter : public QObject {
public:
    int presses = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        presses += event->type() == QEvent::MouseButtonPress;
        // False lets the event go on to the window, so the filter counts without changing
        // delivery.
        return false;
    }
};

class GlassKPIPillTest : public ::testing::Test {
protected:
    void SetUp() override { test::widgetApp(); }
};

TEST_F(GlassKPIPillTest, AnActionMakesItAButtonAndWithoutOneClicksPassThrough)
{
    int calls = 0;
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* button = new GlassKPIPill(content(), [&] { ++calls; });
    auto* plain = new GlassKPIPill(content());
    // addWidget makes the pill a child of the window, so the window on the stack deletes it.
    layout->addWidget(button);
    layout->addWidget(plain);
    PressCounter counter;
    window.installEventFilter(&counter);
    window.resize(600, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(30, 20));
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(200, 30));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(counter.presses, 0);
    QTest::mouseClick(plain, Qt::LeftButton, {}, QPoint(30, 20));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(counter.presses, 1);
    EXPECT_TRUE(button->isInteractive());
    EXPECT_FALSE(plain->isInteractive());
}

TEST_F(GlassKPIPillTest, TheButtonCarriesTheStrongerTint)
{
    GlassKPIPill button(content(), [] {});
    GlassKPIPill plain(content());
    for (GlassKPIPill* pill : {&button, &plain})
        pill->resize(300, pill->sizeHint().height());
    const QImage withAction = test::renderAlone(button);
    const QImage without = test::renderAlone(plain);
    // A spot of bare glass between the text and the right edge: 0.08 against 0.06 of the red accent.
    const QPoint spot(280, withAction.height() / 2);
    EXPECT_GT(withAction.pixelColor(spot).alphaF(), without.pixelColor(spot).alphaF());
    // Red minus blue cancels whatever adds equally to both channels, so the difference comes from
    // the accent and not from a brighter surface.
    EXPECT_GT(withAction.pixelColor(spot).redF() - withAction.pixelColor(spot).blueF(),
              without.pixelColor(spot).redF() - without.pixelColor(spot).blueF());
}

TEST_F(GlassKPIPillTest, SparklineOnlyWithValuesAndAnEmptyListLooksLikeNone)
{
    GlassKPIPill none(content());
    GlassKPIPill empty(content(std::vector<double>{}));
    GlassKPIPill spark(content(std::vector<double>{10, 60, 30, 80}));
    for (GlassKPIPill* pill : {&none, &empty, &spark})
        pill->resize(320, pill->sizeHint().height());
    EXPECT_EQ(test::renderAlone(none), test::renderAlone(empty));
    EXPECT_FALSE(empty.showsSparkline());
    ASSERT_TRUE(spark.showsSparkline());
    EXPECT_EQ(spark.sparklineRect().size(), QSizeF(64, 34));
    // The right padding is 14, so the 64 wide sparkline runs from x 242 to 306.
    EXPECT_DOUBLE_EQ(spark.sparklineRect().right(), 320 - 14);
    const QImage image = test::renderAlone(spark);
    // The line's newest point (80 of 100) with its live dot near the sparkline's right edge.
    const QRectF line = spark.sparklineRect();
    // With 2 of inset above and below, 30 of the 34 remain for values: 80 of 100 lies 24 + 2 = 26
    // above the bottom edge.
    const QColor dot = image.pixelColor(static_cast<int>(line.right()) - 1,
                                        static_cast<int>(line.bottom() - (34 - 4) * 0.8 - 2));
    EXPECT_GT(dot.red(), 200);
    EXPECT_LT(dot.green(), 120);
    EXPECT_DOUBLE_EQ(spark.iconTileRect().left(), 14);
    test::saveImage(test::renderOnBackdrop(spark, true), QStringLiteral("GlassKPIPill"));
}

}
}
