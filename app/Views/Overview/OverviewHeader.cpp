/*
 * Paints a two-line header, a bold title with a smaller machine line below, directly with QPainter
 * instead of child labels. refresh() fetches both texts and requests a repaint only if one of them
 * changed. sizeHint() and paintEvent() take their metrics from the same font helpers, which keeps
 * the reserved height and the drawn lines in step.
 */
#include "app/Views/Overview/OverviewHeader.hpp"

#include "app/Design/OutsideText.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/Overview/OverviewModel.hpp"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace orvantis {

namespace {
QFont titleFont() { return TextStyles::system(26, QFont::Bold); }
QFont lineFont() { return TextStyles::subheadline(); }
constexpr double lineSpacing = 3;
}

OverviewHeader::OverviewHeader(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The height is computed once here; only the width follows the layout.
    setFixedHeight(sizeHint().height());
}

QSize OverviewHeader::sizeHint() const
{
    // Rounded up, so a fractional font height does not cut the lower line.
    return {480, static_cast<int>(std::ceil(QFontMetricsF(titleFont()).height() + lineSpacing +
                                            QFontMetricsF(lineFont()).height()))};
}

QSize OverviewHeader::minimumSizeHint() const { return {120, sizeHint().height()}; }

void OverviewHeader::refresh(const TelemetryStore& store)
{
    QString title = OverviewModel::title(store.lang());
    // The brand comes from the host: one plain line.
    QString line = OutsideText::plain(OverviewModel::machineLine(store.hardware(), store.lang()));
    // Refreshes that bring the same texts end here, without a repaint or accessibility update.
    if (title == title_ && line == machineLine_)
        return;
    title_ = std::move(title);
    machineLine_ = std::move(line);
    setAccessibleName(title_);
    setAccessibleDescription(machineLine_);
    update();
}

void OverviewHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFontMetricsF titleMetrics(titleFont());
    const QFontMetricsF lineMetrics(lineFont());
    painter.setFont(titleFont());
    painter.setPen(Theme::primaryLabel());
    // Only the painted text is shortened to the width; title_ and the accessible name keep it
    // whole.
    painter.drawText(QRectF(0, 0, width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(title_, Qt::ElideRight, width()));
    painter.setFont(lineFont());
    painter.setPen(Theme::secondaryLabel());
    // The offset repeats the sum used in sizeHint(), so a change to the spacing must reach both.
    painter.drawText(QRectF(0, titleMetrics.height() + lineSpacing, width(), lineMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, lineMetrics.elidedText(machineLine_, Qt::ElideRight, width()));
}

}
