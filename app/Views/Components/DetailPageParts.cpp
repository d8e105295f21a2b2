/*
 * Paints and lays out the small widgets a detail page is built from, and makes the scrolling frame
 * that holds them. Data comes in through setters, which mostly compare it with what is stored and
 * ask for a repaint only on a difference. The paint events then combine the stored values with the
 * Theme colours of that moment, so a scheme change shows at the next repaint. Larger blocks are
 * composed of the simpler labels, dots and plates, which their Qt parent owns. For the frame,
 * makeDetailPageFrame comes first and setScrolledColumn then hands its column to the scroll area.
 */
#include "app/Views/Components/DetailPageParts.hpp"

#include "app/Design/Glass.hpp"
#include "app/Design/Symbols.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"
#include "app/Views/Components/CachedScrollBar.hpp"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace orvantis {

ToneLabel::ToneLabel(const QFont& font, Tone tone, QWidget* parent)
    : QLabel(parent)
    , tone_(tone)
{
    // Labels may show outside text: never rich text.
    setTextFormat(Qt::PlainText);
    setFont(font);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// The accessible name follows the visible text, so labels updated through here stay readable to a
// screen reader. Calling setText directly would leave the old name behind.
void ToneLabel::setPlain(const QString& text)
{
    if (text == this->text())
        return;
    setText(text);
    setAccessibleName(text);
}

// The colour is read only by Tone::fixed. With the other tones it is stored but paintEvent takes
// its colour from Theme instead.
void ToneLabel::setColor(const QColor& color)
{
    if (color == color_)
        return;
    color_ = color;
    update();
}

// Any mode other than ElideNone moves painting from QLabel to this class and lets minimumSizeHint
// shrink below the width of the text.
void ToneLabel::setElide(Qt::TextElideMode mode)
{
    elide_ = mode;
    // Its full width when there is room, down to a few characters when there is not.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    update();
}

QSize ToneLabel::minimumSizeHint() const
{
    if (elide_ == Qt::ElideNone)
        return QLabel::minimumSizeHint();
    // Three ellipses wide: if one advances 10 pixels, a layout may squeeze the label to 30.
    // QLabel's own hint would hold the row open for the full text.
    return {QFontMetrics(font()).horizontalAdvance(QStringLiteral("…")) * 3, QLabel::minimumSizeHint().height()};
}

void ToneLabel::paintEvent(QPaintEvent* event)
{
    const QColor color = tone_ == Tone::primary     ? Theme::primaryLabel()
                         : tone_ == Tone::secondary ? Theme::secondaryLabel()
                                                    : color_;
    if (elide_ == Qt::ElideNone) {
        // setPalette schedules another repaint, so calling it on each paint would repaint without
        // end. With this comparison the follow-up paint finds the colour already in place and
        // stops there.
        if (palette().color(QPalette::WindowText) != color) {
            QPalette recoloured = palette();
            recoloured.setColor(QPalette::WindowText, color);
            setPalette(recoloured);
        }
        QLabel::paintEvent(event);
        return;
    }
    // QLabel does not shorten plain text, so the elided form is computed here from the current
    // width at each paint. text() itself stays whole.
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(color);
    const QFontMetricsF metrics(font());
    painter.drawText(QRectF(rect()), static_cast<int>(alignment() | Qt::AlignVCenter),
                     metrics.elidedText(text(), elide_, width()));
}

FilledPlate::FilledPlate(double radius, double opacity, QWidget* parent)
    : QWidget(parent)
    , radius_(radius)
    , opacity_(opacity)
{
}

void FilledPlate::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    painter.fillPath(Glass::roundedRect(bounds, radius_), Theme::withOpacity(Theme::primaryLabel(), opacity_));
    // The stroke lies inside the bounds, so the outline is not cut off at the widget's edge. At
    // the default opacity of 0 there is none.
    if (borderOpacity_ > 0)
        Glass::strokeInside(painter, bounds, radius_, Theme::withOpacity(Theme::primaryLabel(), borderOpacity_), 0.9);
}

