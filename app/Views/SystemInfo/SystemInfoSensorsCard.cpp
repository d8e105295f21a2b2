/*
 * Draws the card with fan speeds, temperature sensors and a thermal summary, and keeps it in step
 * with the telemetry store. Each refresh pulls the language and the current snapshot from the
 * store, has the texts made by the page's model, and passes the fan and sensor lists down to rows
 * of small tiles. Both rows match their tiles to readings by id: a known id keeps its widget, a
 * new one gets a widget, and one that is gone has its widget deleted. The tiles remember what they
 * last showed and skip the repaint when nothing changed. Sensor tiles are placed by hand in a
 * centred grid whose height depends on its width, while fan tiles share an ordinary row layout.
 */
#include "app/Views/SystemInfo/SystemInfoSensorsCard.hpp"

#include "app/Design/Glass.hpp"
#include "app/Design/OutsideText.hpp"
#include "app/Design/Symbols.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/SystemInfo/SystemInfoModel.hpp"
#include "app/Views/SystemInfo/SystemInfoTiles.hpp"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <set>

namespace orvantis {

namespace {

// The three fan sizes are used for the size hint, the bar's position and the painting, so changing
// one here moves all of them together.
constexpr double fanPadding = 10;
constexpr double fanSpacing = 4;
constexpr double fanBarHeight = 6;
// The minimum decides how many columns fit, and the maximum then limits how wide each tile may
// grow.
constexpr int sensorMinWidth = 155;
constexpr int sensorMaxWidth = 220;
constexpr int sensorSpacing = 8;
constexpr double sensorPaddingX = 10;
constexpr double sensorPaddingY = 6;

QFont fanTitleFont() { return TextStyles::caption(QFont::DemiBold); }
QFont fanSpeedFont() { return TextStyles::caption(QFont::Bold); }
QFont categoryFont() { return TextStyles::system(10, QFont::Bold); }
QFont sensorLabelFont() { return TextStyles::caption2(); }
QFont sensorValueFont() { return TextStyles::caption(QFont::Bold); }

// Two lines of text with a gap of 1 between them, plus the padding above and below, rounded up so
// no text is cut. Text heights of 12 and 13 give 12 + 1 + 13 + 12 = 38. The height calculation and
// the placing of the tiles must both use this value, or the last row would not end at the flow's
// lower edge.
int sensorTileHeight()
{
    return static_cast<int>(std::ceil(QFontMetricsF(categoryFont()).height() + 1 +
                                      QFontMetricsF(sensorLabelFont()).height() + 2 * sensorPaddingY));
}

}

FanTile::FanTile(QWidget* parent)
    : QWidget(parent)
{
    // The width stretches with the row, while the height stays at the size hint, from which the
    // painted positions are worked out.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void FanTile::setFan(const FanReading& fan, ResolvedLanguage language)
{
    QString title = SystemInfoModel::fanTitle(fan, language);
    QString speed = SystemInfoModel::fanSpeedText(fan.currentRPM);
    const double percent = fan.speedPercent();
    // An unchanged tile returns before touching its accessible texts or asking for a repaint. NaN
    // is not equal to itself, so a tile with a NaN percentage repaints on each call.
    if (title == title_ && speed == speed_ && percent == percent_)
        return;
    title_ = std::move(title);
    speed_ = std::move(speed);
    percent_ = percent;
    setAccessibleName(title_);
    setAccessibleDescription(speed_);
    update();
}

// A speed text 15 high gives 15 + 4 + 6 + 20 = 45. The speed font sets the height of the text line
// here and in `paintEvent`, so the two must stay alike.
QSize FanTile::sizeHint() const
{
    return {160, static_cast<int>(std::ceil(QFontMetricsF(fanSpeedFont()).height() + fanSpacing + fanBarHeight +
                                            2 * fanPadding))};
}

QSize FanTile::minimumSizeHint() const { return {60, sizeHint().height()}; }

// Measured from the bottom edge: at a height of 45 the bar starts at 29, which is 4 below a text
// line running from 10 to 25. A tile narrower than its padding gets a width of 0, not a negative
// one.
QRectF FanTile::barRect() const
{
    return {fanPadding, height() - fanPadding - fanBarHeight, std::max(width() - 2 * fanPadding, 0.0), fanBarHeight};
}

double FanTile::barFillWidth() const
{
    // NaN speeds give a percentage of NaN: an empty bar.
    const double percent = std::isfinite(percent_) ? std::clamp(percent_, 0.0, 100.0) : 0.0;
    // A tile 160 wide has a bar of 140, so 50 percent fills 70, and 120 percent is held at the
    // full 140.
    return barRect().width() * percent / 100;
}

void FanTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Shapes are filled without an outline. Text needs a pen, so one is set for each text below
    // and removed again before the bar is drawn.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::withOpacity(Theme::primaryLabel(), 0.04));
    painter.drawPath(Glass::roundedRect(QRectF(rect()), 12));

    const QFontMetricsF titleMetrics(fanTitleFont());
    const QFontMetricsF speedMetrics(fanSpeedFont());
    const QRectF line(fanPadding, fanPadding, width() - 2 * fanPadding, speedMetrics.height());
    const double symbolSize = titleMetrics.ascent();
    Symbols::paint(painter, QRectF(line.left(), line.top(), symbolSize, line.height()), QStringLiteral("fan.fill"),
                   Theme::primaryLabel(), symbolSize);
    // The speed is measured first because it is shown in full, and the title has to make do with
    // what is left.
    const double speedWidth = speedMetrics.horizontalAdvance(speed_);
    painter.setFont(fanSpeedFont());
    painter.setPen(Theme::gpuAccent());
    painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter, speed_);
    const double titleLeft = line.left() + symbolSize + 4;
    // With a tile 160 wide, a symbol of 12 and a speed text of 60, the title starts at 26 and has
    // 150 - 60 - 6 - 26 = 58. A speed text that takes the whole line leaves 0, never a negative
    // width.
    const double titleRoom = std::max(line.right() - speedWidth - 6 - titleLeft, 0.0);
    painter.setFont(fanTitleFont());
    painter.setPen(Theme::primaryLabel());
    painter.drawText(QRectF(titleLeft, line.top(), titleRoom, line.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(title_, Qt::ElideRight, titleRoom));

    const QRectF bar = barRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::withOpacity(Theme::primaryLabel(), 0.08));
    painter.drawPath(Glass::capsule(bar));
    const double fill = barFillWidth();
    if (fill > 0) {
        // The gradient runs over the whole track and not just the filled part, so a given position
        // keeps its colour while the fill grows or shrinks.
        QLinearGradient gradient(bar.topLeft(), bar.topRight());
        gradient.setColorAt(0, Theme::withOpacity(Theme::gpuAccent(), 0.75));
        gradient.setColorAt(1, Theme::gpuAccent());
        painter.setBrush(gradient);
        painter.drawPath(Glass::capsule(QRectF(bar.left(), bar.top(), fill, bar.height())));
    }
}

