/*
 * Draws how physical memory is split: a proportional bar, a legend beneath it, and the card that
 * holds and feeds both. Data enters through the card's refresh, which builds one segment array
 * from the snapshot and hands it to both children, so their colours and order agree. Each child
 * compares the new values with those it stored and asks for a repaint only when something differs.
 * Painting then works from the stored values and the current width, so a resize needs no new data.
 */
#include "app/Views/Memory/MemoryCompositionCard.hpp"

#include "app/Design/Glass.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace orvantis {

namespace {

QFont nameFont() { return TextStyles::caption2(); }
QFont valueFont() { return TextStyles::caption(QFont::Bold); }
constexpr double swatch = 10;

}

MemoryCompositionBar::MemoryCompositionBar(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The height is pinned to barHeight because segmentRects derives the segments' height from
    // that constant and not from height().
    setFixedHeight(static_cast<int>(barHeight));
    setMinimumWidth(40);
}

void MemoryCompositionBar::setSegments(const std::array<MemoryPageModel::Segment, 4>& segments, std::uint64_t total)
{
    // Names are compared as well as sizes, since a language change alters only the names and must
    // still reach the accessible name. The loop stops at the first difference.
    bool same = total == total_;
    for (std::size_t i = 0; same && i < segments.size(); ++i)
        same = segments[i].bytes == segments_[i].bytes && segments[i].name == segments_[i].name &&
               segments[i].color == segments_[i].color;
    if (same)
        return;
    segments_ = segments;
    total_ = total;
    // The accessible name carries only the names; the sizes are in the legend's.
    QStringList parts;
    for (const MemoryPageModel::Segment& segment : segments_)
        parts << segment.name;
    setAccessibleName(parts.join(QStringLiteral(", ")));
    update();
}

// Turns the model's one-dimensional spans into widget rectangles: the padding shifts them right
// and down, and the height is 28 - 2 * 3 = 22. In a widget 406 wide the inner width is 400, and a
// span from 0 to 100 becomes a rectangle from x = 3 to x = 103.
std::array<QRectF, 4> MemoryCompositionBar::segmentRects() const
{
    std::array<std::uint64_t, 4> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = segments_[i].bytes;
    // A widget narrower than both paddings would give a negative width; at 0 segmentSpans returns
    // only empty spans.
    const double inner = std::max(width() - 2 * padding, 0.0);
    const auto spans = MemoryPageModel::segmentSpans(bytes, total_, inner);
    std::array<QRectF, 4> rects{};
    // A span clipped away at the track's end has equal ends and keeps the default empty rectangle,
    // which paintEvent skips.
    for (std::size_t i = 0; i < spans.size(); ++i)
        if (spans[i].second > spans[i].first)
            rects[i] = QRectF(padding + spans[i].first, padding, spans[i].second - spans[i].first, barHeight - 2 * padding);
    return rects;
}

void MemoryCompositionBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The track is filled first, so memory that no segment accounts for shows as bare track.
    painter.fillPath(Glass::roundedRect(QRectF(rect()), 10), Theme::withOpacity(Theme::primaryLabel(), 0.06));
    const std::array<QRectF, 4> rects = segmentRects();
    for (std::size_t i = 0; i < rects.size(); ++i) {
        if (rects[i].isEmpty())
            continue;
        QLinearGradient gradient(rects[i].topLeft(), rects[i].bottomLeft());
        gradient.setColorAt(0, segments_[i].color.lighter(115));
        gradient.setColorAt(1, segments_[i].color);
        painter.fillPath(Glass::roundedRect(rects[i], 6), gradient);
    }
}

MemoryCompositionLegend::MemoryCompositionLegend(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The height is taken from the font metrics once, here; paintEvent lays out its two text lines
    // within it.
    setFixedHeight(sizeHint().height());
}

// Two text lines with one unit between them, rounded up so that fractional font heights still fit:
// 13.2 and 15.4 give 29.6, so 30.
QSize MemoryCompositionLegend::sizeHint() const
{
    return {640, static_cast<int>(std::ceil(QFontMetricsF(nameFont()).height() + 1 + QFontMetricsF(valueFont()).height()))};
}

QSize MemoryCompositionLegend::minimumSizeHint() const { return {200, sizeHint().height()}; }

