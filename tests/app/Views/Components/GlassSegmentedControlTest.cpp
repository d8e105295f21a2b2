/*
 * Drives a segmented control by mouse and by setter, using its own segmentRect() to find where to
 * click and which pixel to read. The click test needs an exposed window and collects the emitted
 * indices in order; the geometry and highlight tests work on controls that are never shown. An
 * image with no selection serves as the reference for what a highlight adds.
 */
#include "app/Views/Components/GlassSegmentedControl.hpp"

#include "tests/app/support/WidgetTestSupport.hpp"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace orvantis {
namespace {

class GlassSegmentedControlTest : public ::testing::Test {
protected:
    void SetUp() override { test::widgetApp(); }
};

TEST_F(GlassSegmentedControlTest, EverySegmentTakesClicksAtItsCapsuleEdgesAndTheSelectedOneEmitsAgain)
{
    GlassSegmentedControl control({QStringLiteral("1 min"), QStringLiteral("15 min"), QStringLiteral("1 h"),
                                   QStringLiteral("24 h")},
                                  {}, QColor(60, 140, 255));
    // Segment 0 starts out selected, so its first click already covers a click on the current
    // selection: index 0 must be emitted although nothing changes.
    control.setSelectedIndex(0);
    control.resize(control.sizeHint());
    control.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&control));
    std::vector<int> clicks;
    QObject::connect(&control, &GlassSegmentedControl::segmentClicked, [&](int index) { clicks.push_back(index); });

    for (int i = 0; i < control.count(); ++i) {
        const QRectF segment = control.segmentRect(i);
        const int y = static_cast<int>(segment.center().y());
        // Segment edges can be fractional: ceil() gives the first whole pixel inside the left
        // edge, and right − 1 stays inside the right one.
        QTest::mouseClick(&control, Qt::LeftButton, {}, QPoint(static_cast<int>(std::ceil(segment.left())), y));
        QTest::mouseClick(&control, Qt::LeftButton, {}, QPoint(static_cast<int>(segment.right()) - 1, y));
        EXPECT_EQ(control.selectedIndex(), i);
    }
    EXPECT_EQ(clicks, (std::vector<int>{0, 0, 1, 1, 2, 2, 3, 3}));

    // Between segments and in the outer padding nothing is hit.
    QTest::mouseClick(&control, Qt::LeftButton, {}, QPoint(2, control.height() / 2));
    // x 2 lies within the outer padding of 4, so the count stays at two clicks for each of four
    // segments.
    EXPECT_EQ(clicks.size(), 8U);
}

TEST_F(GlassSegmentedControlTest, GeometryFollowsThePaddingsAndSpacing)
{
    // Icons pair with titles by index, and an empty name gives that segment no icon, hence the
    // unchanged width of RAM below.
    GlassSegmentedControl control({QStringLiteral("CPU"), QStringLiteral("RAM")},
                                  {QStringLiteral("cpu"), QString()}, Qt::red);
    const QRectF first = control.segmentRect(0);
    const QRectF second = control.segmentRect(1);
    EXPECT_DOUBLE_EQ(first.left(), 4);
    EXPECT_DOUBLE_EQ(first.top(), 4);
    EXPECT_DOUBLE_EQ(second.left(), first.right() + 4);
    EXPECT_EQ(control.sizeHint().width(), static_cast<int>(std::ceil(second.right() + 4)));
    // The icon and its 5 pt spacing widen only the first segment.
    GlassSegmentedControl plain({QStringLiteral("CPU"), QStringLiteral("RAM")}, {}, Qt::red);
    EXPECT_GT(first.width(), plain.segmentRect(0).width() + 5);
    EXPECT_DOUBLE_EQ(second.width(), plain.segmentRect(1).width());
}

TEST_F(GlassSegmentedControlTest, ASelectionOutsideTheOptionsHighlightsNothing)
{
    GlassSegmentedControl control({QStringLiteral("Lista"), QStringLiteral("Drzewo")}, {}, QColor(255, 0, 0));
    control.resize(control.sizeHint());
    control.setSelectedIndex(std::nullopt);
    const QImage none = test::renderAlone(control);
    // With two options the valid indices are 0 and 1; 7 is accepted and must draw the same image
    // as no selection.
    control.setSelectedIndex(7);
    EXPECT_EQ(test::renderAlone(control), none);
    control.setSelectedIndex(1);
    const QImage selected = test::renderAlone(control);
    EXPECT_NE(selected, none);
    // The highlighted capsule is tinted with the accent.
    const QRectF segment = control.segmentRect(1);
    const QColor tint = selected.pixelColor(static_cast<int>(segment.left()) + 8, static_cast<int>(segment.top()) + 3);
    EXPECT_GT(tint.red(), tint.blue() + 40);
    test::saveImage(test::renderOnBackdrop(control, true), QStringLiteral("GlassSegmentedControl"));
}

TEST_F(GlassSegmentedControlTest, NoOptionsLeaveTheEmptyPaddedCapsule)
{
    GlassSegmentedControl control({}, {}, Qt::red);
    EXPECT_EQ(control.sizeHint().width(), 8);
    // The row keeps a height beyond the two paddings of 4 even with no text to measure.
    EXPECT_GT(control.sizeHint().height(), 8);
}

}
}
