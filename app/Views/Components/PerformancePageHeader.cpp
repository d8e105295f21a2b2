/*
 * Lays out and paints a page header from one Content value, and offers a capsule progress bar as a
 * free function. No geometry is stored: the size hints, boxRect, badgeRect, the tooltip hit test
 * and paintEvent all measure the current content with the same fonts and gaps, so a spacing
 * changed in one of them must change in the others. setContent is the entry point and decides
 * whether new content needs a new layout or only a repaint.
 */
#include "app/Views/Components/PerformancePageHeader.hpp"

#include "app/Design/Glass.hpp"
#include "app/Design/OutsideText.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"

#include <QFontMetricsF>
#include <QHash>
#include <QHelpEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace orvantis {

namespace {

QFont titleFont() { return TextStyles::system(26, QFont::Bold); }
QFont badgeFont() { return TextStyles::caption(QFont::DemiBold); }
QFont lineFont() { return TextStyles::subheadline(); }
QFont detailFont() { return TextStyles::caption(); }
QFont figureFont(double size) { return TextStyles::system(size, QFont::Bold); }

constexpr double spacing = 16;
constexpr double badgePadX = 10;
constexpr double badgePadY = 4;
constexpr double dotSide = 8;
constexpr double boxPadX = 16;
constexpr double boxPadY = 10;

double badgeWidth(const PerformancePageHeader::Badge& badge)
{
    // The dot's side plus a gap of 6 matches the step paintEvent takes before the text; if they
    // differ, the text no longer fits its capsule.
    const double dot = badge.dot ? dotSide + 6 : 0;
    return std::ceil(QFontMetricsF(badgeFont()).horizontalAdvance(badge.text) + dot + 2 * badgePadX);
}

double badgeHeight() { return std::ceil(QFontMetricsF(badgeFont()).height() + 2 * badgePadY); }

}

void paintCapsuleBar(QPainter& painter, const QRectF& rect, double fraction, const QColor& color, double trackOpacity)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(Glass::capsule(rect), Theme::withOpacity(Theme::primaryLabel(), trackOpacity));
    // A NaN width is undefined for QPainter.
    const double share = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    const double width = rect.width() * share;
    if (width > 0) {
        const QRectF fill(rect.left(), rect.top(), width, rect.height());
        QLinearGradient gradient(fill.topLeft(), fill.topRight());
        gradient.setColorAt(0, Theme::withOpacity(color, 0.75));
        gradient.setColorAt(1, color);
        painter.fillPath(Glass::capsule(fill), gradient);
    }
    painter.restore();
}

PerformancePageHeader::PerformancePageHeader(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // This measures the default content, with its figure size of 32; setContent sets the height
    // again when the content calls for it.
    setFixedHeight(sizeHint().height());
}

double PerformancePageHeader::boxWidth() const
{
    const double figure = QFontMetricsF(figureFont(content_.figureSize)).horizontalAdvance(content_.figure);
    const double detail = QFontMetricsF(detailFont()).horizontalAdvance(content_.detail);
    return std::ceil(std::max(figure, detail) + 2 * boxPadX);
}

double PerformancePageHeader::leftHeight() const
{
    // The badges may be taller than the title, so the row takes the larger height. The gap of 4 is
    // the one paintEvent leaves above the line.
    const double titleRow = std::max(QFontMetricsF(titleFont()).height(), badgeHeight());
    return titleRow + 4 + QFontMetricsF(lineFont()).height();
}

QSize PerformancePageHeader::sizeHint() const
{
    const double box = QFontMetricsF(figureFont(content_.figureSize)).height() + 2 +
                       QFontMetricsF(detailFont()).height() + 2 * boxPadY;
    // The height must hold the taller of the two sides, since each is centred vertically on its
    // own.
    return {640, static_cast<int>(std::ceil(std::max(leftHeight(), box)))};
}

QSize PerformancePageHeader::minimumSizeHint() const
{
    // The title and the box stay whole; badges and the line give way.
    const double title = QFontMetricsF(titleFont()).horizontalAdvance(content_.title);
    return {static_cast<int>(std::ceil(title + spacing + boxWidth())), sizeHint().height()};
}

void PerformancePageHeader::setContent(Content content)
{
    // Made plain before the comparison, because content_ holds the plain form; comparing the raw
    // line could report a change on each call.
    content.line = OutsideText::plain(content.line);
    if (content == content_)
        return;
    // For the figure only the number of characters counts, so a live value going from 42% to 43%
    // repaints without a new layout, while 9% to 10% triggers one. Badges and the line are left
    // out because neither size hint depends on them.
    const bool resized = content.figureSize != content_.figureSize || content.title != content_.title ||
                         content.figure.size() != content_.figure.size() || content.detail != content_.detail;
    content_ = std::move(content);
    setAccessibleName(content_.title);
    setAccessibleDescription(content_.line + QStringLiteral(" · ") + content_.figure + QStringLiteral(" · ") +
                             content_.detail);
    if (resized) {
        setFixedHeight(sizeHint().height());
        updateGeometry();
    }
    update();
}

