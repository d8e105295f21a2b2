/*
 * Paints the HUD's figures in one of three layouts: a single row of tags, labelled bars, or two
 * rows of tags. setContent() turns the figures into ready texts, colours and ratios, and both
 * sizeHint() and paintEvent() work from those stored lists. The measuring and painting code repeat
 * the same gaps and row heights, so a change in one must be made in the other or text will be cut
 * off.
 */
#include "app/Views/HUD/HudBody.hpp"

#include "app/Design/Glass.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace orvantis {

namespace {

// The bar layout splits its width into label, gap, track, gap and value: 34 + 8 + 126 + 8 + 44 =
// 220. The track gets what the other columns leave.
constexpr int compactWidth = 220;
constexpr int devWidth = 264;
constexpr int labelWidth = 34;
constexpr int valueWidth = 44;
constexpr int barHeight = 6;
constexpr int rowSpacing = 6;

QFont tagLabelFont() { return TextStyles::system(10, QFont::DemiBold); }
QFont tagValueFont() { return TextStyles::caption(QFont::Bold); }
QFont barLabelFont() { return TextStyles::caption2(QFont::DemiBold); }
QFont barValueFont() { return TextStyles::caption2(QFont::Bold); }

}

HudBody::HudBody(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Fixed in both directions, so a layout gives the body exactly its sizeHint().
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void HudBody::setContent(HudLayoutMode layout, const HudModel::Figures& figures, ResolvedLanguage language)
{
    // Only the list of the chosen layout is filled. The others stay empty and replace the members
    // below, so nothing from an earlier layout lingers.
    std::vector<HudModel::Tag> tags;
    std::vector<HudModel::Bar> bars;
    std::array<std::vector<HudModel::Tag>, 2> devRows;
    switch (layout) {
    case HudLayoutMode::microPill:
        tags = HudModel::microPill(figures, language);
        break;
    case HudLayoutMode::compactBars:
        bars = HudModel::compactBars(figures, language);
        break;
    case HudLayoutMode::aiDev:
        devRows = HudModel::aiDev(figures, language);
        break;
    }
    // A sample that shows the same texts, colours and bars repaints nothing.
    if (layout == layout_ && tags == tags_ && bars == bars_ && devRows == devRows_)
        return;
    // Taken before the members change, because sizeHint() is computed from them.
    const QSize before = sizeHint();
    layout_ = layout;
    tags_ = std::move(tags);
    bars_ = std::move(bars);
    devRows_ = std::move(devRows);
    // Only the pill's width follows its texts: the panel relays out when the size really changes.
    if (sizeHint() != before)
        updateGeometry();
    update();
}

void HudBody::setOpacity(double opacity)
{
    if (opacity == opacity_)
        return;
    opacity_ = opacity;
    update();
}

double HudBody::rowHeight() const
{
    // Labels and values use different fonts, so the taller one sets the row height, rounded up to
    // whole pixels.
    return std::ceil(std::max(QFontMetricsF(tagValueFont()).height(), QFontMetricsF(tagLabelFont()).height()));
}

double HudBody::tagsWidth(const std::vector<HudModel::Tag>& tags, int spacing) const
{
    const QFontMetricsF labels(tagLabelFont());
    const QFontMetricsF values(tagValueFont());
    double width = 0;
    for (std::size_t i = 0; i < tags.size(); ++i) {
        // The 4 is the gap between label and value. Two tags with 20 px labels and 30 px values
        // take 54 each, and with a spacing of 12 the row is 120 wide.
        width += labels.horizontalAdvance(tags[i].label) + 4 + values.horizontalAdvance(tags[i].value);
        if (i + 1 < tags.size())
            width += spacing;
    }
    return width;
}

QSize HudBody::sizeHint() const
{
    switch (layout_) {
    case HudLayoutMode::microPill:
        // One pixel more than the rounded-up width, since paintTags() draws the last value in a
        // box 1 px wider than its text.
        return QSize(static_cast<int>(std::ceil(tagsWidth(tags_, 12))) + 1, static_cast<int>(rowHeight()));
    case HudLayoutMode::compactBars: {
        const double line = std::ceil(QFontMetricsF(barValueFont()).height());
        const auto rows = static_cast<double>(bars_.size());
        // Gaps lie only between rows: four bars with a 14 px line need 4 * 14 + 3 * 6 = 74. The
        // lower bound keeps an empty list at 0 instead of -6.
        return QSize(compactWidth, static_cast<int>(rows * line + std::max(0.0, rows - 1) * rowSpacing));
    }
    case HudLayoutMode::aiDev:
        return QSize(devWidth, static_cast<int>(2 * rowHeight() + rowSpacing));
    }
    return {};
}

QRectF HudBody::barTrack(int row) const
{
    const double line = std::ceil(QFontMetricsF(barValueFont()).height());
    const double top = row * (line + rowSpacing);
    const double width = compactWidth - labelWidth - valueWidth - 2 * 8;
    // Centres the bar on its text line. With a 14 px line, row 1 starts at 20 and its track at 20
    // + (14 - 6) / 2 = 24.
    return QRectF(labelWidth + 8, top + (line - barHeight) / 2, width, barHeight);
}

QRectF HudBody::barFill(int row) const
{
    const QRectF track = barTrack(row);
    // A row past the end of the list counts as ratio 0 instead of reading outside the vector.
    const double ratio = row < static_cast<int>(bars_.size()) ? bars_[static_cast<std::size_t>(row)].ratio : 0;
    return QRectF(track.topLeft(), QSizeF(HudModel::barFillWidth(ratio, track.width()), track.height()));
}

void HudBody::paintTags(QPainter& painter, const std::vector<HudModel::Tag>& tags, double y, int spacing) const
{
    const QFontMetricsF labels(tagLabelFont());
    const QFontMetricsF values(tagValueFont());
    const double height = rowHeight();
    double x = 0;
    for (const HudModel::Tag& tag : tags) {
        const double labelW = labels.horizontalAdvance(tag.label);
        const double valueW = values.horizontalAdvance(tag.value);
        painter.setFont(tagLabelFont());
        painter.setPen(Theme::secondaryLabel());
        // The extra pixel keeps rounding from clipping the end of the text; it is not added to x,
        // so spacing still matches tagsWidth().
        painter.drawText(QRectF(x, y, labelW + 1, height), Qt::AlignLeft | Qt::AlignVCenter, tag.label);
        x += labelW + 4;
        painter.setFont(tagValueFont());
        painter.setPen(tag.color);
        painter.drawText(QRectF(x, y, valueW + 1, height), Qt::AlignLeft | Qt::AlignVCenter, tag.value);
        x += valueW + spacing;
    }
}

void HudBody::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity_);
    switch (layout_) {
    case HudLayoutMode::microPill:
        // The spacing of 12 must equal the one sizeHint() passes to tagsWidth(), or the last tag
        // would not fit.
        paintTags(painter, tags_, 0, 12);
        break;
    case HudLayoutMode::compactBars: {
        const double line = std::ceil(QFontMetricsF(barValueFont()).height());
        for (std::size_t i = 0; i < bars_.size(); ++i) {
            const HudModel::Bar& bar = bars_[i];
            // Same row step as in barTrack(), which keeps label, track and value on one line.
            const double top = static_cast<double>(i) * (line + rowSpacing);
            painter.setFont(barLabelFont());
            painter.setPen(Theme::secondaryLabel());
            painter.drawText(QRectF(0, top, labelWidth, line), Qt::AlignLeft | Qt::AlignVCenter, bar.label);
            const QRectF track = barTrack(static_cast<int>(i));
            painter.fillPath(Glass::capsule(track), Theme::withOpacity(Theme::primaryLabel(), 0.1));
            painter.fillPath(Glass::capsule(barFill(static_cast<int>(i))), bar.color);
            painter.setFont(barValueFont());
            painter.setPen(bar.color);
            painter.drawText(QRectF(compactWidth - valueWidth, top, valueWidth, line), Qt::AlignRight | Qt::AlignVCenter,
                bar.value);
        }
        break;
    }
    case HudLayoutMode::aiDev:
        paintTags(painter, devRows_[0], 0, 10);
        // The second row starts one row height and one gap down, matching the height in
        // sizeHint(). The width here is fixed and does not grow with long texts.
        paintTags(painter, devRows_[1], rowHeight() + rowSpacing, 10);
        break;
    }
}

}