CapsuleBadge::CapsuleBadge(const QFont& font, double paddingX, double paddingY, Surface surface, QWidget* parent)
    : QWidget(parent)
    , font_(font)
    , paddingX_(paddingX)
    , paddingY_(paddingY)
    , surface_(surface)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CapsuleBadge::setContent(const QString& text, const QColor& textColor, const QColor& tint, double tintOpacity)
{
    if (text == text_ && textColor == textColor_ && tint == tint_ && tintOpacity == tintOpacity_)
        return;
    // Only the text enters sizeHint. A change of colour or tint therefore needs a repaint but no
    // new layout pass.
    const bool resized = text != text_;
    text_ = text;
    textColor_ = textColor;
    tint_ = tint;
    tintOpacity_ = tintOpacity;
    setAccessibleName(text);
    if (resized)
        updateGeometry();
    update();
}

// Rounds up so that a fraction of a pixel is not lost. Text 41.3 wide with a padding of 6 gives
// 53.3, hence 54, which leaves 42 between the paddings when painting.
QSize CapsuleBadge::sizeHint() const
{
    const QFontMetricsF metrics(font_);
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text_) + 2 * paddingX_)),
            static_cast<int>(std::ceil(metrics.height() + 2 * paddingY_))};
}

void CapsuleBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = Glass::capsule(QRectF(rect()));
    if (surface_ == Surface::glass)
        Glass::paintGlass(painter, shape, tint_.isValid() ? tint_ : Theme::primaryLabel(), tint_.isValid() ? tintOpacity_ : 0);
    else
        painter.fillPath(shape, Theme::withOpacity(tint_, tintOpacity_));
    painter.setFont(font_);
    painter.setPen(textColor_.isValid() ? textColor_ : Theme::primaryLabel());
    const QFontMetricsF metrics(font_);
    const QRectF inner = QRectF(rect()).adjusted(paddingX_, 0, -paddingX_, 0);
    // One pixel of slack keeps small rounding differences from eliding a text that fits. Elision
    // starts only when a layout gives the badge clearly less than its hint.
    painter.drawText(inner, Qt::AlignCenter, metrics.elidedText(text_, Qt::ElideRight, inner.width() + 1));
}

StateDot::StateDot(QWidget* parent, int size)
    : QWidget(parent)
{
    setFixedSize(size, size);
}

void StateDot::setColor(const QColor& color)
{
    if (color == color_)
        return;
    color_ = color;
    update();
}

void StateDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color_.isValid() ? color_ : Theme::withOpacity(Theme::secondaryLabel(), 0.4));
    painter.drawEllipse(QRectF(rect()));
}

FractionBar::FractionBar(int height, QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void FractionBar::setFill(double fraction, const QColor& color)
{
    // Clamping comes before the comparison, so 1.3 after a full bar of the same colour repaints
    // nothing. NaN and both infinities become 0; a stored NaN would never equal itself and would
    // defeat the comparison on later calls. fraction() returns the cleaned value.
    fraction = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    if (fraction == fraction_ && color == color_)
        return;
    fraction_ = fraction;
    color_ = color;
    update();
}

void FractionBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(rect());
    painter.fillPath(Glass::capsule(track), Theme::withOpacity(Theme::primaryLabel(), 0.08));
    if (fraction_ <= 0)
        return;
    // A fraction of 0.25 on a track 200 wide fills 50 pixels from the left. The gradient spans the
    // filled part, not the track, so its right end has the full colour at whatever length.
    const QRectF filled(track.left(), track.top(), track.width() * fraction_, track.height());
    QLinearGradient gradient(filled.topLeft(), filled.topRight());
    gradient.setColorAt(0, Theme::withOpacity(color_, 0.75));
    gradient.setColorAt(1, color_);
    painter.fillPath(Glass::capsule(filled), gradient);
}

