/*
 * Draws the small building blocks of the host sheet: filled panels, hairlines, labels that cut
 * long text to the room they have, and symbol icons. The two text labels keep the full text apart
 * from what they display and work out the displayed part again on each resize, so callers set text
 * through setFullText and not through setText. Icons go through one shared cache, which the symbol
 * labels use as well.
 */
#include "app/Views/Remote/HostSheetParts.hpp"

#include "app/Design/OutsideText.hpp"
#include "app/Design/Theme.hpp"
#include "app/Views/MainWindowToolbar.hpp"

#include <QPainter>
#include <QHash>
#include <QIcon>
#include <QPainterPath>
#include <QTextLayout>

namespace orvantis
{

RoundedPanel::RoundedPanel(QColor fill, double radius, QWidget* parent)
    : QWidget(parent)
    , fill_(std::move(fill))
    , radius_(radius)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void RoundedPanel::setFill(const QColor& fill)
{
    // An unchanged colour causes no repaint.
    if (fill != fill_) {
        fill_ = fill;
        update();
    }
}

void RoundedPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), radius_, radius_);
    painter.fillPath(shape, fill_);
}

Divider::Divider(Qt::Orientation orientation, double opacity, QWidget* parent)
    : QWidget(parent)
    , orientation_(orientation)
    , opacity_(opacity)
{
    setAttribute(Qt::WA_TranslucentBackground);
    if (orientation == Qt::Horizontal) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
}

void Divider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The colour is looked up at each paint, so a repaint picks up the current label colour.
    painter.fillRect(rect(), Theme::withOpacity(Theme::primaryLabel(), opacity_));
}

OneLineLabel::OneLineLabel(QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // The ignored width policy leaves the width to the layout, so a long text cannot push its row
    // wider.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void OneLineLabel::setFullText(const QString& text)
{
    const QString plain = OutsideText::plain(text);
    // Text that is unchanged and already on show needs no new cut; while nothing is displayed yet,
    // the call goes through.
    if (plain == full_ && !QLabel::text().isEmpty()) {
        return;
    }
    full_ = plain;
    setAccessibleName(full_);
    setToolTip(OutsideText::toolTip(full_));
    elide();
}

QSize OneLineLabel::minimumSizeHint() const
{
    return QSize(0, QLabel::minimumSizeHint().height());
}

void OneLineLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void OneLineLabel::elide()
{
    // Measured with the current font, so set the font before the text: a font change alone does
    // not cut the text again. The width is kept at 1 or more for a label that has not been laid
    // out.
    setText(OutsideText::oneLine(full_, font(), std::max(width(), 1)));
}

LinesLabel::LinesLabel(int lines, QWidget* parent)
    : QLabel(parent)
    , lines_(lines)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void LinesLabel::setFullText(const QString& text)
{
    full_ = OutsideText::plain(text);
    setAccessibleName(full_);
    fit();
    updateGeometry();
}

// Lays the full text out at the given width, keeps the first lines_ lines and, when more text
// follows, replaces the last kept line with an elided one. Widths under 20 count as 20.
std::pair<QString, int> LinesLabel::fitted(int width) const
{
    width = std::max(width, 20);
    QTextLayout layout(full_, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList shown;
    int lastStart = 0;
    bool cut = false;
    for (int line = 0;; ++line) {
        QTextLine next = layout.createLine();
        if (!next.isValid()) {
            break;
        }
        next.setLineWidth(width);
        // One line more than allowed is requested just to learn whether text is left over: with
        // lines_ at 3, a valid fourth line sets cut and is not shown.
        if (line == lines_) {
            cut = true;
            break;
        }
        lastStart = next.textStart();
        shown << full_.mid(next.textStart(), next.textLength()).trimmed();
    }
    layout.endLayout();
    if (cut && !shown.isEmpty()) {
        // The last line runs on into the rest of the text and ends in "…".
        shown.back() = fontMetrics().elidedText(full_.mid(lastStart), Qt::ElideRight, width);
    }
    return { shown.join(QLatin1Char('\n')), std::max<int>(1, static_cast<int>(shown.size())) };
}

int LinesLabel::textHeight(const QString& text, int width) const
{
    // Measured as the label draws it: whole line spacings would cut the last line by a pixel or two.
    return fontMetrics().boundingRect(QRect(0, 0, std::max(width, 20), 1 << 20), Qt::AlignLeft, text).height();
}

int LinesLabel::heightForWidth(int width) const
{
    return textHeight(fitted(width).first, width);
}

QSize LinesLabel::sizeHint() const
{
    // Asks for the height at the current width, or at 200 while the label is narrower than that.
    return QSize(200, heightForWidth(std::max(width(), 200)));
}

QSize LinesLabel::minimumSizeHint() const
{
    // Never shorter than the lines it shows: a squeezed row would cut its last line in half.
    return QSize(0, std::max(shownHeight_, fontMetrics().height()));
}

void LinesLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    fit();
}

void LinesLabel::fit()
{
    const QString text = fitted(width()).first;
    setText(text);
    // minimumSizeHint returns shownHeight_, so the layout has to be told when it changes; an
    // unchanged height is not announced, which keeps a resize from setting off another layout
    // round here.
    if (const int height = textHeight(text, width()); height != shownHeight_) {
        shownHeight_ = height;
        updateGeometry();
    }
}

QIcon rowSymbolIcon(const QString& symbol, const QColor& color, int size)
{
    // Every row shows the same few symbols: each is drawn once per colour and size. Kept to the end, as
    // pixmaps must not outlive the application object.
    static auto* drawn = new QHash<QString, QIcon>();
    // The colour is written with its alpha, so the same symbol at full and at 85% opacity gets two
    // entries.
    const QString key = symbol + QLatin1Char('/') + color.name(QColor::HexArgb) + QLatin1Char('/') + QString::number(size);
    const auto found = drawn->constFind(key);
    if (found != drawn->constEnd()) {
        return *found;
    }
    return *drawn->insert(key, symbolIcon(symbol, color, size));
}

QLabel* makeSymbolLabel(const QString& symbol, const QColor& color, int size, int box, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // The box may be wider than the symbol, which is then centred: an 18-point symbol in a
    // 22-point box lines up with others of its column.
    label->setFixedWidth(box);
    label->setAlignment(Qt::AlignCenter);
    label->setPixmap(rowSymbolIcon(symbol, color, size).pixmap(size, size));
    return label;
}

}
