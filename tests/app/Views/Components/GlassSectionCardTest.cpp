/*
 * Builds section cards with and without the optional header parts and checks their layout, colours
 * and child widgets. The fixture's helper forces a layout pass on a card that is never shown,
 * after which the geometry getters can be compared with the expected paddings. The label tests
 * look at the child widgets directly and need no layout.
 */
#include "app/Views/Components/GlassSectionCard.hpp"

#include "app/Design/Theme.hpp"
#include "tests/app/support/WidgetTestSupport.hpp"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace orvantis {
namespace {

class GlassSectionCardTest : public ::testing::Test {
protected:
    void SetUp() override { test::widgetApp(); }

    // A widget that was never shown still has its layout pending, so activate() must place the
    // children before geometry is read. The widget needs a layout, and children added later call
    // for another pass.
    static void layOut(QWidget& widget, QSize size)
    {
        widget.resize(size);
        widget.layout()->activate();
    }
};

TEST_F(GlassSectionCardTest, HeaderPlacesTheIconTileTitleAndTrailingWidget)
{
    GlassSectionCard card(QStringLiteral("Procesor"), QStringLiteral("8 rdzeni"), QStringLiteral("cpu"),
                          Theme::cpuUser());
    auto* trailing = new QPushButton(QStringLiteral("1 min"));
    card.setHeaderTrailing(trailing);
    card.contentLayout()->addWidget(new QLabel(QStringLiteral("content")));
    layOut(card, QSize(480, 200));
    EXPECT_EQ(card.iconTileGeometry(), QRect(16, card.iconTileGeometry().top(), 26, 26));
    EXPECT_EQ(card.titleGeometry().left(), 16 + 26 + 10);
    // QRect::right() is left + width − 1, hence the last pixel before the padding is 463.
    EXPECT_EQ(trailing->geometry().right(), 480 - 16 - 1);
    test::saveImage(test::renderOnBackdrop(card, true), QStringLiteral("GlassSectionCard-dark"));
    test::saveImage(test::renderOnBackdrop(card, false), QStringLiteral("GlassSectionCard-light"));

    const QImage image = test::renderAlone(card);
    EXPECT_EQ(image.pixelColor(1, 1).alpha(), 0);     // outside the 20 pt corner
    EXPECT_GT(image.pixelColor(240, 190).alpha(), 0); // the material
    // The icon tile: accent at 0.14 over the material, bluer than the card around it.
    const QColor tile = image.pixelColor(card.iconTileGeometry().left() + 2, card.iconTileGeometry().top() + 2);
    // On the same row as the tile sample but 4 px outside the tile, so a vertical change in the
    // material affects both alike.
    const QColor around = image.pixelColor(card.iconTileGeometry().left() - 4, card.iconTileGeometry().top() + 2);
    EXPECT_GT(tile.blue() - tile.red(), around.blue() - around.red() + 10);
}

TEST_F(GlassSectionCardTest, WithoutIconOrSubtitleTheTitleStartsAtThePadding)
{
    GlassSectionCard card(QStringLiteral("Dysk"), std::nullopt, std::nullopt, Theme::diskRead());
    layOut(card, QSize(300, 80));
    EXPECT_EQ(card.iconTileGeometry(), QRect());
    EXPECT_EQ(card.titleGeometry().left(), 16);
    EXPECT_EQ(card.findChildren<QLabel*>().size(), 1);
}

TEST_F(GlassSectionCardTest, TitlesAreShownAsPlainText)
{
    // With QLabel's default AutoText these tags would be taken for rich text and vanish from the
    // title.
    GlassSectionCard card(QStringLiteral("<b>ssh</b> & co"), QStringLiteral("<i>x</i>"), std::nullopt, Qt::red);
    for (QLabel* label : card.findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
}

TEST_F(GlassSectionCardTest, ReplacingTheTrailingWidgetDropsTheOldOne)
{
    GlassSectionCard card(QStringLiteral("Sieć"), std::nullopt, std::nullopt, Theme::netDown());
    QPointer<QWidget> first = new QLabel(QStringLiteral("a"));
    card.setHeaderTrailing(first);
    card.setHeaderTrailing(new QLabel(QStringLiteral("b")));
    // QPointer turns null on deletion, and no event loop has run since the swap: the old widget
    // must be deleted at once, not by deleteLater().
    EXPECT_TRUE(first.isNull());
    card.setHeaderTrailing(nullptr);
    EXPECT_EQ(card.findChildren<QLabel*>().size(), 1); // the title only
}

}
}
