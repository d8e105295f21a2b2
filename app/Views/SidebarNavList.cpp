#include "app/Views/SidebarNavList.hpp"

#include "app/Design/Glass.hpp"
#include "app/Design/QtText.hpp"
#include "app/Design/OutsideText.hpp"
#include "app/Design/Symbols.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/ChromeAccessibility.hpp"
#include "app/Views/ChromeTexts.hpp"
#include "app/Views/Components/PageRefresh.hpp"
#include "app/Views/Components/SparklineCanvas.hpp"

#include <QPainter>
#include <QVBoxLayout>

namespace orvantis {

namespace {

constexpr double radius = 14;
constexpr QSizeF collapsedTile{54, 48};
constexpr double expandedHeight = 50;


}

SidebarNavRow::SidebarNavRow(TelemetryStore& store, NavSection section, QWidget* parent)
    : HoverButton(parent)
    , store_(store)
    , section_(section)
{
    setObjectName(QStringLiteral("navRow-") + qText(navigationKey(section)));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractButton::clicked, this, [this] { store_.setSelectedSection(section_); });
}

bool SidebarNavRow::isSelected() const
{
    return store_.selectedSection() == section_;
}

QString SidebarNavRow::helpText() const
{
    return qText(localizedTitle(section_, store_.lang())) + QStringLiteral(" — ")
        + OutsideText::plain(sidebarSubtitle(section_, store_));
}

QSize SidebarNavRow::sizeHint() const
{
    if (store_.isSidebarCollapsed())
        return QSize(int(collapsedTile.width()), int(collapsedTile.height()));
    return QSize(256 - 20, int(expandedHeight));
}

QRectF SidebarNavRow::labelRect() const
{
    if (store_.isSidebarCollapsed())
        return QRectF(QPointF((width() - collapsedTile.width()) / 2, 0), collapsedTile);
    return QRectF(rect());
}

bool SidebarNavRow::hitButton(const QPoint& position) const
{
    return Glass::roundedRect(labelRect(), radius).contains(position);
}

SidebarNavRow::Shown SidebarNavRow::compose() const
{
    Shown shown;
    shown.title = qText(localizedTitle(section_, store_.lang()));
    shown.subtitle = OutsideText::plain(sidebarSubtitle(section_, store_));
    shown.selected = isSelected();
    shown.collapsed = store_.isSidebarCollapsed();
    // Each form composes only the figure it draws.
    if (shown.collapsed)
        shown.badge = compactBadge(section_, store_);
    else if (auto spark = sidebarSparkValues(section_, store_))
        shown.spark = std::move(*spark);
    return shown;
}

bool SidebarNavRow::recompose()
{
    if (!stale_)
        return false;
    stale_ = false;
    Shown next = compose();
    if (next == shown_)
        return false;
    shown_ = std::move(next);
    // The title is what a screen reader names the row; the figure is its description.
    if (accessibleName() != shown_.title)
        setAccessibleName(shown_.title);
    if (accessibleDescription() != shown_.subtitle)
        setAccessibleDescription(shown_.subtitle);
    if (const QString help = OutsideText::toolTip(shown_.title + QStringLiteral(" — ") + shown_.subtitle);
        toolTip() != help)
        setToolTip(help);
    return true;
}

void SidebarNavRow::refresh()
{
    if (recompose())
        update();
}

