#include "app/Views/Components/CoreTileGrid.hpp"

#include "app/Design/Theme.hpp"
#include "tests/app/support/WidgetTestSupport.hpp"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace orvantis {
namespace {

TEST(CoreTileGridTest, FlowRule)
{
    struct Case {
        double width;
        int columns;
        double tileWidth;
        double inset;
    };
    const Case cases[] = {
        {1000, 7, 940.0 / 7, 0}, // seven columns share the row
        {118, 1, 118, 0},     // exactly one minimum tile
        {100, 1, 100, 0},     // narrower than one tile: one column as wide as there is
        {246, 2, 118, 0},     // two minimum tiles and their gap
        {245, 1, 158, 43.5},  // one short of two: one tile at the maximum, centred
        {0, 1, 0, 0},
    };
    for (const Case& item : cases) {
        const TileFlow flow = TileFlow::compute(item.width, 118, 158, 10);
        EXPECT_EQ(flow.columns, item.columns) << item.width;
        EXPECT_DOUBLE_EQ(flow.tileWidth, item.tileWidth) << item.width;
        EXPECT_DOUBLE_EQ(flow.leftInset, item.inset) << item.width;
    }
    EXPECT_EQ(TileFlow::compute(1000, 118, 158, 10).rows(15), 3);
    EXPECT_EQ(TileFlow::compute(1000, 118, 158, 10).rows(0), 0);
}

TEST(CoreTileGridTest, HitTestingHeightAndTooltips)
{
    test::widgetApp();
    CoreTileGrid grid({118, 158, 10, 28});
    std::vector<CoreTileGrid::Tile> tiles;
    for (int i = 0; i < 10; ++i)
        tiles.push_back({i, QStringLiteral("Core %1").arg(i), "5%", Theme::cpuUser(), 0.02, std::nullopt, {1, 2, 3}, 100,
                         i == 3 ? QStringLiteral("<b>P-core</b>") : QString(), 0, false, QString()});
    grid.setTiles(tiles);
    grid.resize(1000, grid.heightForWidth(1000));
    EXPECT_EQ(grid.height(), static_cast<int>(std::ceil(2 * grid.tileHeight() + 10)));
    EXPECT_EQ(grid.tileAt(grid.tileRect(8).center()), 8U);
    const QRectF first = grid.tileRect(0);
    EXPECT_FALSE(grid.tileAt(QPointF(first.right() + 5, first.center().y())).has_value()) << "the gap";
    EXPECT_FALSE(grid.tileAt(grid.tileRect(6).center() + QPointF(0, grid.tileHeight() + 10)).has_value())
        << "past the last tile";

    QSignalSpy clicked(&grid, &CoreTileGrid::tileClicked);
    QTest::mouseClick(&grid, Qt::LeftButton, {}, grid.tileRect(7).center().toPoint());
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked[0][0].toInt(), 7);

    // Only the tiles in the region are drawn: a region over one tile leaves its neighbour blank.
    QImage image(grid.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    grid.render(&image, QPoint(), QRegion(grid.tileRect(0).toAlignedRect()));
    EXPECT_TRUE(test::anyPaintedPixel(image, grid.tileRect(0).toAlignedRect().adjusted(4, 4, -4, -4)));
    EXPECT_FALSE(test::anyPaintedPixel(image, grid.tileRect(1).toAlignedRect()));
    test::saveImage(test::renderOnBackdrop(grid, true), QStringLiteral("CoreTileGrid"));
}

}
}