SensorTile::SensorTile(QWidget* parent)
    : QWidget(parent)
{
}

void SensorTile::setReading(const TemperatureSensorReading& reading, ResolvedLanguage language)
{
    QString category = QString::fromUtf8(localizedTitle(reading.category, language).data());
    // The label is passed through `OutsideText::plain` before it is compared or stored, so the
    // drawn text and the accessible name both use that form.
    QString label = OutsideText::plain(reading.label);
    QString temperature = SystemInfoModel::sensorTemperatureText(reading.celsius, language);
    // The raw temperature is compared as well as its text, because the colour is derived from the
    // raw value: two readings can share one rounded text and still differ in colour.
    if (category == category_ && label == label_ && temperature == temperature_ && reading.celsius == celsius_)
        return;
    category_ = std::move(category);
    label_ = std::move(label);
    temperature_ = std::move(temperature);
    celsius_ = reading.celsius;
    setAccessibleName(category_ + QStringLiteral(" ") + label_);
    setAccessibleDescription(temperature_);
    update();
}

QColor SensorTile::colour() const { return Theme::thermalColor(celsius_); }

// As wide as the text and as high as the tile. `paintEvent` takes its left edge as the limit for
// both texts on the left, so the value is never shortened.
QRectF SensorTile::temperatureRect() const
{
    const double width = QFontMetricsF(sensorValueFont()).horizontalAdvance(temperature_);
    return {this->width() - sensorPaddingX - width, 0, width, static_cast<double>(height())};
}

void SensorTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::withOpacity(Theme::primaryLabel(), 0.035));
    painter.drawPath(Glass::roundedRect(QRectF(rect()), 10));
    const QColor tint = colour();
    const QRectF value = temperatureRect();
    painter.setFont(sensorValueFont());
    painter.setPen(tint);
    painter.drawText(value, Qt::AlignRight | Qt::AlignVCenter, temperature_);
    // In a tile 155 wide, a value of 45 starts at 100, which leaves 100 - 4 - 10 = 86 for the
    // category and the label.
    const double room = std::max(value.left() - 4 - sensorPaddingX, 0.0);
    const QFontMetricsF categoryMetrics(categoryFont());
    const QFontMetricsF labelMetrics(sensorLabelFont());
    // Centres the two lines as one block. At the regular tile height this equals the vertical
    // padding: (38 - 12 - 1 - 13) / 2 = 6.
    const double top = (height() - categoryMetrics.height() - 1 - labelMetrics.height()) / 2;
    // The pen still holds the temperature's colour here, so the category is drawn in the same
    // tint; only the label switches to the secondary colour.
    painter.setFont(categoryFont());
    painter.drawText(QRectF(sensorPaddingX, top, room, categoryMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     categoryMetrics.elidedText(category_, Qt::ElideRight, room));
    painter.setFont(sensorLabelFont());
    painter.setPen(Theme::secondaryLabel());
    painter.drawText(QRectF(sensorPaddingX, top + categoryMetrics.height() + 1, room, labelMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, labelMetrics.elidedText(label_, Qt::ElideRight, room));
}

SensorFlow::SensorFlow(QWidget* parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Without this flag the parent layout would not ask for `heightForWidth`, and a narrow card
    // would not make room for the extra rows.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void SensorFlow::setReadings(const std::vector<TemperatureSensorReading>& readings, ResolvedLanguage language)
{
    // The limit counts readings before repeated ids are dropped: among the first 24, one repeat
    // leaves 23 tiles and the 25th reading does not move up.
    const std::size_t shown = std::min(readings.size(), SystemInfoModel::maxSensorTiles);
    std::vector<SensorTile*> ordered;
    ordered.reserve(shown);
    std::set<std::string> kept;
    bool changed = false;
    for (std::size_t i = 0; i < shown; ++i) {
        const TemperatureSensorReading& reading = readings[i];
        // A repeated id would share one tile: the first reading keeps it.
        if (!kept.insert(reading.id).second)
            continue;
        auto found = byId_.find(reading.id);
        if (found == byId_.end()) {
            // The flow is the tile's Qt parent and so owns it; the map and the ordered list only
            // point to it.
            found = byId_.emplace(reading.id, new SensorTile(this)).first;
            // A child added to a parent that is already visible stays hidden until it is shown,
            // and no layout does that here.
            found->second->show();
            changed = true;
        }
        found->second->setReading(reading, language);
        ordered.push_back(found->second);
    }
    for (auto it = byId_.begin(); it != byId_.end();) {
        if (kept.contains(it->first)) {
            ++it;
            continue;
        }
        // Deleting the widget also takes it out of its parent. `ordered_` may still hold its
        // address until it is replaced just below, so nothing in between may use the tiles in that
        // list.
        delete it->second;
        it = byId_.erase(it);
        changed = true;
    }
    // Compares addresses only. This also catches the same tiles in a new order, where nothing was
    // created or deleted but the tiles must move.
    if (ordered != ordered_) {
        ordered_ = std::move(ordered);
        changed = true;
    }
    // The number of rows may have changed, so the layout is told to ask again. The tiles are also
    // placed at once, since no resize event comes when the flow's size stays the same.
    if (changed) {
        updateGeometry();
        placeTiles();
    }
}

int SensorFlow::columnsFor(int width) const
{
    // n tiles need n × 155 + (n - 1) × 8, so adding one gap to the width lets a plain division
    // count them: a width of 660 gives 668 / 163 = 4. A width below one tile still gives one
    // column, which also keeps later divisions from dividing by 0.
    return std::max(1, (width + sensorSpacing) / (sensorMinWidth + sensorSpacing));
}

int SensorFlow::columnCount() const { return columnsFor(width()); }

int SensorFlow::heightForWidth(int width) const
{
    // Without tiles the formula below would give one negative gap, so the empty case is answered
    // first.
    if (ordered_.empty())
        return 0;
    const int columns = columnsFor(width);
    // Division rounded up: 10 tiles in 4 columns give 13 / 4 = 3 rows. With tiles 38 high, that
    // makes 3 × 38 + 2 × 8 = 130.
    const int rows = (static_cast<int>(ordered_.size()) + columns - 1) / columns;
    return rows * sensorTileHeight() + (rows - 1) * sensorSpacing;
}

QSize SensorFlow::sizeHint() const { return {sensorMaxWidth * 3, heightForWidth(sensorMaxWidth * 3)}; }

QSize SensorFlow::minimumSizeHint() const { return {sensorMinWidth, 0}; }

void SensorFlow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeTiles();
}

void SensorFlow::placeTiles()
{
    const int columns = columnCount();
    // The gaps are taken off before the width is shared: 660 with 4 columns gives (660 - 24) / 4 =
    // 159. A width of 480 has 2 columns of 236, which the maximum cuts to 220.
    const int tileWidth =
        std::min(sensorMaxWidth, std::max(1, (width() - (columns - 1) * sensorSpacing) / columns));
    const int used = columns * tileWidth + (columns - 1) * sensorSpacing;
    // Centres what the maximum or the rounding leaves over: two tiles of 220 with a gap use 448 of
    // 480, so the grid starts at 16.
    const int left = std::max(0, (width() - used) / 2);
    const int tileHeight = sensorTileHeight();
    for (std::size_t i = 0; i < ordered_.size(); ++i) {
        const int row = static_cast<int>(i) / columns;
        const int column = static_cast<int>(i) % columns;
        ordered_[i]->setGeometry(left + column * (tileWidth + sensorSpacing), row * (tileHeight + sensorSpacing),
                                 tileWidth, tileHeight);
    }
}

// The card starts with an English title and no subtitle; `refresh` sets both in the store's
// language. The parts are added from top to bottom in the order they appear, each divider just
// before the section it introduces.
SensorsFansCard::SensorsFansCard(QWidget* parent)
    : GlassSectionCard(SystemInfoModel::sensorsTitle(ResolvedLanguage::en), QString(),
                       QStringLiteral("thermometer.medium"), Theme::warningAmber(), parent)
{
    setObjectName(QStringLiteral("sensorsFansCard"));
    chip_ = new CapsuleChip(TextStyles::caption(QFont::DemiBold), 10, 4);
    chip_->setColours(Theme::withOpacity(Theme::warningAmber(), 0.16), Theme::warningAmber());
    setHeaderTrailing(chip_);
    contentLayout()->setSpacing(12);
    summary_ = new SpecTileGrid(4, this);
    contentLayout()->addWidget(summary_);
    fanDivider_ = new PlainDivider(this);
    contentLayout()->addWidget(fanDivider_);
    // The fans sit in a widget of their own, so the whole row can be hidden at once without hiding
    // each tile.
    fanRow_ = new QWidget(this);
    auto* fans = new QHBoxLayout(fanRow_);
    fans->setContentsMargins(0, 0, 0, 0);
    fans->setSpacing(12);
    contentLayout()->addWidget(fanRow_);
    sensorDivider_ = new PlainDivider(this);
    contentLayout()->addWidget(sensorDivider_);
    sensors_ = new SensorFlow(this);
    contentLayout()->addWidget(sensors_);
}

// Asks whether the row was hidden explicitly, not whether it is on screen, so the answer also
// holds before the card's window is shown.
bool SensorsFansCard::fansShown() const { return !fanRow_->isHidden(); }

bool SensorsFansCard::sensorsShown() const { return !sensors_->isHidden(); }

// Matches tiles to fans by id as the sensor flow does, but without a limit on their number. The
// first of two fans with the same id keeps the tile.
void SensorsFansCard::setFans(const std::vector<FanReading>& fans, ResolvedLanguage language)
{
    std::vector<FanTile*> ordered;
    std::set<int> kept;
    for (const FanReading& fan : fans) {
        if (!kept.insert(fan.id).second)
            continue;
        auto found = fansById_.find(fan.id);
        if (found == fansById_.end())
            found = fansById_.emplace(fan.id, new FanTile(fanRow_)).first;
        found->second->setFan(fan, language);
        ordered.push_back(found->second);
    }
    for (auto it = fansById_.begin(); it != fansById_.end();) {
        if (kept.contains(it->first)) {
            ++it;
            continue;
        }
        // Qt's layout drops the item of a deleted child by itself, so only the map entry is left
        // to remove.
        delete it->second;
        it = fansById_.erase(it);
    }
    // The tiles already have their new values at this point; an unchanged order just spares the
    // row from being laid out again.
    if (ordered == fanOrder_)
        return;
    fanOrder_ = std::move(ordered);
    // The cast relies on the constructor having installed a horizontal box layout on this widget;
    // a change of layout there must be followed here.
    auto* row = static_cast<QHBoxLayout*>(fanRow_->layout());
    // All tiles are taken out before being added back, since adding goes to the end: this way the
    // row follows the fan list. A new tile is not in the layout yet, and removing it has no
    // effect. The equal stretch of 1 shares the width evenly.
    for (FanTile* tile : fanOrder_)
        row->removeWidget(tile);
    for (FanTile* tile : fanOrder_)
        row->addWidget(tile, 1, Qt::AlignVCenter);
}

void SensorsFansCard::refresh(const TelemetryStore& store)
{
    const ResolvedLanguage language = store.lang();
    const std::optional<ThermalState> state = store.localThermalState();
    setTitle(SystemInfoModel::sensorsTitle(language));
    setSubtitle(SystemInfoModel::sensorsSubtitle(state, language));
    chip_->setText(SystemInfoModel::thermalStateLabel(state, language));
    // A reference into the store, used until the end of the call, so nothing below may replace the
    // store's snapshot.
    const std::optional<ThermalSnapshot>& thermal = store.currentThermal();
    summary_->setTiles(SystemInfoModel::thermalSummaryTiles(thermal, store.nvmeSMART(), language));
    const bool hasFans = thermal && !thermal->fans.empty();
    const bool hasSensors = thermal && !thermal->sensors.empty();
    // By reference: a sample's lists are not copied to be shown.
    static const std::vector<FanReading> noFans;
    static const std::vector<TemperatureSensorReading> noSensors;
    // Both branches name existing constant lists, so the choice yields a reference. With no
    // snapshot the empty list still has to be passed on: it removes the tiles of the previous one.
    setFans(hasFans ? thermal->fans : noFans, language);
    sensors_->setReadings(hasSensors ? thermal->sensors : noSensors, language);
    // Each divider is shown and hidden together with its section, so no line is left above an
    // empty space.
    fanDivider_->setVisible(hasFans);
    fanRow_->setVisible(hasFans);
    sensorDivider_->setVisible(hasSensors);
    sensors_->setVisible(hasSensors);
}

}
