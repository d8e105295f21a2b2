/*
 * Shows the memory figures as a grid of tiles beside a short list of top processes. The widgets
 * are all made once in the constructor; refresh then pulls the language, the snapshot and the
 * process list from the store and writes them into the existing tiles and rows, hiding rows that
 * have no process. A row remembers the process id it was last given, and a click hands that id
 * back to the store. The store is held by reference and must outlive the widget.
 */
#include "app/Views/Memory/MemoryMetricsRow.hpp"

#include "app/Design/Glass.hpp"
#include "app/Design/OutsideText.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/Components/AppIconCache.hpp"
#include "app/Views/Components/ChartReadout.hpp"
#include "core/Formatting/Formatters.hpp"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QPainter>

#include <cmath>

namespace orvantis {

namespace {

QFont nameFont() { return TextStyles::subheadline(); }
QFont valueFont() { return TextStyles::subheadline(QFont::DemiBold); }
constexpr double padX = 8;
constexpr double padY = 5;
constexpr double iconSide = 18;
constexpr double spacing = 8;
constexpr int topCardWidth = 320;

}

MemoryProcessRow::MemoryProcessRow(QWidget* parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
}

// The taller of the text and the icon sets the height, with padding above and below: a font 16
// high gives way to the icon, so 18 + 2 * 5 = 28.
QSize MemoryProcessRow::sizeHint() const
{
    const double text = std::max(QFontMetricsF(nameFont()).height(), iconSide);
    return {280, static_cast<int>(std::ceil(text + 2 * padY))};
}

QSize MemoryProcessRow::minimumSizeHint() const { return {120, sizeHint().height()}; }

void MemoryProcessRow::setProcess(const ProcessEntry& entry, ResolvedLanguage language)
{
    // Stored ahead of the early return below: another process may show the same name and value,
    // and a click must still lead to the new one.
    pid_ = entry.pid;
    QString name = OutsideText::plain(entry.name);
    QString value = QString::fromStdString(Formatters::bytes(entry.memoryBytes, language));
    // The key joins both inputs of the icon lookup, so the cache is asked again only when the path
    // or the GUI flag changes. The flag character keeps the key from being empty, so the first
    // call fetches an icon even for an empty path.
    const QString iconKey = QString::fromStdString(entry.executablePath) + (entry.isGUIApp ? u'1' : u'0');
    if (iconKey != iconKey_) {
        iconKey_ = iconKey;
        icon_ = AppIconCache::shared().icon(QString::fromStdString(entry.executablePath), entry.isGUIApp);
        update();
    }
    // The comparison uses the formatted value, so byte changes that leave the text alone cause no
    // repaint.
    if (name == name_ && value == value_)
        return;
    name_ = std::move(name);
    value_ = std::move(value);
    setAccessibleName(name_);
    setAccessibleDescription(value_);
    update();
}

void MemoryProcessRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds(rect());
    painter.fillPath(Glass::roundedRect(bounds, 8), Theme::withOpacity(Theme::primaryLabel(), isDown() ? 0.08 : 0.04));
    const QRectF iconRect(padX, (height() - iconSide) / 2, iconSide, iconSide);
    if (!icon_.isNull())
        painter.drawPixmap(iconRect, icon_, QRectF(icon_.rect()));
    // The figure stays whole; the name gives way.
    const QFontMetricsF valueMetrics(valueFont());
    const double valueWidth = std::ceil(valueMetrics.horizontalAdvance(value_));
    painter.setFont(valueFont());
    painter.setPen(Theme::ramApp());
    painter.drawText(QRectF(width() - padX - valueWidth, 0, valueWidth, height()), Qt::AlignRight | Qt::AlignVCenter, value_);
    const double left = iconRect.right() + spacing;
    // What remains for the name between icon and value: at width 280 with a value 60 wide, left is
    // 8 + 18 + 8 = 34 and the room is 280 - 8 - 60 - 8 - 34 = 170. In a very narrow row it stops
    // at 0 instead of going negative.
    const double room = std::max(width() - padX - valueWidth - spacing - left, 0.0);
    painter.setFont(nameFont());
    painter.setPen(Theme::primaryLabel());
    painter.drawText(QRectF(left, 0, room, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(nameFont()).elidedText(name_, Qt::ElideRight, room));
}

MemoryMetricsRow::MemoryMetricsRow(TelemetryStore& store, QWidget* parent)
    : QWidget(parent)
    , store_(store)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    metrics_ = new GlassSectionCard(QString(), std::nullopt, QStringLiteral("list.bullet.indent"), Theme::ramApp(), this);
    metrics_->setObjectName(QStringLiteral("memoryMetricsCard"));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
        tiles_[i] = new StatTileView(Theme::ramApp(), metrics_);
        // Four tiles to a row: index 5 lands in row 1, column 1.
        grid->addWidget(tiles_[i], static_cast<int>(i / 4), static_cast<int>(i % 4));
    }
    for (int column = 0; column < 4; ++column)
        grid->setColumnStretch(column, 1);
    metrics_->contentLayout()->addLayout(grid);
    metrics_->contentLayout()->addStretch(1);

    top_ = new GlassSectionCard(QString(), std::nullopt, QStringLiteral("square.stack.3d.up.fill"), Theme::ramApp(), this);
    top_->setObjectName(QStringLiteral("memoryTopCard"));
    top_->setFixedWidth(topCardWidth);
    top_->contentLayout()->setSpacing(6);
    // The reference lets the loop fill rows_ itself.
    for (MemoryProcessRow*& processRow : rows_) {
        processRow = new MemoryProcessRow(top_);
        // Rows start hidden, so the card shows no blank entries before the first refresh.
        processRow->hide();
        // The id is read at the moment of the click, not captured here, because refresh reuses the
        // same row for different processes.
        connect(processRow, &QAbstractButton::clicked, this,
                [this, processRow] { store_.jumpToProcess(processRow->pid()); });
        top_->contentLayout()->addWidget(processRow);
    }
    top_->contentLayout()->addStretch(1);
    row->addWidget(metrics_, 1, Qt::AlignTop);
    row->addWidget(top_, 0, Qt::AlignTop);
}

// Asks for isHidden and not isVisible, because isVisible is also false while a parent is not
// shown, which would make the list empty before the page appears.
std::vector<MemoryProcessRow*> MemoryMetricsRow::rows() const
{
    std::vector<MemoryProcessRow*> shown;
    for (MemoryProcessRow* row : rows_)
        if (!row->isHidden())
            shown.push_back(row);
    return shown;
}

void MemoryMetricsRow::refresh()
{
    const ResolvedLanguage language = store_.lang();
    metrics_->setTitle(MemoryPageModel::metricsTitle(language));
    const auto figures = MemoryPageModel::tiles(store_.currentMemory(), language);
    // Tiles and figures are matched by index, so the order in MemoryPageModel::tiles decides the
    // place in the grid.
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
        tiles_[i]->setTexts(figures[i].title, figures[i].value);
        tiles_[i]->setAccent(figures[i].accent);
    }
    top_->setTitle(MemoryPageModel::topTitle(language));
    const std::vector<ProcessEntry>& entries = store_.topMemoryProcesses();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        // Rows past the end of the list are hidden: with 3 entries, rows 3 and 4 go. Entries
        // beyond the number of rows are ignored.
        if (i >= entries.size()) {
            rows_[i]->hide();
            continue;
        }
        rows_[i]->setProcess(entries[i], language);
        rows_[i]->show();
    }
}

}
