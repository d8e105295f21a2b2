/*
 * Paints the page header by hand: a title with up to two pills, a brand line below it and a load
 * box at the right edge. refresh reads the store, formats the texts and keeps them in members;
 * paintEvent and the box geometry work from those members alone. The box is measured first and the
 * title row gets what room is left, so a wider load figure narrows the title and the pills. Size
 * functions and painting share the same fonts and paddings, which keeps text inside its boxes.
 */
#include "app/Views/CPU/CPUHeader.hpp"

#include "app/Design/Glass.hpp"
#include "app/Design/OutsideText.hpp"
#include "app/Design/Symbols.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace orvantis {

namespace {

QFont titleFont() { return TextStyles::system(26, QFont::Bold); }
QFont pillFont() { return TextStyles::caption(QFont::DemiBold); }
QFont brandFont() { return TextStyles::subheadline(); }
QFont totalFont() { return TextStyles::system(32, QFont::Bold); }
QFont figureFont() { return TextStyles::caption(); }

constexpr double pillPaddingX = 10;
constexpr double pillPaddingY = 4;
constexpr double boxPaddingX = 16;
constexpr double boxPaddingY = 10;
constexpr double symbolSide = 11;

// A font 15 high gives a pill of 15 + 2 * 4 = 23.
double pillHeight() { return QFontMetricsF(pillFont()).height() + 2 * pillPaddingY; }

double titleRowHeight() { return std::max(QFontMetricsF(titleFont()).height(), pillHeight()); }

double boxHeight()
{
    // Two lines with a gap of 2 between the paddings: 38 and 15 high give 20 + 38 + 2 + 15 = 75.
    // paintEvent places the figures by the same sum.
    return 2 * boxPaddingY + QFontMetricsF(totalFont()).height() + 2 + QFontMetricsF(figureFont()).height();
}

double labelWidth(const QString& text)
{
    return symbolSide + 3 + QFontMetricsF(figureFont()).horizontalAdvance(text);
}

// A figure label: symbol then text, in one colour; returns its width.
double drawLabel(QPainter& painter, double x, double centreY, const QString& symbol, const QString& text,
                 const QColor& color)
{
    Symbols::paint(painter, QRectF(x, centreY - symbolSide / 2, symbolSide, symbolSide), symbol, color, symbolSide);
    const QFontMetricsF metrics(figureFont());
    painter.setFont(figureFont());
    painter.setPen(color);
    const double width = metrics.horizontalAdvance(text) + 1;
    painter.drawText(QRectF(x + symbolSide + 3, centreY - metrics.height() / 2, width, metrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text);
    // This is 1 more than labelWidth gives for the same text, because the drawn rectangle has a
    // spare pixel against clipping.
    return symbolSide + 3 + width;
}

// A capsule pill on tinted glass; returns its width.
double drawPill(QPainter& painter, double x, double centreY, const QString& text, const QColor& textColor,
                const QColor& tint, double tintOpacity, double maxWidth)
{
    const QFontMetricsF metrics(pillFont());
    // A text 60 wide wants 60 + 1 + 20 = 81. With a maxWidth of 50 the pill is 50 wide and the
    // text is elided to 30. A negative maxWidth counts as 0.
    const double width = std::min(metrics.horizontalAdvance(text) + 1 + 2 * pillPaddingX, std::max(maxWidth, 0.0));
    // When the padding would take up the whole width, nothing is drawn and 0 is returned.
    if (width <= 2 * pillPaddingX)
        return 0;
    const QRectF pill(x, centreY - pillHeight() / 2, width, pillHeight());
    Glass::paintCachedGlass(painter, pill, pill.height() / 2, tint, tintOpacity);
    painter.setFont(pillFont());
    painter.setPen(textColor);
    const QRectF inner = pill.adjusted(pillPaddingX, 0, -pillPaddingX, 0);
    painter.drawText(inner, Qt::AlignCenter, metrics.elidedText(text, Qt::ElideRight, inner.width()));
    return width;
}

}

CPUHeader::CPUHeader(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("cpuHeader"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The height follows from the fonts and not from the texts, so it can be fixed once, before
    // the first refresh.
    setFixedHeight(sizeHint().height());
}

QSize CPUHeader::sizeHint() const
{
    // The taller of the two sides decides: a title row of 31 and a brand line of 17 make 31 + 4 +
    // 17 = 52, so a box of 75 wins.
    const double text = titleRowHeight() + 4 + QFontMetricsF(brandFont()).height();
    return {640, static_cast<int>(std::ceil(std::max(text, boxHeight())))};
}

// The width may shrink well below the hint, because title, pills and brand line are elided to the
// room they get.
QSize CPUHeader::minimumSizeHint() const { return {240, sizeHint().height()}; }

// The wider of the two lines decides. Labels of 74 and 84 with the gap of 10 make 168; with a
// total 90 wide the box becomes 168 + 32 + 2 = 202.
double CPUHeader::loadBoxWidth() const
{
    const double figures = labelWidth(load_.user) + 10 + labelWidth(load_.system);
    const double total = QFontMetricsF(totalFont()).horizontalAdvance(load_.total);
    return std::ceil(std::max(figures, total) + 2 * boxPaddingX + 2);
}

QRectF CPUHeader::loadBoxRect() const
{
    const double width = loadBoxWidth();
    // Flush with the right edge and centred vertically, so the left edge moves whenever the
    // figures change the width.
    return {this->width() - width, (height() - boxHeight()) / 2, width, boxHeight()};
}

// Builds all new values first and compares them with the stored ones, so a tick that changes
// nothing visible ends without a repaint.
void CPUHeader::refresh(const TelemetryStore& store)
{
    const ResolvedLanguage language = store.lang();
    const HardwareInfo& hardware = store.hardware();
    QString title = CPUPageModel::pageTitle(language);
    QString topology = OutsideText::plain(hardware.topologySummary(language));
    std::optional<QString> temperature = CPUPageModel::temperatureText(store.currentThermal(), language);
    // The dereference relies on temperatureText giving a text only when the thermal sample has a
    // CPU average. Without a text the colour stays invalid, which compares equal from one tick to
    // the next.
    const QColor temperatureColor =
        temperature ? Theme::thermalColor(*store.currentThermal()->cpuAverageCelsius) : QColor();
    QString brand = CPUPageModel::brandLine(hardware);
    CPUPageModel::LoadFigures load = CPUPageModel::loadFigures(store.currentCPU(), language);
    const bool textsSame = title == title_ && topology == topology_ && temperature == temperature_ &&
                           temperatureColor == temperatureColor_ && brand == brand_;
    // The colour of the total is compared too, as it may change under an unchanged text.
    const bool loadSame = load.total == load_.total && load.user == load_.user && load.system == load_.system &&
                          load.totalColor == load_.totalColor;
    if (textsSame && loadSame)
        return;
    // Must be taken before load_ is replaced, because loadBoxRect measures the texts in load_.
    const QRectF oldBox = loadBoxRect();
    title_ = std::move(title);
    topology_ = std::move(topology);
    temperature_ = std::move(temperature);
    temperatureColor_ = temperatureColor;
    brand_ = std::move(brand);
    load_ = std::move(load);
    setAccessibleName(title_);
    setAccessibleDescription(brand_ + QStringLiteral(" · ") + load_.total);
    // A new load figure of the same width repaints the box alone; a wider one moves the title row's room.
    if (textsSame && loadBoxRect() == oldBox)
        update(oldBox.toAlignedRect().adjusted(-1, -1, 1, 1));
    else
        update();
}

void CPUHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = loadBoxRect();
    // The space left of the box, less a gap of 16: at 640 wide with a box of 202 this is 438 - 16
    // = 422. It is 0 when the box leaves no space.
    const double room = std::max(box.left() - 16, 0.0);

    // Title row: title, topology pill, temperature pill.
    const QFontMetricsF titleMetrics(titleFont());
    const double rowHeight = titleRowHeight();
    // Centres the title row, the gap of 4 and the brand line as one block: at a height of 75 the
    // block of 52 starts at 11.5.
    const double textTop = (height() - rowHeight - 4 - QFontMetricsF(brandFont()).height()) / 2;
    const double centreY = textTop + rowHeight / 2;
    // The title is served first and may take the whole room; the pills share what remains.
    const double titleWidth = std::min(titleMetrics.horizontalAdvance(title_) + 1, room);
    painter.setFont(titleFont());
    painter.setPen(Theme::primaryLabel());
    painter.drawText(QRectF(0, textTop, titleWidth, rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(title_, Qt::ElideRight, titleWidth));
    double x = titleWidth + 10;
    // Room kept free for the temperature pill, so that a long topology text is elided before it.
    // The 11 is the gap of 10 between the pills and the spare pixel drawPill adds.
    const double temperatureWidth = temperature_ ? QFontMetricsF(pillFont()).horizontalAdvance(*temperature_) +
                                                       2 * pillPaddingX + 11
                                                 : 0.0;
    // The gap of 10 is added even when the topology pill is left out and returns 0.
    x += drawPill(painter, x, centreY, topology_, Theme::primaryLabel(), Theme::cpuUser(), 0.18,
                  room - x - temperatureWidth) + 10;
    if (temperature_)
        drawPill(painter, x, centreY, *temperature_, temperatureColor_, temperatureColor_, 0.16, room - x);

    const QFontMetricsF brandMetrics(brandFont());
    painter.setFont(brandFont());
    painter.setPen(Theme::secondaryLabel());
    painter.drawText(QRectF(0, textTop + rowHeight + 4, room, brandMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     brandMetrics.elidedText(brand_, Qt::ElideRight, room));

    // The live load box.
    Glass::paintCachedGlass(painter, box, 18, Theme::cpuUser(), 0.10);
    const QRectF inner = box.adjusted(boxPaddingX, boxPaddingY, -boxPaddingX, -boxPaddingY);
    const QFontMetricsF totalMetrics(totalFont());
    painter.setFont(totalFont());
    painter.setPen(load_.totalColor);
    painter.drawText(QRectF(inner.left(), inner.top(), inner.width(), totalMetrics.height()),
                     Qt::AlignRight | Qt::AlignVCenter, load_.total);
    // The vertical centre of the figures line, since drawLabel places symbol and text around a
    // centre.
    const double figuresY = inner.top() + totalMetrics.height() + 2 + QFontMetricsF(figureFont()).height() / 2;
    const double figuresWidth = labelWidth(load_.user) + 10 + labelWidth(load_.system);
    // Starts far enough left for both labels and their gap of 10 to line up with the right end of
    // the total above.
    double fx = inner.right() - figuresWidth;
    fx += drawLabel(painter, fx, figuresY, QStringLiteral("person.fill"), load_.user, Theme::cpuUser()) + 10;
    drawLabel(painter, fx, figuresY, QStringLiteral("gearshape.fill"), load_.system, Theme::cpuSystem());
}

}
