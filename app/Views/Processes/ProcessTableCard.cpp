#include "app/Views/Processes/ProcessTableCard.hpp"

#include "app/Design/Glass.hpp"
#include "app/Design/Theme.hpp"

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
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF rect = QRectF(this->rect());
    Glass::paintMaterial(painter, Glass::roundedRect(rect, cornerRadius));
    Glass::strokeInside(painter, rect, cornerRadius, Theme::withOpacity(Theme::primaryLabel(), 0.08), 1);
}

void ProcessTableCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The rows are clipped to the rounded shape.
    const QPainterPath shape = Glass::roundedRect(QRectF(rect()), cornerRadius);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

}
