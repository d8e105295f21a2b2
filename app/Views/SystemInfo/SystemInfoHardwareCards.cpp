/*
 * Shows a host's processor, memory and graphics as tiles, along with the screens attached to the
 * machine running the program. Host data comes from the TelemetryStore given to refresh and
 * screens come from QGuiApplication, so with a remote host the graphics card mixes facts of two
 * machines. SystemInfoModel turns both into texts, which the widgets here lay out. A screen change
 * takes two steps: remakeRows adjusts the number of rows and emits screensChanged, and a refresh
 * afterwards fills in their texts.
 */
#include "app/Views/SystemInfo/SystemInfoHardwareCards.hpp"

#include "app/Design/Glass.hpp"
#include "app/Design/OutsideText.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/SystemInfo/SystemInfoTiles.hpp"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace orvantis {

namespace {

// Takes the tiles by value, so it can rewrite them in place and hand them back without touching
// the caller's data. Only the value changes; the other parts of a tile stay as the model made
// them.
std::vector<SystemInfoModel::Tile> plainTiles(std::vector<SystemInfoModel::Tile> tiles)
{
    // Values quote the host's own texts (CPU brand, GPU name).
    for (SystemInfoModel::Tile& tile : tiles)
        tile.value = OutsideText::plain(tile.value);
    return tiles;
}

}

ProcessorMemoryCard::ProcessorMemoryCard(QWidget* parent)
    : GlassSectionCard(SystemInfoModel::processorTitle(ResolvedLanguage::en), QString(), QStringLiteral("cpu"),
                       Theme::cpuUser(), parent)
{
    setObjectName(QStringLiteral("processorMemoryCard"));
    grid_ = new SpecTileGrid(2, this);
    contentLayout()->addWidget(grid_);
    // Spare height goes to this stretch, so the tiles stay at the top when the card is taller than
    // they need.
    contentLayout()->addStretch(1);
}

void ProcessorMemoryCard::refresh(const TelemetryStore& store)
{
    const ResolvedLanguage language = store.lang();
    setTitle(SystemInfoModel::processorTitle(language));
    setSubtitle(QString::fromStdString(store.hardware().topologySummary(language)));
    grid_->setTiles(plainTiles(
        SystemInfoModel::processorTiles(store.hardware(), store.systemProfile(), store.isAppleHost(), language)));
}

DisplayRowView::DisplayRowView(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    auto* left = new QVBoxLayout;
    left->setSpacing(2);
    name_ = new StyledLabel(TextStyles::subheadline(QFont::DemiBold), StyledLabel::Role::primary, this);
    detail_ = new StyledLabel(TextStyles::caption2(), StyledLabel::Role::secondary, this);
    left->addWidget(name_);
    left->addWidget(detail_);
    // The left column takes the spare width, which pushes the sizes to the right edge at the width
    // of their own text.
    row->addLayout(left, 1);
    auto* right = new QVBoxLayout;
    right->setSpacing(2);
    pixels_ = new StyledLabel(TextStyles::subheadline(QFont::DemiBold), StyledLabel::Role::primary, this);
    points_ = new StyledLabel(TextStyles::caption2(), StyledLabel::Role::secondary, this);
    pixels_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    points_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    right->addWidget(pixels_);
    right->addWidget(points_);
    row->addLayout(right);
}

void DisplayRowView::setRow(const SystemInfoModel::DisplayRow& row)
{
    // GraphicsDisplaysCard calls this for its rows on every refresh; an unchanged row stops here
    // and leaves its labels alone.
    if (row == row_)
        return;
    row_ = row;
    name_->setText(OutsideText::plain(row_.name));
    detail_->setText(row_.detail);
    pixels_->setText(row_.pixels);
    points_->setText(row_.points);
    // Read back from the label, so the accessible name is the text that went through
    // OutsideText::plain and not the raw name.
    setAccessibleName(name_->text());
    setAccessibleDescription(row_.detail + QStringLiteral(", ") + row_.pixels);
}

void DisplayRowView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::withOpacity(Theme::primaryLabel(), 0.04));
    painter.drawPath(Glass::roundedRect(QRectF(rect()), 12));
}