ChartLegend::ChartLegend(const QColor& first, const QColor& second, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // Builds one dot and caption pair and returns the caption, the only part that changes later.
    // The dot's colour is fixed from here on.
    const auto item = [&](const QColor& color) {
        auto* pair = new QHBoxLayout;
        pair->setSpacing(5);
        auto* dot = new StateDot(this);
        dot->setColor(color);
        auto* label = new ToneLabel(TextStyles::caption(), ToneLabel::Tone::secondary, this);
        pair->addWidget(dot, 0, Qt::AlignVCenter);
        pair->addWidget(label, 0, Qt::AlignVCenter);
        row->addLayout(pair);
        return label;
    };
    first_ = item(first);
    second_ = item(second);
}

void ChartLegend::setLabels(const QString& first, const QString& second)
{
    first_->setPlain(first);
    second_->setPlain(second);
    setAccessibleName(first + QStringLiteral(", ") + second);
}

RatePairBlock::RatePairBlock(const QColor& firstColor, const QColor& secondColor, const QColor& tint, QWidget* parent)
    : QWidget(parent)
    , tint_(tint)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(16);
    const QColor colors[2] = {firstColor, secondColor};
    for (int i = 0; i < 2; ++i) {
        if (i == 1) {
            // Runs before the second column only, which puts the divider between the two. Its
            // opacity works out at 0.1225.
            auto* divider = new FilledPlate(0, 0.35 * 0.35, this);
            divider->setFixedSize(1, 36);
            row->addWidget(divider, 0, Qt::AlignVCenter);
        }
        auto* column = new QVBoxLayout;
        column->setSpacing(2);
        labels_[i] = new ToneLabel(TextStyles::caption2(), ToneLabel::Tone::secondary, this);
        // Needs the fixed tone, since setColor has no visible effect with the other two.
        values_[i] = new ToneLabel(TextStyles::title3(QFont::Bold), ToneLabel::Tone::fixed, this);
        values_[i]->setColor(colors[i]);
        details_[i] = new ToneLabel(TextStyles::caption2(), ToneLabel::Tone::secondary, this);
        for (ToneLabel* label : {labels_[i], values_[i], details_[i]}) {
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            column->addWidget(label, 0, Qt::AlignRight);
        }
        row->addLayout(column);
    }
}

// Goes through setPlain for each label, so a sample that changes one value touches that label
// alone.
void RatePairBlock::setColumns(const Column& first, const Column& second)
{
    const Column* columns[2] = {&first, &second};
    for (int i = 0; i < 2; ++i) {
        labels_[i]->setPlain(columns[i]->label);
        values_[i]->setPlain(columns[i]->value);
        details_[i]->setPlain(columns[i]->detail);
    }
}

// Both getters read the labels back, so no second copy of the columns has to be kept in step.
RatePairBlock::Column RatePairBlock::first() const { return {labels_[0]->text(), values_[0]->text(), details_[0]->text()}; }
RatePairBlock::Column RatePairBlock::second() const { return {labels_[1]->text(), values_[1]->text(), details_[1]->text()}; }

void RatePairBlock::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Glass::paintGlass(painter, Glass::roundedRect(QRectF(rect()), 18), tint_, 0.10);
}

PageTitleBlock::PageTitleBlock(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    titleRow_ = new QHBoxLayout;
    titleRow_->setSpacing(10);
    title_ = new ToneLabel(TextStyles::system(26, QFont::Bold), ToneLabel::Tone::primary, this);
    titleRow_->addWidget(title_, 0, Qt::AlignVCenter);
    column->addLayout(titleRow_);
    line_ = new ToneLabel(TextStyles::subheadline(), ToneLabel::Tone::secondary, this);
    // Lets a long line shorten with the page instead of setting its minimum width. The title is
    // not elided and keeps its full width.
    line_->setElide(Qt::ElideRight);
    column->addWidget(line_);
}

void PageTitleBlock::setTitle(const QString& title)
{
    title_->setPlain(title);
    setAccessibleName(title);
}

void PageTitleBlock::setLine(const QString& line)
{
    line_->setPlain(line);
    setAccessibleDescription(line);
}

namespace {
constexpr double buttonPaddingX = 9;
constexpr double buttonPaddingY = 3;
constexpr double buttonSymbolSpacing = 4;
}

