/*
 * Paints a rounded glass panel and holds one swappable content widget inside it. setContent puts
 * the widget in a layout without margins, so it fills the card, and resizeEvent cuts a mask to the
 * same rounded outline that paintEvent fills. The fill and edge are drawn through a cached
 * surface, so a repaint caused by the rows above need not redraw them.
 */
#include "app/Views/Processes/ProcessTableCard.hpp"

#include "app/Design/Glass.hpp"
#include "app/Design/Theme.hpp"

#include <QHashFunctions>
#include <QPainter>
#include <QRegion>
#include <QVBoxLayout>

namespace orvantis {

namespace {

constexpr double cornerRadius = 20;

}

ProcessTableCard::ProcessTableCard(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("processTableCard"));
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
}

void ProcessTableCard::setContent(QWidget* content)
{
    // Passing the current content again must stop here, or the delete below would destroy the
    // widget about to be added.
    if (content_ == content)
        return;
    delete content_;
    content_ = content;
    if (content_) {
        content_->setParent(this);
        layout_->addWidget(content_, 1);
        content_->show();
    }
}

void ProcessTableCard::paintEvent(QPaintEvent*)
{
    // Repainted under the rows with every sample: the large antialiased fill is drawn once and copied.
    QPainter painter(this);
    const QColor edge = Theme::withOpacity(Theme::primaryLabel(), 0.08);
    // The key covers the colour scheme and edge colour, so a theme change gives a different key.
    const std::size_t key = qHashMulti(0, Theme::isDarkScheme(), edge.rgba());
    surface_.paint(painter, QRectF(rect()), key, [&](QPainter& surface, const QRectF& bounds) {
        surface.setRenderHint(QPainter::Antialiasing);
        Glass::paintMaterial(surface, Glass::roundedRect(bounds, cornerRadius));
        Glass::strokeInside(surface, bounds, cornerRadius, edge, 1);
    });
}

void ProcessTableCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The rows are clipped to the rounded shape.
    const QPainterPath shape = Glass::roundedRect(QRectF(rect()), cornerRadius);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

}
