/*
 * Pins the theme's colours: the bands that turn a reading into a colour, the palette entries that
 * share a value, and the colours for pressure levels and core tiers. The band tests run tables of
 * values just below and exactly at each limit. The fixture starts each test in the light scheme,
 * and only the last test switches it.
 */
#include "app/Design/Theme.hpp"

#include "tests/app/support/WidgetTestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvantis {
namespace {

// The heat band from 70 up to 90 is compared with this literal, so the two must be changed
// together.
const QColor orange = QColor::fromRgbF(0.98F, 0.50F, 0.22F);
const double nan = std::numeric_limits<double>::quiet_NaN();

struct Case {
    double value;
    QColor expected;
};

class ThemeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The application is set up first, then the scheme, so a test does not depend on what ran
        // before it.
        test::widgetApp();
        test::setDarkScheme(false);
    }
};

TEST_F(ThemeTest, HeatColourBandsAtAndAroundEveryLimit)
{
    // A limit belongs to the band above it: 34.99 is still the lowest band and 35 is amber.
    // Negative readings stay in the lowest band, and values past 100, even infinity, in the
    // highest. NaN fails every comparison with a limit, and the expected result for it is the
    // lowest band.
    const Case cases[] = {{-5, Theme::cpuUser()},         {nan, Theme::cpuUser()},
                          {0, Theme::cpuUser()},          {34.99, Theme::cpuUser()},
                          {35, Theme::warningAmber()},    {69.99, Theme::warningAmber()},
                          {70, orange},                   {89.99, orange},
                          {90, Theme::criticalCoral()},   {250, Theme::criticalCoral()},
                          {std::numeric_limits<double>::infinity(), Theme::criticalCoral()}};
    for (const Case& c : cases)
        EXPECT_EQ(Theme::heatColor(c.value), c.expected) << c.value;
}

TEST_F(ThemeTest, ThermalColourBandsAtAndAroundEveryLimit)
{
    // The same rules with limits at 48, 65 and 85: 64.99 keeps the second colour and 65 takes the
    // third.
    const Case cases[] = {{-10, Theme::liveGreen()},      {nan, Theme::liveGreen()},
                          {47.9, Theme::liveGreen()},     {48, Theme::gpuAccent()},
                          {64.99, Theme::gpuAccent()},    {65, Theme::warningAmber()},
                          {84.99, Theme::warningAmber()}, {85, Theme::criticalCoral()},
                          {120, Theme::criticalCoral()}};
    for (const Case& c : cases)
        EXPECT_EQ(Theme::thermalColor(c.value), c.expected) << c.value;
}

TEST_F(ThemeTest, MemoryHeatColourBandsAtAndAroundEveryLimit)
{
    // Only three bands here, split at 65 and 85; NaN and -1 again take the lowest.
    const Case cases[] = {{-1, Theme::ramApp()},          {nan, Theme::ramApp()},
                          {64.9, Theme::ramApp()},        {65, Theme::warningAmber()},
                          {84.99, Theme::warningAmber()}, {85, Theme::criticalCoral()},
                          {100, Theme::criticalCoral()}};
    for (const Case& c : cases)
        EXPECT_EQ(Theme::memoryHeatColor(c.value), c.expected) << c.value;
}

TEST_F(ThemeTest, PaletteValuesAndSharedColours)
{
    EXPECT_EQ(Theme::cpuUser(), QColor::fromRgbF(0.14F, 0.62F, 1.00F));
    EXPECT_EQ(Theme::coreSuper(), QColor::fromRgbF(0.72F, 0.40F, 1.00F));
    // These entries must stay equal, so changing one of the colours on the right changes what the
    // left one shows too.
    EXPECT_EQ(Theme::ramCompressed(), Theme::warningAmber());
    EXPECT_EQ(Theme::corePerformance(), Theme::cpuUser());
    EXPECT_EQ(Theme::coreEfficiency(), Theme::liveGreen());
    EXPECT_EQ(Theme::cpuUser().alphaF(), 1.0F);
}

TEST_F(ThemeTest, PressureAndTierColours)
{
    EXPECT_EQ(Theme::pressureColor(MemoryPressureLevel::normal), Theme::liveGreen());
    EXPECT_EQ(Theme::pressureColor(MemoryPressureLevel::warning), Theme::warningAmber());
    EXPECT_EQ(Theme::pressureColor(MemoryPressureLevel::critical), Theme::criticalCoral());
    // Compared with the named palette entries, not literal values, so a palette change does not
    // break the mapping.
    EXPECT_EQ(Theme::tierColor(CoreTier::superCore), Theme::coreSuper());
    EXPECT_EQ(Theme::tierColor(CoreTier::performance), Theme::corePerformance());
    EXPECT_EQ(Theme::tierColor(CoreTier::efficiency), Theme::coreEfficiency());
}

TEST_F(ThemeTest, StandardTierIsTheSecondaryLabelColourOfTheCurrentScheme)
{
    // Kept by value from the light scheme, before the switch below.
    const QColor light = Theme::tierColor(CoreTier::standard);
    EXPECT_EQ(light, Theme::secondaryLabel());
    // Translucent, and dark enough to read on a light background; after the switch the lightness
    // must lie on the other side of one half.
    EXPECT_LT(light.alphaF(), 1.0F);
    EXPECT_LT(light.lightnessF(), 0.5F);
    test::setDarkScheme(true);
    EXPECT_TRUE(Theme::isDarkScheme());
    const QColor dark = Theme::tierColor(CoreTier::standard);
    EXPECT_EQ(dark, Theme::secondaryLabel());
    EXPECT_GT(dark.lightnessF(), 0.5F);
    // Switching back is checked as well, so the theme has to follow the scheme in both directions.
    test::setDarkScheme(false);
    EXPECT_FALSE(Theme::isDarkScheme());
}

}
}
