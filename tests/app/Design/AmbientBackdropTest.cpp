/*
 * Renders the backdrop off screen in the dark and the light scheme and compares single pixels with
 * colours worked out by hand. The expected corner colours come from blend(), which lays a glow
 * over a gradient stop. The scheme is state shared beyond one test, so it is set before each
 * backdrop is built or grabbed and put back to light in TearDown.
 */
#include "app/Design/AmbientBackdrop.hpp"

#include "tests/app/support/WidgetTestSupport.hpp"

#include <gtest/gtest.h>

namespace orvantis {
namespace {

// The top-leading corner: the gradient's first stop under the first glow, solid within its 20 pt start
// radius. The far glows do not reach the corners of a window this large.
QColor blend(QColor base, QColor glow, double opacity)
{
    // Linear mix per channel. For the dark top-leading corner the red is 0.05 * 0.76 + 0.10 * 0.24
    // = 0.062 and the blue 0.13 * 0.76 + 0.95 * 0.24 = 0.327.
    const auto mix = [&](double a, double b) { return a * (1 - opacity) + b * opacity; };
    return QColor::fromRgbF(static_cast<float>(mix(base.redF(), glow.redF())),
                            static_cast<float>(mix(base.greenF(), glow.greenF())),
                            static_cast<float>(mix(base.blueF(), glow.blueF())));
}

QColor rgb(double r, double g, double b)
{
    return QColor::fromRgbF(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b));
}

class AmbientBackdropTest : public ::testing::Test {
protected:
    void SetUp() override { test::widgetApp(); }
    // Runs after a failed assertion too, so a dark scheme does not leak into the next test.
    void TearDown() override { test::setDarkScheme(false); }
};

TEST_F(AmbientBackdropTest, CornersFollowTheScheme)
{
    struct Scheme {
        bool dark;
        QColor topLeading;
        QColor bottomTrailing;
        const char* image;
    };
    // Each corner is a gradient end stop, the glow over it and that glow's opacity; a change to
    // the painted colours has to be repeated here.
    const Scheme schemes[] = {
        {true, blend(rgb(0.05, 0.07, 0.13), rgb(0.10, 0.46, 0.95), 0.24),
         blend(rgb(0.04, 0.06, 0.11), rgb(0.52, 0.28, 0.95), 0.22), "AmbientBackdrop-dark"},
        {false, blend(rgb(0.92, 0.95, 0.99), rgb(0.25, 0.60, 0.98), 0.20),
         blend(rgb(0.90, 0.95, 0.98), rgb(0.62, 0.42, 0.98), 0.18), "AmbientBackdrop-light"},
    };
    for (const Scheme& scheme : schemes) {
        test::setDarkScheme(scheme.dark);
        AmbientBackdrop backdrop;
        backdrop.resize(1800, 1300);
        const QImage image = backdrop.grab().toImage();
        // A tolerance of 3 leaves room for rounding in the gradient and the blending.
        EXPECT_TRUE(test::near(image.pixelColor(0, 0), scheme.topLeading, 3))
            << scheme.image << " " << image.pixelColor(0, 0).name().toStdString();
        EXPECT_TRUE(test::near(image.pixelColor(1799, 1299), scheme.bottomTrailing, 3))
            << scheme.image << " " << image.pixelColor(1799, 1299).name().toStdString();
        // Away from every glow the plain gradient shows: the top-trailing corner is mid-gradient.
        const QColor middle = image.pixelColor(1799, 0);
        // One comparison covers both schemes: the corner must be darker than half exactly when the
        // scheme is dark.
        EXPECT_EQ(middle.lightnessF() < 0.5F, scheme.dark);
        // The smaller size serves the saved picture only; the corner checks need the large one and
        // are done by now.
        backdrop.resize(900, 600);
        test::saveImage(backdrop.grab().toImage(), QString::fromLatin1(scheme.image));
    }
}

TEST_F(AmbientBackdropTest, RepaintsWhenTheSchemeChanges)
{
    test::setDarkScheme(true);
    AmbientBackdrop backdrop;
    backdrop.resize(400, 300);
    backdrop.show();
    const QColor before = backdrop.grab().toImage().pixelColor(200, 150);
    test::setDarkScheme(false);
    // The same widget is grabbed again on purpose: anything kept from the dark scheme would show
    // up as a dark pixel.
    const QColor after = backdrop.grab().toImage().pixelColor(200, 150);
    EXPECT_LT(before.lightnessF(), 0.3F);
    EXPECT_GT(after.lightnessF(), 0.7F);
}

}
}
