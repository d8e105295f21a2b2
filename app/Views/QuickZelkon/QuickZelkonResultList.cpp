/*
 * Keeps the palette's result rows and paints them. The model takes the items and the highlighted
 * row and signals which rows to repaint; the delegate then reads both straight from the model,
 * because data() gives out just text. Measuring and painting share the same fonts and insets, so a
 * change to one of them must suit both rowHeight and paint.
 */
#include "app/Views/QuickZelkon/QuickZelkonResultList.hpp"

#include "app/Design/Glass.hpp"
#include "app/Design/OutsideText.hpp"
#include "app/Design/Symbols.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace orvantis
{

namespace
{

constexpr double horizontalInset = 12;
constexpr double verticalInset = 8;
constexpr double symbolFrame = 24;
constexpr double spacing = 10;
constexpr double badgeHorizontal = 8;
constexpr double badgeVertical = 3;

// A static inside the function is built at the first call, not at program start, when there is no
// application object for fonts yet.
const QFont& titleFont()
{
    static const QFont font = TextStyles::subheadline(QFont::Medium);
    return font;
}
const QFont& subtitleFont()
{
    static const QFont font = TextStyles::caption2();
    return font;
}
const QFont& badgeFont()
{
    static const QFont font = TextStyles::caption2(QFont::Bold);
    return font;
}
const QFont& symbolFont()
{
    static const QFont font = TextStyles::subheadline(QFont::DemiBold);
    return font;
}

// Order and length count as well: ids 1, 2 against 2, 1 are not the same, while two empty lists
// are.
bool sameIDs(const std::vector<QuickZelkonResultItem>& a, const std::vector<QuickZelkonResultItem>& b)
{
    return std::ranges::equal(a, b, {}, &QuickZelkonResultItem::id, &QuickZelkonResultItem::id);
}

}

// Returns true when the rows themselves changed. With the same ids in the same order the contents
// are still replaced, but without a reset, which would make a view drop its selection and current
// row. The highlighted row is left alone either way, so choosing a new one after true is up to the
// caller.
bool QuickZelkonResultModel::setItems(std::vector<QuickZelkonResultItem> items)
{
    if (sameIDs(items_, items)) {
        items_ = std::move(items);
        // An empty list has no last row to name; three items signal rows 0 to 2.
        if (!items_.empty()) {
            emit dataChanged(index(0), index(static_cast<int>(items_.size()) - 1));
        }
        return false;
    }
    beginResetModel();
    items_ = std::move(items);
    endResetModel();
    return true;
}

void QuickZelkonResultModel::setHighlightedRow(int row)
{
    if (row == highlighted_) {
        return;
    }
    const int before = highlighted_;
    // Set before the signals, since a repaint asks for the new value. Going from row 2 to 5
    // repaints just those two.
    highlighted_ = row;
    for (const int changed : { before, row }) {
        // A row outside the list, such as -1, highlights nothing, and the former row may be gone
        // after a shorter list came in.
        if (changed >= 0 && changed < rowCount()) {
            emit dataChanged(index(changed), index(changed));
        }
    }
}

int QuickZelkonResultModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: the items have no children.
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

QVariant QuickZelkonResultModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const QuickZelkonResultItem& item = items_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return OutsideText::plain(item.title);
    // The painted row as one phrase for screen readers: title, subtitle, badge.
    case Qt::AccessibleTextRole:
        return OutsideText::plain(item.title) + QStringLiteral(", ") + OutsideText::plain(item.subtitle)
            + QStringLiteral(", ") + OutsideText::plain(item.badge);
    default:
        return {};
    }
}

// Two lines with 1 between them and 8 above and below, rounded up so nothing is clipped: lines of
// 17.2 and 14.1 give 48.3, hence 49.
int QuickZelkonRowDelegate::rowHeight()
{
    const double text = QFontMetricsF(titleFont()).height() + 1 + QFontMetricsF(subtitleFont()).height();
    return static_cast<int>(std::ceil(verticalInset * 2 + text));
}

QSize QuickZelkonRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return { option.rect.width(), rowHeight() };
}

void QuickZelkonRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const QuickZelkonResultModel*>(index.model());
    // The cast fails for another model, such as a proxy, and for an invalid index, which has no
    // model.
    if (model == nullptr || index.row() >= model->rowCount()) {
        return;
    }
    const QuickZelkonResultItem& item = model->items()[static_cast<std::size_t>(index.row())];
    const QRectF row = QRectF(option.rect);
    // The view uses the same painter for other rows, so font, pen and hints are put back at the
    // end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The highlight comes from the model, not from the view's selection state.
    if (index.row() == model->highlightedRow()) {
        painter->fillPath(Glass::roundedRect(row, 10), Theme::withOpacity(item.accent, 0.18));
    }

    const double symbolSize = QFontMetricsF(symbolFont()).ascent();
    const QRectF symbolBox(row.left() + horizontalInset, row.top(), symbolFrame, row.height());
    Symbols::paint(*painter, symbolBox, QString::fromStdString(item.systemImage), item.accent, symbolSize);

    const QString badge = OutsideText::plain(item.badge);
    const QFontMetricsF badgeMetrics(badgeFont());
    // Without a badge the box has no width but keeps its place at the right inset, so the text
    // runs on to it. In a row 400 wide the text starts at 46; it gets 332 with no badge and 276
    // with one 56 wide.
    const double badgeWidth = badge.isEmpty() ? 0 : badgeMetrics.horizontalAdvance(badge) + badgeHorizontal * 2;
    const double badgeHeight = badgeMetrics.height() + badgeVertical * 2;
    const QRectF badgeBox(row.right() - horizontalInset - badgeWidth, row.center().y() - badgeHeight / 2, badgeWidth,
        badgeHeight);
    if (!badge.isEmpty()) {
        painter->fillPath(Glass::capsule(badgeBox), Theme::withOpacity(item.accent, 0.14));
        painter->setFont(badgeFont());
        painter->setPen(item.accent);
        painter->drawText(badgeBox, Qt::AlignCenter, badge);
    }

    const double textLeft = symbolBox.right() + spacing;
    // In a very narrow row the badge would reach over the text's start; the width then stops at 0
    // instead of going negative.
    const double textWidth = std::max(0.0, badgeBox.left() - spacing - textLeft);
    const QFontMetricsF titleMetrics(titleFont());
    const QFontMetricsF subtitleMetrics(subtitleFont());
    const double textHeight = titleMetrics.height() + 1 + subtitleMetrics.height();
    // The two lines are centred as one block, with the same sum as in rowHeight.
    const double top = row.center().y() - textHeight / 2;
    painter->setFont(titleFont());
    painter->setPen(Theme::primaryLabel());
    painter->drawText(QRectF(textLeft, top, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        OutsideText::oneLine(item.title, titleFont(), textWidth));
    painter->setFont(subtitleFont());
    painter->setPen(Theme::secondaryLabel());
    painter->drawText(QRectF(textLeft, top + titleMetrics.height() + 1, textWidth, subtitleMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter, OutsideText::oneLine(item.subtitle, subtitleFont(), textWidth));
    painter->restore();
}

}
