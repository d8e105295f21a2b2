/*
 * Compares the cache with a direct OutsideText::oneLine cut and a fresh QFontMetricsF measurement,
 * and checks that it stays bounded. The first test asks for the same combinations twice, so
 * answers are checked both when an entry is new and when it has been asked for before. The second
 * feeds one cache far more distinct names than it may hold.
 */
#include "app/Design/OutsideText.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Views/Processes/ElidedLineCache.hpp"
#include "tests/app/support/WidgetTestSupport.hpp"

#include <QFontMetricsF>

#include <gtest/gtest.h>

#include <string>

namespace orvantis {
namespace {

// What the rows show comes out as the uncached cut would make it, for hostile names and each width.
TEST(ElidedLineCache, GivesTheUncachedLineAndItsAdvanceForEveryTextFontAndWidth)
{
    test::widgetApp();
    ElidedLineCache cache;
    const std::string names[] = {"orv a b", "<b>orv", "orv\nx", "evil\u202Egnp.exe", "kworker/u16:3-events_unbound", ""};
    const QFont fonts[] = {TextStyles::system(13, QFont::Medium), TextStyles::system(13, QFont::DemiBold), TextStyles::caption()};
    const double widths[] = {0, 30, 80.3, 400};
    // Round 0 fills the cache and round 1 repeats the same keys, so a line that was stored wrongly
    // or under another font's or width's key shows up here.
    for (int round = 0; round < 2; ++round)
        for (const std::string& name : names)
            for (const QFont& font : fonts)
                for (const double width : widths) {
                    SCOPED_TRACE(testing::Message() << name << " @ " << width << " round " << round);
                    const QString expected = OutsideText::oneLine(name, font, width);
                    const ElidedLineCache::Line& line = cache.line(name, font, width);
                    EXPECT_EQ(line.text, expected);
                    EXPECT_DOUBLE_EQ(line.advance, QFontMetricsF(font).horizontalAdvance(expected));
                }
    // 6 names, 3 fonts and 4 widths make 72 entries out of 144 lookups: the second round adds
    // none, and the empty name and width 0 count like the rest.
    EXPECT_EQ(cache.size(), std::size(names) * std::size(fonts) * std::size(widths));
}

// Names of processes that came and went never pile up.
TEST(ElidedLineCache, HoldsNoMoreThanItsCapacity)
{
    test::widgetApp();
    ElidedLineCache cache;
    const QFont font = TextStyles::caption();
    // Passes the limit several times over; checking the size after each insertion catches an
    // overshoot that a check after the loop could miss.
    for (std::size_t i = 0; i < 3 * ElidedLineCache::capacity + 7; ++i) {
        const std::string name = "process-" + std::to_string(i);
        EXPECT_EQ(cache.line(name, font, 200).text, QString::fromStdString(name));
        ASSERT_LE(cache.size(), ElidedLineCache::capacity);
    }
}

}
}
