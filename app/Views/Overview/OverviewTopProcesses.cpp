/*
 * Paints the rows of a top-process list and fills them from the store. The card builds six hidden
 * rows once; each refresh() puts the store's entries into them by position and hides the surplus,
 * so a row serves whichever process now holds its place. A click therefore reads the row's pid at
 * that moment and passes it to the store. The row paints icon, name and detail itself, while the
 * figure is a child badge placed on resize.
 */
#include "app/Views/Overview/OverviewTopProcesses.hpp"

#include "app/Design/Glass.hpp"
#include "app/Design/OutsideText.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/Components/AppIconCache.hpp"
#include "app/Views/Components/HeatMapMetricBadge.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace orvantis {

namespace {

constexpr double paddingX = 10;
constexpr double paddingY = 6;
constexpr double iconSide = 22;
constexpr double spacing = 10;
// Caps the list. The 6 in the subtitle texts is typed out and must change with it.
constexpr std::size_t rowCount = 6;

QFont nameFont() { return TextStyles::subheadline(QFont::Medium); }
QFont detailFont() { return TextStyles::caption2(); }

// The tallest of the two text lines with 1 px between them, the icon and the 24 px badge, plus the
// padding above and below. Fonts 16 and 13 px high give 30 + 12 = 42; the lowest result is 24 + 12
// = 36. Rounded up, so the casts to int cut nothing off.
double rowHeight()
{
    const double text = QFontMetricsF(nameFont()).height() + 1 + QFontMetricsF(detailFont()).height();
    return std::ceil(std::max({text, iconSide, 24.0}) + 2 * paddingY);
}

// The length is passed because a string_view need not end in a null byte.
QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}

// The badge starts empty with ratio 0 until setProcess() gives it a figure. Its width depends on
// the mode alone, so the badges of one list line up.
OverviewProcessRow::OverviewProcessRow(OverviewModel::TopMode mode, QWidget* parent)
    : QAbstractButton(parent)
    , badge_(new HeatMapMetricBadge(QString(), 0, mode == OverviewModel::TopMode::cpu ? Theme::cpuSystem() : Theme::ramApp(),
                                    this))
    , badgeWidth_(mode == OverviewModel::TopMode::cpu ? 82 : 96)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(static_cast<int>(rowHeight()));
    // The whole row takes the click, the badge included.
    badge_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize OverviewProcessRow::sizeHint() const { return {320, static_cast<int>(rowHeight())}; }

QSize OverviewProcessRow::minimumSizeHint() const
{
    // Keeps at least 40 px for the text: 20 + 22 + 30 + 82 + 40 = 194 for a CPU row, 208 for a
    // memory row. paintEvent() uses two of the three gaps, so at 194 the text gets 50.
    return {static_cast<int>(2 * paddingX + iconSide + 3 * spacing + badgeWidth_ + 40), static_cast<int>(rowHeight())};
}

void OverviewProcessRow::setProcess(const ProcessEntry& entry, const OverviewModel::Badge& badge)
{
    pid_ = entry.pid;
    QString name = OutsideText::plain(QString::fromStdString(entry.name));
    QString detail = OutsideText::plain(OverviewModel::processDetail(entry));
    // The flag is in the key because the icon lookup takes it as well as the path. An unchanged
    // key skips the lookup. The key is never empty, so the first call looks up an icon even for an
    // empty path.
    const QString iconKey = QString::fromStdString(entry.executablePath) + (entry.isGUIApp ? u'1' : u'0');
    if (iconKey != iconKey_) {
        iconKey_ = iconKey;
        icon_ = AppIconCache::shared().icon(QString::fromStdString(entry.executablePath), entry.isGUIApp);
    }
    badge_->setColor(badge.color);
    badge_->setValue(badge.text, badge.ratio);
    if (name != name_ || detail != detail_) {
        name_ = std::move(name);
        detail_ = std::move(detail);
        setAccessibleName(name_);
        update();
    }
    // Set outside the check above, since the badge text can change while name and detail stay the
    // same.
    setAccessibleDescription(detail_ + QStringLiteral(" · ") + badge.text);
}

void OverviewProcessRow::resizeEvent(QResizeEvent* event)
{
    const int badgeHeight = 24;
    badge_->setGeometry(static_cast<int>(width() - paddingX - badgeWidth_), (height() - badgeHeight) / 2, badgeWidth_,
                        badgeHeight);
    QAbstractButton::resizeEvent(event);
}

void OverviewProcessRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds(rect());
    painter.fillPath(Glass::roundedRect(bounds, 10), Theme::withOpacity(Theme::primaryLabel(), isDown() ? 0.07 : 0.03));
    const QRectF iconRect(paddingX, (height() - iconSide) / 2, iconSide, iconSide);
    if (!icon_.isNull())
        painter.drawPixmap(iconRect, icon_, QRectF(icon_.rect()));
    // The text starts at 10 + 22 + 10 = 42 even without an icon, so names stay aligned. A CPU row
    // 320 wide leaves 320 - 10 - 82 - 10 - 42 = 176 for it; a row too narrow gets 0 instead of a
    // negative width.
    const double left = iconRect.right() + spacing;
    const double room = std::max(width() - paddingX - badgeWidth_ - spacing - left, 0.0);
    const QFontMetricsF nameMetrics(nameFont());
    const QFontMetricsF detailMetrics(detailFont());
    const double top = (height() - nameMetrics.height() - 1 - detailMetrics.height()) / 2;
    painter.setFont(nameFont());
    painter.setPen(Theme::primaryLabel());
    painter.drawText(QRectF(left, top, room, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     nameMetrics.elidedText(name_, Qt::ElideRight, room));
    painter.setFont(detailFont());
    painter.setPen(Theme::secondaryLabel());
    painter.drawText(QRectF(left, top + nameMetrics.height() + 1, room, detailMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, detailMetrics.elidedText(detail_, Qt::ElideRight, room));
}

OverviewTopProcessCard::OverviewTopProcessCard(TelemetryStore& store, OverviewModel::TopMode mode, QWidget* parent)
    : GlassSectionCard(QString(), QString(),
                       mode == OverviewModel::TopMode::cpu ? QStringLiteral("flame.fill")
                                                           : QStringLiteral("square.stack.3d.up.fill"),
                       mode == OverviewModel::TopMode::cpu ? Theme::cpuSystem() : Theme::ramApp(), parent)
    , store_(store)
    , mode_(mode)
{
    setObjectName(mode == OverviewModel::TopMode::cpu ? QStringLiteral("overviewTopCpuCard")
                                                      : QStringLiteral("overviewTopMemoryCard"));
    contentLayout()->setSpacing(6);
    for (std::size_t i = 0; i < rowCount; ++i) {
        auto* row = new OverviewProcessRow(mode, this);
        row->hide();
        // The handler captures the row and not a pid, because a refresh can put another process
        // into the row.
        connect(row, &QAbstractButton::clicked, this, [this, row] { store_.jumpToProcess(row->pid()); });
        contentLayout()->addWidget(row);
        rows_.push_back(row);
    }
    contentLayout()->addStretch(1);
}

// Tests each row's own hidden flag rather than its visibility, so filled rows count even while the
// page is not on screen.
std::vector<OverviewProcessRow*> OverviewTopProcessCard::rows() const
{
    std::vector<OverviewProcessRow*> shown;
    for (OverviewProcessRow* row : rows_)
        if (!row->isHidden())
            shown.push_back(row);
    return shown;
}

void OverviewTopProcessCard::refresh()
{
    const ResolvedLanguage language = store_.lang();
    const bool cpu = mode_ == OverviewModel::TopMode::cpu;
    setTitle(cpu ? q(store_.text("Najwyższe zużycie CPU", "Highest CPU Usage"))
                 : q(store_.text("Najwyższe zużycie RAM", "Highest Memory Usage")));
    setSubtitle(q(store_.text("Top 6 procesów", "Top 6 processes")));
    const std::vector<ProcessEntry>& entries = cpu ? store_.topCPUProcesses() : store_.topMemoryProcesses();
    // With 4 entries, rows 0 to 3 are filled and rows 4 and 5 hidden; entries past the sixth are
    // not read. A hidden row keeps its old process until it is filled again.
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (i >= entries.size()) {
            rows_[i]->hide();
            continue;
        }
        rows_[i]->setProcess(entries[i],
                             OverviewModel::topProcessBadge(entries[i], mode_, store_.useNormalizedCPUScale(),
                                                            store_.hardware().totalMemoryBytes, language));
        rows_[i]->show();
    }
}

}
