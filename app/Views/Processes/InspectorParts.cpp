/*
 * Small building blocks for the inspector: a painted box, a label that shortens itself, and
 * helpers for plain-text labels and line clamping. The label keeps its full text apart from the
 * shown one and cuts it anew whenever the text or the width changes.
 */
#include "app/Views/Processes/InspectorParts.hpp"

#include "app/Design/Glass.hpp"
#include "app/Design/Theme.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

namespace orvantis::InspectorParts {

TintedBox::TintedBox(double radius, double opacity, QWidget* parent)
    : QWidget(parent)
    , radius_(radius)
    , opacity_(opacity)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void TintedBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(Glass::roundedRect(QRectF(rect()), radius_), Theme::withOpacity(Theme::primaryLabel(), opacity_));
}

ElidedLabel::ElidedLabel(Qt::TextElideMode mode, QWidget* parent)
    : QLabel(parent)
    , mode_(mode)
{
    setTextFormat(Qt::PlainText);
    // The ignored width stops a long text from widening the layout; the label takes what it is
    // given and cuts to that.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void ElidedLabel::setFullText(const QString& text)
{
    // Samples often repeat a text, and an equal one needs no new cut.
    if (text == full_)
        return;
    full_ = text;
    setAccessibleName(text);
    elide();
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {10, fontMetrics().height()};
}

QSize ElidedLabel::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(full_), fontMetrics().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::elide()
{
    // Cuts from full_, never from the shown text, so a label that grows gets its letters back.
    setText(fontMetrics().elidedText(full_, mode_, std::max(width(), 1)));
}

// Returns the text unchanged when the width is not positive, no line was laid out or everything
// fits.
QString clampLines(const QString& text, const QFont& font, double width, int lines)
{
    if (width <= 0)
        return text;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList shown;
    int consumed = 0;
    for (int i = 0; i < lines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        shown << text.mid(line.textStart(), line.textLength());
        consumed = line.textStart() + line.textLength();
    }
    layout.endLayout();
    if (consumed >= text.size() || shown.isEmpty())
        return text;
    const QFontMetricsF metrics(font);
    // The last line is joined with all that remains before cutting. If "aa bb cc dd" breaks after
    // each word and two lines are allowed, "bb " becomes "bb cc dd" and is then elided to the
    // width.
    shown.back() = metrics.elidedText(shown.back() + text.mid(consumed), Qt::ElideRight, width);
    return shown.join(QLatin1Char('\n'));
}

QLabel* label(const QFont& font, const QColor& color, QWidget* parent)
{
    auto* made = new QLabel(parent);
    made->setTextFormat(Qt::PlainText);
    made->setFont(font);
    setColor(*made, color);
    return made;
}

void setColor(QLabel& label, const QColor& color)
{
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    label.setPalette(palette);
}

}