void SidebarNavRow::paintEvent(QPaintEvent*)
{
    recompose();
    const bool collapsed = shown_.collapsed;
    const bool selected = shown_.selected;
    const QColor accent = sidebarAccent(section_);
    const QString& title = shown_.title;
    const QString& subtitle = shown_.subtitle;

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF label = labelRect();
    if (selected) {
        Glass::paintGlass(painter, Glass::roundedRect(label, radius), accent, collapsed ? 0.28 : 0.24, interaction());
    } else if (isHovered()) {
        painter.fillPath(Glass::roundedRect(label, radius), Theme::withOpacity(Theme::primaryLabel(), 0.05));
    }
    const QString icon = qText(systemImage(section_));
    const QColor iconColor = selected ? accent : Theme::secondaryLabel();

    if (collapsed) {
        const auto& badge = shown_.badge;
        const QFont badgeFont = TextStyles::system(10, QFont::DemiBold);
        const double badgeHeight = badge ? QFontMetricsF(badgeFont).height() : 0;
        const double stack = 18 + (badge ? 3 + badgeHeight : 0);
        const double top = label.center().y() - stack / 2;
        Symbols::paint(painter, QRectF(label.center().x() - 9, top, 18, 18), icon, iconColor, 17);
        if (badge) {
            painter.setFont(badgeFont);
            painter.setPen(selected ? Theme::primaryLabel() : Theme::secondaryLabel());
            painter.drawText(QRectF(label.left(), top + 21, label.width(), badgeHeight),
                Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, qText(*badge));
        }
        return;
    }
    const QRectF row = label.adjusted(10, 9, -10, -9);
    Symbols::paint(painter, QRectF(row.left(), row.center().y() - 11, 22, 22), icon, iconColor, 16);
    double right = row.right();
    if (!shown_.spark.empty()) {
        const QRectF chart(row.right() - 38, row.center().y() - 11, 38, 22);
        SparklineCanvas::paint(painter, chart, shown_.spark, {100, accent, false, false, 1.4});
        right = chart.left() - 4;
    }
    const double textLeft = row.left() + 22 + 10;
    const double textWidth = std::max(0.0, right - textLeft);
    const QFont titleFont = TextStyles::subheadline(selected ? QFont::DemiBold : QFont::Medium);
    const QFont subtitleFont = TextStyles::caption2();
    const double titleHeight = QFontMetricsF(titleFont).height();
    const double subtitleHeight = QFontMetricsF(subtitleFont).height();
    const double top = row.center().y() - (titleHeight + 2 + subtitleHeight) / 2;
    painter.setFont(titleFont);
    painter.setPen(Theme::primaryLabel());
    painter.drawText(QRectF(textLeft, top, textWidth, titleHeight), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        QFontMetricsF(titleFont).elidedText(title, Qt::ElideRight, textWidth));
    painter.setFont(subtitleFont);
    painter.setPen(Theme::secondaryLabel());
    painter.drawText(QRectF(textLeft, top + titleHeight + 2, textWidth, subtitleHeight),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        QFontMetricsF(subtitleFont).elidedText(subtitle, Qt::ElideRight, textWidth));
}

SidebarNavList::SidebarNavList(TelemetryStore& store, QWidget* parent)
    : QWidget(parent)
    , store_(store)
{
    installChromeAccessibility();
    setObjectName(QStringLiteral("navList"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(6);
    for (const NavSection section : primarySections) {
        auto* row = new SidebarNavRow(store_, section, this);
        rows_.push_back(row);
        column->addWidget(row, 0, Qt::AlignHCenter);
    }
    // A sample sends a dozen of these signals: they mark the rows stale and give one refresh after it.
    refresh_ = new PageRefresh(this, [this] {
        for (SidebarNavRow* row : rows_)
            row->refresh();
    });
    const auto repaint = [this] {
        for (SidebarNavRow* row : rows_)
            row->markStale();
        refresh_->schedule();
    };
    connect(&store_, &TelemetryStore::historyChanged, this, repaint);
    connect(&store_, &TelemetryStore::processCountChanged, this, repaint);
    connect(&store_, &TelemetryStore::totalThreadCountChanged, this, repaint);
    connect(&store_, &TelemetryStore::currentCPUChanged, this, repaint);
    connect(&store_, &TelemetryStore::currentMemoryChanged, this, repaint);
    connect(&store_, &TelemetryStore::currentGPUChanged, this, repaint);
    connect(&store_, &TelemetryStore::currentDiskChanged, this, repaint);
    connect(&store_, &TelemetryStore::currentNetworkChanged, this, repaint);
    connect(&store_, &TelemetryStore::nvmeSMARTChanged, this, repaint);
    connect(&store_, &TelemetryStore::listeningPortsChanged, this, repaint);
    connect(&store_, &TelemetryStore::hardwareChanged, this, repaint);
    connect(&store_, &TelemetryStore::selectedSectionChanged, this, repaint);
    connect(&store_, &TelemetryStore::languageSettingChanged, this, repaint);
    connect(&store_, &TelemetryStore::isSidebarCollapsedChanged, this, &SidebarNavList::applyCollapsed);
    applyCollapsed();
}

SidebarNavRow* SidebarNavList::row(NavSection section) const
{
    for (SidebarNavRow* row : rows_)
        if (row->section() == section)
            return row;
    return nullptr;
}

void SidebarNavList::applyCollapsed()
{
    const bool collapsed = store_.isSidebarCollapsed();
    auto* column = static_cast<QVBoxLayout*>(layout());
    column->setContentsMargins(collapsed ? 8 : 10, 0, collapsed ? 8 : 10, 0);
    for (SidebarNavRow* row : rows_) {
        column->setAlignment(row, collapsed ? Qt::AlignHCenter : Qt::Alignment());
        row->updateGeometry();
        row->markStale();
        row->update();
    }
}

}
