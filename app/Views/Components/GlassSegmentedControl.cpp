/*
 * Shows a row of text segments on a capsule track, with a glass highlight behind the selected one.
 * Segment rectangles are computed from font metrics on demand, and the size hint, hit testing,
 * painting and highlight all rest on the same widths. A press remembers its segment, and a release
 * on that segment selects it, slides the highlight there and emits the signal. The owner's write
 * instead moves the highlight at once and emits nothing. The highlight rectangle is stored apart
 * from the selected index, because during a slide it lies between segments.
 */
#include "app/Views/Components/GlassSegmentedControl.hpp"

#include "app/Design/CachedPaint.hpp"
#include "app/Design/Glass.hpp"
#include "app/Design/Symbols.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace orvantis {

namespace {

constexpr double outerPadding = 4;
constexpr double segmentSpacing = 4;
constexpr double labelPaddingX = 12;
constexpr double labelPaddingY = 6;
constexpr double iconSpacing = 5;

QFont labelFont(bool selected) { return TextStyles::subheadline(selected ? QFont::DemiBold : QFont::Medium); }
double iconSize() { return QFontMetricsF(TextStyles::caption(QFont::DemiBold)).ascent(); }

}

// No selection and a null highlight are the starting state, so the first selection appears in
// place without a slide.
GlassSegmentedControl::GlassSegmentedControl(QStringList labels, QStringList iconNames, QColor accent,
                                             QWidget* parent)
    : QWidget(parent)
    , labels_(std::move(labels))
    , iconNames_(std::move(iconNames))
    , accent_(std::move(accent))
    , animation_(new QVariantAnimation(this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Stands in for the spring (response 0.25 s, damping 0.85): a short ease-out with no overshoot.
    animation_->setDuration(250);
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    // Each animation step stores the interpolated rectangle, and paintEvent draws the highlight
    // from it.
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        highlight_ = value.toRectF();
        update();
    });
}

// The icon list may be shorter than the label list: a missing entry counts as no icon, just like
// an empty name.
bool GlassSegmentedControl::hasIcon(int index) const
{
    return index < iconNames_.size() && !iconNames_[index].isEmpty();
}

// The taller of text and icon decides, plus 6 above and below, so segments with and without icons
// share one height.
double GlassSegmentedControl::segmentHeight() const
{
    return std::ceil(std::max(QFontMetricsF(labelFont(true)).height(), iconSize()) + 2 * labelPaddingY);
}

double GlassSegmentedControl::segmentWidth(int index) const
{
    // Measured in the selected weight so the control keeps its width when the selection moves.
    double width = QFontMetricsF(labelFont(true)).horizontalAdvance(labels_[index]);
    if (hasIcon(index))
        width += iconSize() + iconSpacing;
    // A text 50.3 wide without an icon gives 50.3 + 24 = 74.3, rounded up to 75.
    return std::ceil(width + 2 * labelPaddingX);
}

// Adds up the widths before the segment: if segment 0 is 75 wide, segment 1 starts at 4 + 75 + 4 =
// 83. An index outside the labels gives a null rectangle, which paintEvent treats as no highlight.
QRectF GlassSegmentedControl::segmentRect(int index) const
{
    if (index < 0 || index >= count())
        return {};
    double x = outerPadding;
    for (int i = 0; i < index; ++i)
        x += segmentWidth(i) + segmentSpacing;
    return {x, outerPadding, segmentWidth(index), segmentHeight()};
}

// Two segments of 75 and 60 need 8 + 75 + 4 + 60 = 147; the gap is counted only from the second
// segment on.
QSize GlassSegmentedControl::sizeHint() const
{
    double width = 2 * outerPadding;
    for (int i = 0; i < count(); ++i)
        width += segmentWidth(i) + (i > 0 ? segmentSpacing : 0);
    return {static_cast<int>(std::ceil(width)), static_cast<int>(segmentHeight() + 2 * outerPadding)};
}

void GlassSegmentedControl::setLabels(QStringList labels)
{
    if (labels == labels_)
        return;
    // Icons keep matching by position, so the new labels must come in the same order as the old
    // ones.
    labels_ = std::move(labels);
    // New texts change the widths, so a running slide would end at an outdated rectangle; it is
    // stopped and the highlight placed afresh.
    animation_->stop();
    highlight_ = selected_ ? segmentRect(*selected_) : QRectF();
    updateGeometry();
    update();
}

