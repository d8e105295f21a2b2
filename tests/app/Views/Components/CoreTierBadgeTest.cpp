/*
 * Checks the small tier badges in three styles, first through their text, symbol and size hints
 * and then through rendered pixels. The standard tier serves as the empty case and must take no
 * room in any style. The other tiers differ in label length, symbol and colour, and the pixel test
 * confirms that one tier colour serves both the faint capsule and the letter.
 */
#include "app/Views/Components/CoreTierBadge.hpp"

#include "app/Design/Theme.hpp"
#include "tests/app/support/WidgetTestSupport.hpp"

#include <QHBoxLayout>

#include <gtest/gtest.h>

namespace orvantis {
namespace {

using Style = CoreTierBadge::Style;

class CoreTierBadgeTest : public ::testing::Test {
protected:
    void SetUp() override { test::widgetApp(); }
};

TEST_F(CoreTierBadgeTest, StandardTierIsEmptyInEveryStyle)
{
    for (Style style : {Style::micro, Style::compact, Style::full}) {
        CoreTierBadge badge(CoreTier::standard, style);
        // The actual size is checked besides the hint because no layout or resize has run: the
        // badge must already be empty when constructed.
        EXPECT_EQ(badge.sizeHint(), QSize(0, 0));
        EXPECT_EQ(badge.size(), QSize(0, 0));
        EXPECT_TRUE(badge.labelText().isEmpty());
    }
}

TEST_F(CoreTierBadgeTest, LabelsSymbolsAndSizesPerStyle)
{
    struct Case {
        CoreTier tier;
        Style style;
        const char* label;
        const char* symbol;
    };
    // Micro keeps the short letter but has no symbol. Compact adds the symbol to that letter, and
    // full spells the tier name out.
    const Case cases[] = {
        {CoreTier::performance, Style::micro, "P", ""},
        {CoreTier::performance, Style::compact, "P", "speedometer"},
        {CoreTier::performance, Style::full, "Performance", "speedometer"},
        {CoreTier::superCore, Style::full, "Super", "bolt.fill"},
        {CoreTier::efficiency, Style::compact, "E", "leaf.fill"},
        {CoreTier::efficiency, Style::full, "Efficiency", "leaf.fill"},
    };
    for (const Case& c : cases) {
        CoreTierBadge badge(c.tier, c.style);
        EXPECT_EQ(badge.labelText(), QString::fromLatin1(c.label));
        EXPECT_EQ(badge.symbolName(), QString::fromLatin1(c.symbol));
    }
    // Both badges show the same letter in the same tier, so the text width should cancel out and
    // leave the 13 points made up below.
    const int micro = CoreTierBadge(CoreTier::performance, Style::micro).sizeHint().width();
    const int compact = CoreTierBadge(CoreTier::performance, Style::compact).sizeHint().width();
    // The symbol (8 pt) and spacing (3 pt) plus one more point of padding on each side.
    EXPECT_EQ(compact - micro, 8 + 3 + 2);
    // Only the order of the heights is checked, as the exact values depend on the font.
    EXPECT_GT(CoreTierBadge(CoreTier::performance, Style::full).sizeHint().height(),
              CoreTierBadge(CoreTier::performance, Style::compact).sizeHint().height());
}

TEST_F(CoreTierBadgeTest, CapsuleAndTextTakeTheTierColour)
{
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    std::vector<CoreTierBadge*> badges;
    for (CoreTier tier : {CoreTier::superCore, CoreTier::performance, CoreTier::efficiency, CoreTier::standard})
        for (Style style : {Style::micro, Style::compact, Style::full}) {
            // The layout hands each badge to the row as its parent, so the vector holds plain
            // pointers and must not delete them. The three standard badges are included to show
            // that they leave no visible capsule.
            badges.push_back(new CoreTierBadge(tier, style));
            layout->addWidget(badges.back());
        }
    row.adjustSize();
    test::saveImage(test::renderOnBackdrop(row, true), QStringLiteral("CoreTierBadge"));

    CoreTierBadge badge(CoreTier::efficiency, Style::micro);
    // This badge is in no layout, so it gets its preferred size by hand before it is rendered.
    badge.resize(badge.sizeHint());
    const QImage image = test::renderAlone(badge);
    // The capsule's inside at 0.16 of the tier colour; the letter's strokes in the full colour.
    const QColor fill = image.pixelColor(2, image.height() / 2);
    EXPECT_NEAR(fill.alphaF(), 0.16, 0.03);
    // Rebuilding the colour without its alpha lets the faint fill be compared with the opaque tier
    // colour.
    EXPECT_TRUE(test::near(QColor(fill.red(), fill.green(), fill.blue()), Theme::coreEfficiency(), 6));
    bool strongLetter = false;
    // The letter's position depends on the font, so the whole image is searched instead of one
    // fixed point.
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            strongLetter |= test::near(image.pixelColor(x, y), Theme::coreEfficiency(), 12);
    EXPECT_TRUE(strongLetter);
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0); // outside the capsule's round end
}

}
}
