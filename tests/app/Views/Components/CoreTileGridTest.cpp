/*
 * Checks the grid of core tiles from its plain column arithmetic up to real painting. The flow
 * rule is tested by itself through TileFlow::compute; the other two tests build a grid, hand it
 * tiles and give it the height it asks for at 1000 pixels wide. From there the grid's own tileRect
 * supplies the click points and pixel regions, so the checks follow the layout rather than fixed
 * coordinates. The repaint test also needs an exposed window, because it watches the paint events
 * that arrive after setTiles.
 */
#include "app/Views/Components/CoreTileGrid.hpp"

#include "app/Design/Theme.hpp"
#include "tests/app/support/WidgetTestSupport.hpp"

#include <QPaintEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace orvantis {
namespace {

// The arguments after the width are the minimum tile width, the maximum tile width and the gap. A
// row of n tiles needs n × 118 + (n − 1) × 10, so the count is (width + 10) / 128 rounded down,
// and at least 1: 1000 gives 7 and 246 gives exactly 2. The tiles share what the gaps leave, (1000
// − 6 × 10) / 7, up to 158 each.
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
    // Fifteen tiles fill seven columns as 7 + 7 + 1, so a part-filled row counts as a whole one.
    EXPECT_EQ(TileFlow::compute(1000, 118, 158, 10).rows(15), 3);
    EXPECT_EQ(TileFlow::compute(1000, 118, 158, 10).rows(0), 0);
}

TEST(CoreTileGridTest, HitTestingHeightAndTooltips)
{
    test::widgetApp();
    CoreTileGrid grid({118, 158, 10, 28});
    std::vector<CoreTileGrid::Tile> tiles;
    // Ten tiles over seven columns make a full first row and a second row of three; the height and
    // the positions below rely on that.
    for (int i = 0; i < 10; ++i)
        tiles.push_back({i, QStringLiteral("Core %1").arg(i), "5%", Theme::cpuUser(), 0.02, std::nullopt, {1, 2, 3}, 100,
                         i == 3 ? QStringLiteral("<b>P-core</b>") : QString(), 0, false, QString()});
    grid.setTiles(tiles);
    grid.resize(1000, grid.heightForWidth(1000));
    EXPECT_EQ(grid.height(), static_cast<int>(std::ceil(2 * grid.tileHeight() + 10)));
    EXPECT_EQ(grid.tileAt(grid.tileRect(8).center()), 8U);
    const QRectF first = grid.tileRect(0);
    // The gap is 10 wide, so 5 past the right edge of tile 0 is its middle.
    EXPECT_FALSE(grid.tileAt(QPointF(first.right() + 5, first.center().y())).has_value()) << "the gap";
    // One row below tile 6 is the seventh place of the second row, which would be index 13 of a
    // list that ends at 9.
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

// New tiles repaint the tiles whose look changed and no other: a tick that changes one core's figure
// must not repaint the whole grid, nor skip that core.
TEST(CoreTileGridTest, RepaintsOnlyChangedTiles)
{
    test::widgetApp();
    // Adds up the area of the paint events sent to the grid. The filter returns false so that the
    // grid still receives each event and draws.
    struct PaintWatcher : QObject {
        QRegion painted;
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint) {
                painted += static_cast<QPaintEvent*>(event)->region();
                ++paints;
            }
            return false;
        }
    };
    CoreTileGrid grid({118, 158, 10, 28, CoreTileGrid::Style::heat});
    std::vector<CoreTileGrid::Tile> tiles;
    for (int i = 0; i < 6; ++i)
        tiles.push_back({i, QStringLiteral("Core %1").arg(i), "5%", Theme::cpuUser(), 0.1, std::nullopt, {}, 100,
                         QString(), 0, false, QStringLiteral("U 3% · S 2%")});
    grid.setTiles(tiles);
    grid.resize(1000, grid.heightForWidth(1000));
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    // Showing the window causes paints of its own. They are drained before the watcher is
    // installed, or the first case would count them.
    QCoreApplication::processEvents();
    PaintWatcher watcher;
    grid.installEventFilter(&watcher);

    struct Case {
        const char* what;
        void (*change)(CoreTileGrid::Tile&);
    };
    const Case cases[] = {
        {"figure", [](CoreTileGrid::Tile& tile) { tile.value = QStringLiteral("97%"); }},
        {"colour", [](CoreTileGrid::Tile& tile) { tile.color = Theme::criticalCoral(); }},
        {"detail line", [](CoreTileGrid::Tile& tile) { tile.detail = QStringLiteral("U 90% · S 7%"); }},
    };
    // The changes pile up on tile 4, so each round differs from the tiles set before it by a
    // single field.
    for (const Case& item : cases) {
        watcher.painted = QRegion();
        item.change(tiles[4]);
        grid.setTiles(tiles);
        // A repaint is queued, not immediate. Wait for the first one, then run what is still
        // pending, so that a late repaint of another tile is in the region before it is checked.
        QTRY_VERIFY(!watcher.painted.isEmpty());
        QCoreApplication::processEvents();
        EXPECT_TRUE(watcher.painted.contains(grid.tileRect(4).toAlignedRect().center())) << item.what;
        // Six tiles fit in one row of seven, so 3 and 5 are the direct neighbours of tile 4.
        for (const std::size_t other : {0U, 1U, 3U, 5U})
            EXPECT_FALSE(watcher.painted.intersects(grid.tileRect(other).toAlignedRect()))
                << item.what << ": tile " << other;
    }

    // The same tiles again (a tooltip is not drawn): nothing to paint.
    watcher.paints = 0;
    tiles[2].tooltip = QStringLiteral("Performance · Cluster 1");
    grid.setTiles(tiles);
    // Nothing signals that a paint did not happen, so an unwanted one gets time to arrive.
    QTest::qWait(50);
    EXPECT_EQ(watcher.paints, 0);
}

}
}