// Sizes are formatted before the comparison, so a change too small to alter the text causes no
// repaint. Index 4 of the names and values is the free memory, which has no swatch and therefore
// no colour entry.
void MemoryCompositionLegend::setEntries(const std::array<MemoryPageModel::Segment, 4>& segments,
                                         const QString& freeTitle, const QString& freeValue, ResolvedLanguage language)
{
    std::array<QString, 5> names;
    std::array<QString, 5> values;
    std::array<QColor, 4> colors;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        names[i] = segments[i].name;
        values[i] = MemoryPageModel::gigabytes(segments[i].bytes, language);
        colors[i] = segments[i].color;
    }
    names[4] = freeTitle;
    values[4] = freeValue;
    if (names == names_ && values == values_ && colors == colors_)
        return;
    names_ = std::move(names);
    values_ = std::move(values);
    colors_ = colors;
    // Must follow the assignments, because texts() reads the stored names and values.
    setAccessibleName(texts().join(QStringLiteral(", ")));
    update();
}

// Lists all five entries, including those paintEvent leaves out for lack of room.
QStringList MemoryCompositionLegend::texts() const
{
    QStringList result;
    for (std::size_t i = 0; i < names_.size(); ++i)
        result << names_[i] + QStringLiteral(": ") + values_[i];
    return result;
}

void MemoryCompositionLegend::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetricsF nameMetrics(nameFont());
    const QFontMetricsF valueMetrics(valueFont());
    const double lineHeight = nameMetrics.height();
    // The free memory sits at the right; the segments take what is left.
    const double freeWidth = std::max(nameMetrics.horizontalAdvance(names_[4]), valueMetrics.horizontalAdvance(values_[4]));
    const double limit = width() - freeWidth - 16;
    double x = 0;
    for (std::size_t i = 0; i < colors_.size(); ++i) {
        const double textWidth = std::max(nameMetrics.horizontalAdvance(names_[i]), valueMetrics.horizontalAdvance(values_[i]));
        // An entry is drawn whole or not at all, and the first that does not fit ends the loop,
        // even if a later one is shorter. With 50 units of text an entry needs 10 + 7 + 50 = 67,
        // and the next one starts at x + 83.
        if (x + swatch + 7 + textWidth > limit)
            break;
        painter.setPen(Qt::NoPen);
        painter.fillPath(Glass::roundedRect(QRectF(x, (height() - swatch) / 2, swatch, swatch), 3), colors_[i]);
        const double textX = x + swatch + 7;
        painter.setFont(nameFont());
        painter.setPen(Theme::secondaryLabel());
        painter.drawText(QRectF(textX, 0, textWidth + 1, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, names_[i]);
        painter.setFont(valueFont());
        painter.setPen(Theme::primaryLabel());
        painter.drawText(QRectF(textX, lineHeight + 1, textWidth + 1, valueMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         values_[i]);
        x = textX + textWidth + 16;
    }
    // Drawn at any width, since its space was reserved before the segments were laid out.
    const QRectF freeRect(width() - freeWidth, 0, freeWidth, height());
    painter.setFont(nameFont());
    painter.setPen(Theme::secondaryLabel());
    painter.drawText(QRectF(freeRect.left(), 0, freeWidth, lineHeight), Qt::AlignRight | Qt::AlignVCenter, names_[4]);
    painter.setFont(valueFont());
    painter.setPen(Theme::primaryLabel());
    painter.drawText(QRectF(freeRect.left(), lineHeight + 1, freeWidth, valueMetrics.height()),
                     Qt::AlignRight | Qt::AlignVCenter, values_[4]);
}

// Titles and figures stay empty until the first refresh. Both children are parented to the card,
// so Qt deletes them with it.
MemoryCompositionCard::MemoryCompositionCard(QWidget* parent)
    : GlassSectionCard(QString(), QString(), QStringLiteral("chart.bar.xaxis"), Theme::ramApp(), parent)
{
    setObjectName(QStringLiteral("memoryCompositionCard"));
    contentLayout()->setSpacing(14);
    bar_ = new MemoryCompositionBar(this);
    bar_->setObjectName(QStringLiteral("memoryCompositionBar"));
    contentLayout()->addWidget(bar_);
    legend_ = new MemoryCompositionLegend(this);
    contentLayout()->addWidget(legend_);
}

// Also works without a snapshot: the segments are then zero, the total comes from the hardware and
// the free value is formatted from 0. The titles are set on each call because the language may
// have changed.
void MemoryCompositionCard::refresh(const std::optional<MemorySnapshot>& memory, const HardwareInfo& hardware,
                                    ResolvedLanguage language)
{
    setTitle(MemoryPageModel::compositionTitle(language));
    setSubtitle(MemoryPageModel::compositionSubtitle(language));
    const auto segments = MemoryPageModel::segments(memory, language);
    bar_->setSegments(segments, MemoryPageModel::compositionTotal(memory, hardware));
    legend_->setEntries(segments, MemoryPageModel::freeTitle(language),
                        MemoryPageModel::gigabytes(memory ? memory->freeBytes : 0, language), language);
}

}