GraphicsDisplaysCard::GraphicsDisplaysCard(QWidget* parent)
    : GlassSectionCard(SystemInfoModel::graphicsTitle(ResolvedLanguage::en), QString(), QStringLiteral("display"),
                       Theme::ramApp(), parent)
{
    setObjectName(QStringLiteral("graphicsDisplaysCard"));
    contentLayout()->setSpacing(12);
    grid_ = new SpecTileGrid(2, this);
    contentLayout()->addWidget(grid_);
    contentLayout()->addWidget(new PlainDivider(this));
    heading_ = new StyledLabel(TextStyles::caption(QFont::DemiBold), StyledLabel::Role::secondary, this);
    contentLayout()->addWidget(heading_);
    rowsLayout_ = new QVBoxLayout;
    rowsLayout_->setSpacing(8);
    contentLayout()->addLayout(rowsLayout_);
    contentLayout()->addStretch(1);
    auto* app = qGuiApp;
    // With the card as receiver, Qt drops both connections when the card is destroyed, although
    // the application object lives on.
    connect(app, &QGuiApplication::screenAdded, this, &GraphicsDisplaysCard::remakeRows);
    connect(app, &QGuiApplication::screenRemoved, this, &GraphicsDisplaysCard::remakeRows);
    // Makes the rows for the screens already present. Nothing can be connected to screensChanged
    // during construction, so these rows stay without texts until the first refresh.
    remakeRows();
}

SystemInfoModel::ScreenFacts GraphicsDisplaysCard::factsOf(const QScreen& screen)
{
    // Some screens report no model; the name the platform gives the screen then takes its place.
    QString name = screen.model();
    if (name.isEmpty())
        name = screen.name();
    // The geometry is in device-independent units and the ratio goes with it: 1440 by 900 at a
    // ratio of 2 stands for 2880 by 1800 pixels. The rate is rounded to a whole number, so 59.94
    // becomes 60.
    return {name, screen.devicePixelRatio(), QSizeF(screen.geometry().size()),
            static_cast<double>(qRound(screen.refreshRate()))};
}

void GraphicsDisplaysCard::remakeRows()
{
    const qsizetype count = QGuiApplication::screens().size();
    // Rows aren't tied to a particular screen, because refresh rewrites them by position. Going
    // from 3 screens to 2 therefore drops the last row, whichever screen went away. Deleting the
    // widget also takes it out of the layout.
    while (static_cast<qsizetype>(rows_.size()) > count) {
        delete rows_.back();
        rows_.pop_back();
    }
    while (static_cast<qsizetype>(rows_.size()) < count) {
        auto* row = new DisplayRowView(this);
        rowsLayout_->addWidget(row);
        rows_.push_back(row);
    }
    // Emitted once rows_ and the layout match the new count, so a slot that calls refresh straight
    // away finds a row for each screen counted above.
    emit screensChanged();
}

void GraphicsDisplaysCard::refresh(const TelemetryStore& store)
{
    const ResolvedLanguage language = store.lang();
    const bool apple = store.isAppleHost();
    setTitle(SystemInfoModel::graphicsTitle(language));
    setSubtitle(OutsideText::plain(
        SystemInfoModel::graphicsSubtitle(store.systemProfile(), store.currentGPU(), apple, language)));
    const std::vector<SystemInfoModel::Tile> tiles =
        plainTiles(SystemInfoModel::graphicsTiles(store.systemProfile(), store.currentGPU(), apple, language));
    grid_->setTiles(tiles);
    // A host without graphics tiles gets no empty grid; the grid returns as soon as a later
    // refresh has tiles.
    grid_->setVisible(!tiles.empty());
    const QList<QScreen*> screens = QGuiApplication::screens();
    heading_->setText(SystemInfoModel::displaysHeading(static_cast<std::size_t>(screens.size()), language));
    // The screen list is read anew here and may differ in length from the rows, so the loop ends
    // at the shorter of the two and neither index runs past its end.
    for (qsizetype i = 0; i < screens.size() && i < static_cast<qsizetype>(rows_.size()); ++i)
        rows_[static_cast<std::size_t>(i)]->setRow(
            SystemInfoModel::displayRow(factsOf(*screens[i]), static_cast<int>(i), language));
}

}