ProminentGlassButton::ProminentGlassButton(QString systemImage, QFont font, QColor tint, QWidget* parent)
    : QAbstractButton(parent)
    , systemImage_(std::move(systemImage))
    , font_(std::move(font))
    , tint_(std::move(tint))
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ProminentGlassButton::setLabel(const QString& text)
{
    if (text == this->text())
        return;
    setText(text);
    setAccessibleName(text);
    updateGeometry();
    update();
}

// The symbol takes a width equal to the font's ascent, and the gap counts only when text follows
// it. With an ascent of 12 and text 40 wide the sum is 40 + 18 + 12 + 4 = 74; with the symbol
// alone it is 30. paintEvent uses the same constants, so the two must change together.
QSize ProminentGlassButton::sizeHint() const
{
    const QFontMetricsF metrics(font_);
    double width = metrics.horizontalAdvance(text()) + 2 * buttonPaddingX;
    if (!systemImage_.isEmpty())
        width += metrics.ascent() + (text().isEmpty() ? 0 : buttonSymbolSpacing);
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(metrics.height() + 2 * buttonPaddingY))};
}

void ProminentGlassButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    const QPainterPath shape = Glass::capsule(bounds);
    painter.fillPath(shape, isDown() ? tint_.darker(120) : tint_);
    const QFontMetricsF metrics(font_);
    double x = buttonPaddingX;
    const QColor ink(Qt::white);
    if (!systemImage_.isEmpty()) {
        Symbols::paint(painter, QRectF(x, 0, metrics.ascent(), bounds.height()), systemImage_, ink, metrics.ascent());
        x += metrics.ascent() + buttonSymbolSpacing;
    }
    painter.setFont(font_);
    painter.setPen(ink);
    // Continuing the example of 74, x is 25 here and 40 remain, exactly the text's width. For the
    // symbol alone the sum is 30 - 25 - 9 = -4, which the lower bound turns into an empty
    // rectangle.
    painter.drawText(QRectF(x, 0, std::max(bounds.width() - x - buttonPaddingX, 0.0), bounds.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text());
}

// The page must not have a layout yet, because one is installed on it here. The column is returned
// before it becomes the scroll area's widget, so the caller still has to pass it to
// setScrolledColumn.
DetailPageFrame makeDetailPageFrame(QWidget* page)
{
    page->setAttribute(Qt::WA_TranslucentBackground);
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    DetailPageFrame frame;
    frame.scroll = new QScrollArea(page);
    frame.scroll->setFrameShape(QFrame::NoFrame);
    frame.scroll->setWidgetResizable(true);
    frame.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that is always there keeps the viewport's width the same whether or not the content
    // overflows, so sections do not reflow as they grow.
    frame.scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The scroll area takes ownership of the bar and deletes the one it replaces.
    frame.scroll->setVerticalScrollBar(new CachedScrollBar(Qt::Vertical));
    frame.scroll->setAttribute(Qt::WA_TranslucentBackground);
    frame.scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(frame.scroll);
    frame.column = new QWidget(frame.scroll);
    frame.column->setAttribute(Qt::WA_TranslucentBackground);
    frame.column->setAutoFillBackground(false);
    frame.stack = new QVBoxLayout(frame.column);
    frame.stack->setContentsMargins(22, 22, 22, 10);
    frame.stack->setSpacing(18);
    return frame;
}

void setScrolledColumn(QScrollArea* scroll, QWidget* column)
{
    scroll->setWidget(column);
    // Has to come after setWidget, which undoes the same setting made in makeDetailPageFrame.
    column->setAutoFillBackground(false);
}

bool isOnScreen(const QWidget* widget)
{
    // Qt still reports a widget in a minimised window as visible, hence the separate check on the
    // window. A widget that is covered or scrolled out of view counts as on screen. The pointer
    // must not be null.
    const QWidget* top = widget->window();
    return widget->isVisible() && !(top != nullptr && top->isMinimized());
}

}
