/*
 * Builds the metric tiles and top process rows once, then refills the same widgets from the store.
 * The section's refresh() turns store values into texts and colours through CPUPageModel and hands
 * them to each tile and row. Those compare the new values with the ones they hold and repaint only
 * on a difference. A click on a row travels the other way, as a jump request to the store. The
 * constructor fills nothing in and listens to no store signal, so the owner has to call refresh()
 * for the first values and after each change.
 */
#include "app/Views/CPU/CPUMetricsSection.hpp"

#include "app/Design/Glass.hpp"
#include "app/Design/OutsideText.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/Components/AppIconCache.hpp"
#include "app/Views/Components/GlassSectionCard.hpp"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace orvantis {

namespace {

constexpr double tilePadding = 10;
constexpr double rowPaddingX = 8;
constexpr double rowPaddingY = 5;
constexpr double iconSide = 18;
constexpr double rowSpacing = 8;
constexpr int topCardWidth = 320;

// Measuring and painting both take their fonts from these functions. A font changed in only one of
// the two places would make the fixed heights stop matching the text.
QFont tileTitleFont() { return TextStyles::caption2(); }
QFont tileValueFont() { return TextStyles::subheadline(QFont::DemiBold); }
QFont rowNameFont() { return TextStyles::subheadline(); }
QFont rowFigureFont() { return TextStyles::subheadline(QFont::DemiBold); }

}

CPUInfoTile::CPUInfoTile(QWidget* parent)
    : QWidget(parent)
{
    // The width follows the grid column, while the height is measured once here, from the fonts in
    // force at construction.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
}

QSize CPUInfoTile::sizeHint() const
{
    // Padding above and below, the two text lines and a gap of 3 between them. Lines of 13 and 16
    // px give 20 + 13 + 3 + 16 = 52. Rounding up keeps a fractional font height from cutting off
    // the lower line.
    return {140, static_cast<int>(std::ceil(2 * tilePadding + QFontMetricsF(tileTitleFont()).height() + 3 +
                                            QFontMetricsF(tileValueFont()).height()))};
}

// The tiny minimum width lets the grid squeeze its columns; long texts are then elided in
// paintEvent() rather than widening the card.
QSize CPUInfoTile::minimumSizeHint() const { return {10, sizeHint().height()}; }

void CPUInfoTile::setTile(const CPUPageModel::MetricTile& tile)
{
    // Refreshes often bring the same texts, and this return spares the repaint and the
    // accessibility updates.
    if (tile.title == tile_.title && tile.value == tile_.value)
        return;
    tile_ = tile;
    setAccessibleName(tile_.title);
    setAccessibleDescription(tile_.value);
    update();
}

void CPUInfoTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Glass::fillCachedRoundedRect(painter, QRectF(rect()), 12, Theme::withOpacity(Theme::primaryLabel(), 0.04));
    const QRectF inner = QRectF(rect()).adjusted(tilePadding, tilePadding, -tilePadding, -tilePadding);
    const QFontMetricsF title(tileTitleFont());
    const QFontMetricsF value(tileValueFont());
    painter.setFont(tileTitleFont());
    painter.setPen(Theme::secondaryLabel());
    painter.drawText(QRectF(inner.left(), inner.top(), inner.width(), title.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     title.elidedText(tile_.title, Qt::ElideRight, inner.width()));
    painter.setFont(tileValueFont());
    painter.setPen(Theme::primaryLabel());
    // The value starts below the caption by the same gap of 3 that sizeHint() counts, so the two
    // must change together.
    painter.drawText(QRectF(inner.left(), inner.top() + title.height() + 3, inner.width(), value.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, value.elidedText(tile_.value, Qt::ElideRight, inner.width()));
}

CPUProcessRow::CPUProcessRow(QWidget* parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
}

QSize CPUProcessRow::sizeHint() const
{
    const double text = std::max(QFontMetricsF(rowNameFont()).height(), QFontMetricsF(rowFigureFont()).height());
    // The taller of text and icon decides: with 16 px text the 18 px icon wins, giving 18 + 10 =
    // 28.
    return {topCardWidth, static_cast<int>(std::ceil(std::max(text, iconSide) + 2 * rowPaddingY))};
}

QSize CPUProcessRow::minimumSizeHint() const { return {120, sizeHint().height()}; }

void CPUProcessRow::setProcess(const ProcessEntry& entry, const CPUPageModel::ProcessFigure& figure)
{
    // The icon lookup depends on both the path and the GUI flag, so the key joins them. The digit
    // is always present, so the key is never empty and a fresh row cannot match its initial empty
    // key.
    const QString iconKey = QString::fromStdString(entry.executablePath) + (entry.isGUIApp ? u'1' : u'0');
    // The name is cleaned before the comparison because name_ holds the cleaned form.
    QString name = OutsideText::plain(entry.name);
    if (entry.pid == pid_ && name == name_ && figure.text == figure_.text && figure.color == figure_.color &&
        iconKey == iconKey_)
        return;
    pid_ = entry.pid;
    // Another process with the same executable and flag keeps the pixmap already held; only a new
    // key goes to the icon cache.
    if (iconKey != iconKey_) {
        iconKey_ = iconKey;
        icon_ = AppIconCache::shared().icon(QString::fromStdString(entry.executablePath), entry.isGUIApp);
    }
    name_ = std::move(name);
    figure_ = figure;
    setAccessibleName(name_);
    setAccessibleDescription(QStringLiteral("PID ") + QString::number(pid_) + QStringLiteral(" · ") + figure_.text);
    update();
}

void CPUProcessRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds(rect());
    // The background is twice as strong while the button is held down.
    Glass::fillCachedRoundedRect(painter, bounds, 8, Theme::withOpacity(Theme::primaryLabel(), isDown() ? 0.08 : 0.04));
    const QRectF icon(rowPaddingX, (height() - iconSide) / 2, iconSide, iconSide);
    if (!icon_.isNull())
        painter.drawPixmap(icon, icon_, QRectF(icon_.rect()));
    const QFontMetricsF figureMetrics(rowFigureFont());
    // The figure is measured first and kept whole; the name gets what is left. In a row 320 wide
    // with a figure advance of 40, the figure starts at 320 - 8 - 41 = 271, the name at 26 + 8 =
    // 34, leaving 271 - 8 - 34 = 229.
    const double figureWidth = figureMetrics.horizontalAdvance(figure_.text) + 1;
    const QRectF figure(width() - rowPaddingX - figureWidth, 0, figureWidth, height());
    painter.setFont(rowFigureFont());
    painter.setPen(figure_.color);
    painter.drawText(figure, Qt::AlignRight | Qt::AlignVCenter, figure_.text);
    const double left = icon.right() + rowSpacing;
    // In a very narrow row the difference can turn negative, so the room stops at zero.
    const double room = std::max(figure.left() - rowSpacing - left, 0.0);
    const QFontMetricsF nameMetrics(rowNameFont());
    painter.setFont(rowNameFont());
    painter.setPen(Theme::primaryLabel());
    painter.drawText(QRectF(left, 0, room, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     nameMetrics.elidedText(name_, Qt::ElideRight, room));
}

CPUMetricsSection::CPUMetricsSection(TelemetryStore& store, QWidget* parent)
    : QWidget(parent)
    , store_(store)
{
    setObjectName(QStringLiteral("cpuMetricsSection"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);

    metricsCard_ = new GlassSectionCard(QString(), std::nullopt, QStringLiteral("info.circle"), Theme::cpuUser(), this);
    metricsCard_->setObjectName(QStringLiteral("cpuMetricsCard"));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(10);
    // Tiles fill the grid row by row: index 5 lands in row 1, column 2. The order is that of
    // CPUPageModel::metricTiles().
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
        tiles_[i] = new CPUInfoTile(metricsCard_);
        grid->addWidget(tiles_[i], static_cast<int>(i / 3), static_cast<int>(i % 3));
    }
    for (int column = 0; column < 3; ++column)
        grid->setColumnStretch(column, 1);
    metricsCard_->contentLayout()->addLayout(grid);
    row->addWidget(metricsCard_, 1, Qt::AlignTop);

    topCard_ = new GlassSectionCard(QString(), std::nullopt, QStringLiteral("flame"), Theme::cpuSystem(), this);
    topCard_->setObjectName(QStringLiteral("cpuTopProcessesCard"));
    topCard_->setFixedWidth(topCardWidth);
    topCard_->contentLayout()->setSpacing(6);
    // The loop variable is a reference so that the new pointer is stored in rows_. The click
    // handler copies that pointer and asks for the pid at click time, since a row shows different
    // processes over its life.
    for (CPUProcessRow*& processRow : rows_) {
        processRow = new CPUProcessRow(topCard_);
        processRow->hide();
        connect(processRow, &QAbstractButton::clicked, this,
                [this, processRow] { store_.jumpToProcess(processRow->pid()); });
        topCard_->contentLayout()->addWidget(processRow);
    }
    row->addWidget(topCard_, 0, Qt::AlignTop);
}

std::vector<CPUProcessRow*> CPUMetricsSection::rows() const
{
    std::vector<CPUProcessRow*> shown;
    // isHidden() reflects the row's own hide() and show(), so the answer holds even while the
    // whole page is off screen.
    for (CPUProcessRow* processRow : rows_)
        if (!processRow->isHidden())
            shown.push_back(processRow);
    return shown;
}

void CPUMetricsSection::refresh()
{
    const ResolvedLanguage language = store_.lang();
    metricsCard_->setTitle(CPUPageModel::metricsTitle(language));
    topCard_->setTitle(CPUPageModel::topProcessesTitle(language));
    const auto metrics = CPUPageModel::metricTiles(store_.currentCPU(), store_.processCount(),
                                                   store_.totalThreadCount(), store_.hardware(), language);
    for (std::size_t i = 0; i < tiles_.size(); ++i)
        tiles_[i]->setTile(metrics[i]);
    const std::vector<ProcessEntry>& top = store_.topCPUProcesses();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        // With three processes, rows 3 and 4 are hidden. They keep their old contents, which
        // setProcess() replaces before they are shown again. Entries past the fifth are ignored.
        if (i >= top.size()) {
            rows_[i]->hide();
            continue;
        }
        rows_[i]->setProcess(top[i], CPUPageModel::processFigure(top[i], store_.useNormalizedCPUScale(), language));
        rows_[i]->show();
    }
}

}
