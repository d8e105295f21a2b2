/*
 * Draws the same content twice, once with a direct painter call and once through RasterBands, and
 * requires identical pixels. Each drawing is a callback that rendered() runs inside a probe
 * widget's paint event, under a given region, into a fresh image. The shapes are translucent and
 * partly off whole pixels, so a strip painted twice, left out or shifted would change the result.
 */
#include "app/Design/RasterBands.hpp"

#include "tests/app/support/WidgetTestSupport.hpp"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QWidget>

#include <functional>

#include <gtest/gtest.h>

namespace orvantis {
namespace {

// A widget whose paint is the test's, rendered through the paint event as a window repaint runs it: a
// region of several rectangles becomes the painter's system clip.
class PaintProbe : public QWidget {
public:
    explicit PaintProbe(std::function<void(QPainter&)> draw)
        : draw_(std::move(draw))
    {
        // The same size as the region called whole below, which therefore clips nothing away.
        resize(300, 260);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Set before the callback runs, so the direct and the banded drawing start from the same
        // painter state.
        painter.setRenderHint(QPainter::Antialiasing);
        draw_(painter);
    }

private:
    std::function<void(QPainter&)> draw_;
};

QImage rendered(const std::function<void(QPainter&)>& draw, const QRegion& region)
{
    PaintProbe probe(draw);
    // Large enough for the 300 x 260 probe at its offset: it reaches to 317 x 283.
    QImage image(330, 290, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, which would make the comparison random. The empty
    // render flags below also keep the window background out, so the image holds only what the
    // callback drew.
    image.fill(Qt::transparent);
    // Off whole-image origin, as a page's widget sits inside its window.
    probe.render(&image, QPoint(17, 23), region, QWidget::RenderFlags());
    return image;
}

// Nine tiles in a row and a few more below: the clip a grid's partial repaint leaves.
QRegion tiles()
{
    // The columns are 24 wide at a step of 32, which leaves gaps of 8; the last one starts at 260.
    // The two lower rectangles start at different heights, 170 and 190, but both end at 230, so
    // the clip changes within that stretch.
    QRegion region;
    for (int column = 0; column < 9; ++column)
        region += QRect(4 + column * 32, 10, 24, 140);
    region += QRect(0, 170, 120, 60);
    region += QRect(150, 190, 90, 40);
    return region;
}

QPixmap translucentPicture()
{
    QPixmap pixmap(260, 240);
    // A new pixmap is uninitialised, so it is cleared before anything is blended onto it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 0, 240);
    // Alpha falls from 200 to 90 and never reaches 255, so a pixel blended twice comes out
    // different from one blended once.
    gradient.setColorAt(0, QColor(40, 120, 250, 200));
    gradient.setColorAt(1, QColor(250, 90, 40, 90));
    painter.fillPath([] {
        QPainterPath path;
        path.addRoundedRect(QRectF(3.5, 2.25, 250, 233), 20, 20);
        return path;
    }(), gradient);
    return pixmap;
}

class RasterBandsTest : public ::testing::Test {
protected:
    void SetUp() override { test::widgetApp(); }
};

TEST_F(RasterBandsTest, BandedDrawingLeavesThePixelsOfOneCall)
{
    const QPixmap picture = translucentPicture();
    QPainterPath shape;
    // Fractional edges give partly covered border pixels, where a seam between bands would be
    // easiest to see.
    shape.addRoundedRect(QRectF(10.3, 6.6, 211.4, 231.7), 14, 14);
    QLinearGradient gradient(0, 0, 0, 240);
    gradient.setColorAt(0, QColor(255, 255, 255, 160));
    gradient.setColorAt(1, QColor(20, 200, 90, 120));
    // Both callbacks must draw the same thing in the same place; direct is the reference for
    // banded.
    struct Case {
        const char* name;
        std::function<void(QPainter&)> direct;
        std::function<void(QPainter&)> banded;
        QRegion region;
    };
    const QRegion whole(0, 0, 300, 260);
    const Case cases[] = {
        {"pixmap under a region of many rectangles", [&](QPainter& p) { p.drawPixmap(QPointF(20, 9), picture); },
         [&](QPainter& p) { RasterBands::drawPixmap(p, QPointF(20, 9), picture); }, tiles()},
        {"pixmap off whole pixels under a region", [&](QPainter& p) { p.drawPixmap(QPointF(20.4, 9.6), picture); },
         [&](QPainter& p) { RasterBands::drawPixmap(p, QPointF(20.4, 9.6), picture); }, tiles()},
        {"pixmap under one rectangle", [&](QPainter& p) { p.drawPixmap(QPointF(20, 9), picture); },
         [&](QPainter& p) { RasterBands::drawPixmap(p, QPointF(20, 9), picture); }, whole},
        {"pixmap under the painter's own clip",
         [&](QPainter& p) {
             // Here the clip is set by the drawing itself, while the paint event's region stays
             // whole, so the many rectangles reach the painter the other way.
             p.setClipRegion(tiles());
             p.drawPixmap(QPointF(20, 9), picture);
         },
         [&](QPainter& p) {
             p.setClipRegion(tiles());
             RasterBands::drawPixmap(p, QPointF(20, 9), picture);
         },
         whole},
        {"antialiased shape", [&](QPainter& p) { p.fillPath(shape, gradient); },
         [&](QPainter& p) { RasterBands::fillPath(p, shape, gradient); }, whole},
        {"antialiased shape under a region", [&](QPainter& p) { p.fillPath(shape, gradient); },
         [&](QPainter& p) { RasterBands::fillPath(p, shape, gradient); }, tiles()},
        {"translucent rectangle in wide bands",
         [&](QPainter& p) { p.fillRect(QRectF(30.5, 4, 150.25, 250), QColor(200, 40, 40, 120)); },
         [&](QPainter& p) {
             // paint() takes the drawing as a callback, and the callback always fills the full
             // rectangle. Limiting each pass to its own part is left to paint(): with alpha 120,
             // overlapping passes would show as darker strips.
             RasterBands::paint(p, QRectF(30.5, 4, 150.25, 250),
                                [&] { p.fillRect(QRectF(30.5, 4, 150.25, 250), QColor(200, 40, 40, 120)); }, 30);
         },
         whole},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage expected = rendered(c.direct, c.region);
        const QImage banded = rendered(c.banded, c.region);
        // Something was drawn, and nothing differs.
        QImage blank(expected.size(), expected.format());
        // Two empty images would also be equal, so the reference is first shown to differ from a
        // blank one.
        blank.fill(Qt::transparent);
        EXPECT_NE(expected, blank);
        // Exact equality with no tolerance: a difference of one level in one pixel fails.
        EXPECT_EQ(banded, expected);
    }
}

}
}