void GlassSegmentedControl::setAccent(const QColor& accent)
{
    if (accent == accent_)
        return;
    accent_ = accent;
    update();
}

void GlassSegmentedControl::setSelectedIndex(std::optional<int> index)
{
    // Pages hand the same index back with every refresh: neither a repaint nor a stopped slide.
    if (index == selected_)
        return;
    // Stopped first, since another animation step would overwrite the highlight set below.
    animation_->stop();
    selected_ = index;
    highlight_ = index ? segmentRect(*index) : QRectF();
    update();
}

// The outer padding and the gaps between segments belong to no segment and give -1.
int GlassSegmentedControl::segmentAt(const QPointF& point) const
{
    for (int i = 0; i < count(); ++i)
        if (segmentRect(i).contains(point))
            return i;
    return -1;
}

void GlassSegmentedControl::mousePressEvent(QMouseEvent* event)
{
    // Another button or a press beside the segments clears the remembered one; the ignored event
    // then passes on to the parent widget.
    pressedSegment_ = event->button() == Qt::LeftButton ? segmentAt(event->position()) : -1;
    if (pressedSegment_ < 0)
        event->ignore();
}

void GlassSegmentedControl::mouseReleaseEvent(QMouseEvent* event)
{
    // Taken and cleared in one step, so any release ends the press, also one that selects nothing.
    const int pressed = std::exchange(pressedSegment_, -1);
    if (pressed < 0 || event->button() != Qt::LeftButton || segmentAt(event->position()) != pressed) {
        event->ignore();
        return;
    }
    // Read before anything changes: a click during a slide starts the new one from where the
    // highlight is now.
    const QRectF from = highlight_;
    selected_ = pressed;
    const QRectF to = segmentRect(pressed);
    // With nothing highlighted before there is no start to slide from, and a click on the segment
    // already highlighted has nowhere to go; both set the rectangle directly.
    if (from.isValid() && from != to) {
        animation_->stop();
        animation_->setStartValue(from);
        animation_->setEndValue(to);
        animation_->start();
    } else {
        highlight_ = to;
    }
    update();
    // Emitted last, so a slot that reads selectedIndex() sees the new value, and one that hands
    // the same index back to setSelectedIndex leaves the slide running.
    emit segmentClicked(pressed);
}

void GlassSegmentedControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    // The key holds the one colour the track is drawn with; the size goes in through rect().
    CachedPaint::paint(painter, rect(), QStringLiteral("segmentedTrack:%1").arg(Theme::primaryLabel().rgba()),
                       [&](QPainter& track) {
                           track.fillPath(Glass::capsule(bounds), Theme::withOpacity(Theme::primaryLabel(), 0.06));
                           Glass::strokeInside(track, bounds, bounds.height() / 2,
                                               Theme::withOpacity(Theme::primaryLabel(), 0.08), 1);
                       });

    if (selected_ && *selected_ >= 0 && *selected_ < count() && highlight_.isValid()) {
        // A sliding highlight takes a new place each frame: kept only at rest.
        if (animation_->state() == QAbstractAnimation::Running)
            Glass::paintGlass(painter, Glass::capsule(highlight_), accent_, 0.26, Glass::Interaction::idle);
        else
            Glass::paintCachedGlass(painter, highlight_, std::min(highlight_.width(), highlight_.height()) / 2, accent_,
                                    0.26, Glass::Interaction::idle);
    }

    for (int i = 0; i < count(); ++i) {
        // An empty selection compares unequal to every index, so all segments then get the
        // secondary colour.
        const bool selected = selected_ == i;
        const QRectF segment = segmentRect(i);
        const QColor color = selected ? Theme::primaryLabel() : Theme::secondaryLabel();
        double x = segment.left() + labelPaddingX;
        if (hasIcon(i)) {
            Symbols::paint(painter, QRectF(x, segment.top(), iconSize(), segment.height()), iconNames_[i], color,
                           iconSize());
            x += iconSize() + iconSpacing;
        }
        painter.setFont(labelFont(selected));
        painter.setPen(color);
        // Left-aligned from a start that does not depend on the weight, so the text does not shift
        // when the selection changes.
        painter.drawText(QRectF(x, segment.top(), segment.right() - labelPaddingX - x, segment.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, labels_[i]);
    }
}

}
