/*
 * Arranges four pills in a grid of four, two or one columns, depending on the width and on the
 * widest text. setPills() brings new contents and targets, and resizeEvent() brings a new width;
 * both let columnsFor() choose and placePills() rearrange. The current column count also feeds
 * back into the choice, which makes the layout reluctant to widen again.
 */
#include "app/Views/Overview/OverviewKpiStrip.hpp"

#include "app/State/TelemetryStore.hpp"
#include "app/Views/Components/GlassKPIPill.hpp"

#include <QGridLayout>
#include <QResizeEvent>

#include <algorithm>

namespace orvantis {

namespace {
constexpr int spacing = 12;
// Going back to more columns wants this much to spare, so a figure that grows and shrinks by a digit
// at the edge does not flip the rows every sample.
constexpr int widenMargin = 8;
}

OverviewKpiStrip::OverviewKpiStrip(TelemetryStore& store, std::array<bool, 4> clickable, QWidget* parent)
    : QWidget(parent)
    , store_(store)
{
    grid_ = new QGridLayout(this);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(spacing);
    for (std::size_t i = 0; i < pills_.size(); ++i) {
        std::function<void()> action;
        // A pill that is not clickable keeps an empty action. The others look up their target at
        // the time of the click, so setPills() can change it without rebuilding the pill.
        if (clickable[i])
            action = [this, i] {
                if (targets_[i])
                    store_.setSelectedSection(*targets_[i]);
            };
        pills_[i] = new GlassKPIPill({}, std::move(action), this);
    }
    // columns_ is still 0 here, so this first placement is not skipped as unchanged.
    placePills(static_cast<int>(pills_.size()));
}

int OverviewKpiStrip::columnsFor(int width) const
{
    int widest = 0;
    for (const GlassKPIPill* pill : pills_)
        widest = std::max(widest, pill->wholeTextWidth());
    // Suppose the widest text needs 180 at width 776. Four columns give cells of (776 - 36) / 4 =
    // 185, enough to stay at four, but coming from two they would need 188, so the strip stays at
    // two. Three columns are not tried, as they would leave one pill alone in a row.
    for (const int columns : {4, 2}) {
        const int cell = (width - (columns - 1) * spacing) / columns;
        if (cell >= widest + (columns > columns_ ? widenMargin : 0))
            return columns;
    }
    return 1;
}

void OverviewKpiStrip::placePills(int columns)
{
    if (columns == columns_)
        return;
    columns_ = columns;
    for (GlassKPIPill* pill : pills_)
        grid_->removeWidget(pill);
    // Goes over all four columns, because one left over from a wider layout would keep its stretch
    // and take up room.
    for (int column = 0; column < 4; ++column)
        grid_->setColumnStretch(column, column < columns ? 1 : 0);
    // Fills row by row: with two columns, index 3 lands in row 1, column 1.
    for (std::size_t i = 0; i < pills_.size(); ++i)
        grid_->addWidget(pills_[i], static_cast<int>(i) / columns, static_cast<int>(i) % columns, Qt::AlignVCenter);
}

void OverviewKpiStrip::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placePills(columnsFor(event->size().width()));
}

void OverviewKpiStrip::setPills(const std::array<OverviewModel::Pill, 4>& pills)
{
    bool textsChanged = false;
    for (std::size_t i = 0; i < pills_.size(); ++i) {
        // Stored before the comparison below, so a new target takes effect even if the content is
        // the same.
        targets_[i] = pills[i].target;
        GlassKPIPill* pill = pills_[i];
        const GlassKPIPill::Content& content = pills[i].content;
        const GlassKPIPill::Content& shown = pill->content();
        if (shown.title == content.title && shown.value == content.value && shown.subtitle == content.subtitle &&
            shown.sparkValues == content.sparkValues && shown.accent == content.accent)
            continue;
        // Must be worked out before setContent() replaces the texts being compared.
        textsChanged = textsChanged || shown.title != content.title || shown.value != content.value ||
                       shown.subtitle != content.subtitle;
        pill->setContent(content);
        pill->setAccessibleName(content.title);
        pill->setAccessibleDescription(content.value + QStringLiteral(", ") + content.subtitle);
    }
    // Only texts affect the widest pill, so a sample that changes just the sparkline skips the
    // measuring.
    if (textsChanged && width() > 0)
        placePills(columnsFor(width()));
}

}
