/*
 * Paints a resting scroll bar from a stored pixmap, which is rendered again when a hash of the
 * style's inputs changes; otherwise the base class paints directly.
 */
#include "app/Views/Components/CachedScrollBar.hpp"

#include "app/Design/RasterBands.hpp"

#include <QHashFunctions>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

namespace orvantis {

CachedScrollBar::CachedScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent)
{
}

void CachedScrollBar::paintEvent(QPaintEvent* event)
{
    // Hover and press highlight parts of the bar, and a transient bar fades: the style's own paint.
    if (underMouse() || isSliderDown() || style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, this) != 0) {
        // Dropping the pixmap makes the next resting paint render afresh, whatever the key says.
        pixmap_ = QPixmap();
        QScrollBar::paintEvent(event);
        return;
    }
    // What QScrollBar::paintEvent draws with no part hovered or pressed.
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_All;
    option.activeSubControls = QStyle::SC_None;
    const qreal ratio = devicePixelRatioF();
    // Whatever affects the resting look has to enter this hash, or an outdated picture stays on
    // screen. The device ratio covers a move to a screen of another density.
    const std::size_t key =
        qHashMulti(0, option.rect.width(), option.rect.height(), option.minimum, option.maximum, option.sliderPosition,
                   option.sliderValue, option.pageStep, option.singleStep, static_cast<int>(option.orientation),
                   option.upsideDown, static_cast<int>(option.state), static_cast<int>(option.direction),
                   palette().cacheKey(), ratio, reinterpret_cast<quintptr>(style()));
    if (pixmap_.isNull() || key != key_) {
        // Sized in device pixels and then tagged with the ratio: 12 points at ratio 2 become 24
        // pixels, drawn back as 12 points.
        pixmap_ = QPixmap(size() * ratio);
        pixmap_.setDevicePixelRatio(ratio);
        pixmap_.fill(Qt::transparent);
        QPainter surface(&pixmap_);
        style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &surface, this);
        key_ = key;
    }
    QPainter painter(this);
    RasterBands::drawPixmap(painter, QPointF(0, 0), pixmap_);
}

}