QRectF PerformancePageHeader::boxRect() const
{
    const double w = boxWidth();
    const double h = QFontMetricsF(figureFont(content_.figureSize)).height() + 2 + QFontMetricsF(detailFont()).height() +
                     2 * boxPadY;
    // The box sits flush with the right edge, and paintEvent gives the left side whatever remains.
    // The height is built from the same terms as in sizeHint.
    return {width() - w, (height() - h) / 2, w, h};
}

QRectF PerformancePageHeader::badgeRect(std::size_t index) const
{
    if (index >= content_.badges.size())
        return {};
    const double top = (height() - leftHeight()) / 2;
    const double titleRow = std::max(QFontMetricsF(titleFont()).height(), badgeHeight());
    // Badges follow the title's full, unelided width, each one shifted by the widths of those
    // before it plus a gap of 10. In a narrow header this pushes them past the room on the left,
    // where paintEvent stops drawing them.
    double x = QFontMetricsF(titleFont()).horizontalAdvance(content_.title) + 10;
    for (std::size_t i = 0; i < index; ++i)
        x += badgeWidth(content_.badges[i]) + 10;
    return {x, top + (titleRow - badgeHeight()) / 2, badgeWidth(content_.badges[index]), badgeHeight()};
}

bool PerformancePageHeader::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        for (std::size_t i = 0; i < content_.badges.size(); ++i) {
            if (!content_.badges[i].toolTip.isEmpty() && badgeRect(i).contains(help->pos())) {
                QToolTip::showText(help->globalPos(), OutsideText::toolTip(content_.badges[i].toolTip), this);
                return true;
            }
        }
        // No badge with a tooltip is under the pointer. Ignoring the event lets Qt offer it to the
        // parent widget, while returning true keeps QWidget's own handling out of it.
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

void PerformancePageHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF box = boxRect();
    // Never negative, even when the box is wider than the header, so the text rectangles and
    // elision get a valid width.
    const double leftRoom = std::max(box.left() - spacing, 0.0);
    const double top = (height() - leftHeight()) / 2;
    const QFontMetricsF titleMetrics(titleFont());
    const double titleRow = std::max(titleMetrics.height(), badgeHeight());

    painter.setFont(titleFont());
    painter.setPen(Theme::primaryLabel());
    painter.drawText(QRectF(0, top, leftRoom, titleRow), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(content_.title, Qt::ElideRight, leftRoom));
    painter.setFont(badgeFont());
    for (std::size_t i = 0; i < content_.badges.size(); ++i) {
        const Badge& badge = content_.badges[i];
        const QRectF rect = badgeRect(i);
        // Badges run left to right, so once one does not fit, none after it can. A badge is shown
        // whole or not at all.
        if (rect.right() > leftRoom)
            break;
        Glass::paintGlass(painter, Glass::capsule(rect), badge.tint, badge.tintOpacity);
        double x = rect.left() + badgePadX;
        if (badge.dot) {
            painter.setBrush(*badge.dot);
            painter.setPen(Qt::NoPen);
            painter.drawEllipse(QRectF(x, rect.center().y() - dotSide / 2, dotSide, dotSide));
            x += dotSide + 6;
        }
        // Set for each badge, since drawing a dot leaves the painter without a pen.
        painter.setPen(badge.textColor.value_or(Theme::primaryLabel()));
        painter.drawText(QRectF(x, rect.top(), rect.right() - badgePadX - x, rect.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, badge.text);
    }
    const QFontMetricsF lineMetrics(lineFont());
    painter.setFont(lineFont());
    painter.setPen(Theme::secondaryLabel());
    painter.drawText(QRectF(0, top + titleRow + 4, leftRoom, lineMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     lineMetrics.elidedText(content_.line, Qt::ElideRight, leftRoom));

    // The glass depends on the colour scheme and the tint, so both go into the key; anything else
    // the lambda comes to read belongs there too. The texts are painted outside it, so a changing
    // figure does not alter the key.
    boxChrome_.paint(painter, box, qHashMulti(0, Theme::isDarkScheme(), content_.boxTint.rgba()),
        [&](QPainter& canvas, const QRectF& bounds) {
            canvas.setRenderHint(QPainter::Antialiasing);
            Glass::paintGlass(canvas, Glass::roundedRect(bounds, 18), content_.boxTint, 0.12);
        });
    const QFontMetricsF figureMetrics(figureFont(content_.figureSize));
    painter.setFont(figureFont(content_.figureSize));
    painter.setPen(content_.figureColor);
    // The rectangle ends boxPadX short of the box's right edge, which gives the right-aligned
    // figure its padding. The detail below uses the same width, so the two line up.
    painter.drawText(QRectF(box.left(), box.top() + boxPadY, box.width() - boxPadX, figureMetrics.height()),
                     Qt::AlignRight | Qt::AlignVCenter, content_.figure);
    painter.setFont(detailFont());
    painter.setPen(Theme::secondaryLabel());
    painter.drawText(QRectF(box.left(), box.top() + boxPadY + figureMetrics.height() + 2, box.width() - boxPadX,
                            QFontMetricsF(detailFont()).height()),
                     Qt::AlignRight | Qt::AlignVCenter, content_.detail);
}

}
