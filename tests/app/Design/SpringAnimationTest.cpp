#include "app/Design/SpringAnimation.hpp"

#include "tests/app/State/StoreTestSupport.hpp"
#include "tests/app/support/WidgetTestSupport.hpp"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace orvantis {
namespace {

using test::waitUntil;

TEST(SpringAnimation, ASpringWithSlightDampingOvershootsALittleAndSettlesWithinItsRun)
{
    const struct {
        double response;
        int settleMinMs;
        int settleMaxMs;
    } cases[] = {{0.18, 200, 300}, {0.2, 220, 330}, {0.24, 270, 390}, {0.25, 280, 400}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.response);
        const int settle = SpringAnimation::settleMilliseconds(c.response, 0.85);
        EXPECT_GE(settle, c.settleMinMs);
        EXPECT_LE(settle, c.settleMaxMs);
        EXPECT_DOUBLE_EQ(SpringAnimation::position(0, c.response, 0.85), 0);
        double peak = 0;
        for (int ms = 0; ms <= settle; ++ms)
            peak = std::max(peak, SpringAnimation::position(ms / 1000.0, c.response, 0.85));
        EXPECT_GT(peak, 1.0) << "0.85 damping swings past the target";
        EXPECT_LT(peak, 1.01);
        EXPECT_NEAR(SpringAnimation::position(settle / 1000.0, c.response, 0.85), 1, 0.001);
        // Half way through the response it has covered most of the distance.
        EXPECT_GT(SpringAnimation::position(c.response / 2, c.response, 0.85), 0.8);
    }
    // Critically damped: no overshoot at all.
    for (int ms = 0; ms <= 1000; ms += 5)
        EXPECT_LE(SpringAnimation::position(ms / 1000.0, 0.3, 1.0), 1.0);
}

TEST(SpringAnimation, RunsToItsTargetAndANewTargetStartsWhereTheNumberIs)
{
    test::widgetApp();
    SpringAnimation spring(0.2, 0.85);
    std::vector<double> values;
    QObject::connect(&spring, &QVariantAnimation::valueChanged, [&](const QVariant& v) { values.push_back(v.toDouble()); });
    QElapsedTimer clock;
    clock.start();
    spring.moveTo(0, 100);
    ASSERT_TRUE(waitUntil([&] { return spring.currentNumber() > 40; }));
    const double reached = spring.currentNumber();
    values.clear();
    spring.moveTo(0, -50);
    ASSERT_TRUE(waitUntil([&] { return !values.empty(); }));
    // A frame or two after the turn it has moved a little from where it was, nowhere near the 0 it was
    // first started from.
    EXPECT_GT(values.front(), reached - 25) << "the second run continues from where the first was";
    ASSERT_TRUE(waitUntil([&] { return spring.state() == QAbstractAnimation::Stopped; }));
    EXPECT_DOUBLE_EQ(spring.currentNumber(), -50);
    EXPECT_LT(clock.elapsed(), 2000);

    // Finishing now lands on the target and stops.
    spring.moveTo(0, 7);
    spring.finishNow();
    EXPECT_EQ(spring.state(), QAbstractAnimation::Stopped);
    EXPECT_DOUBLE_EQ(spring.currentNumber(), 7);
}

}
}
