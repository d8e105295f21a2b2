/*
 * Fades a widget through one opacity effect, created at the first value below 1, reused for later
 * ones and dropped at 1.
 */
#include "app/Design/WidgetFade.hpp"

#include <QGraphicsOpacityEffect>
#include <QWidget>

#include <algorithm>

namespace orvantis {

void setWidgetFade(QWidget& widget, double opacity)
{
    if (opacity >= 1) {
        if (widget.graphicsEffect() != nullptr)
            widget.setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget.graphicsEffect());
    if (effect == nullptr) {
        effect = new QGraphicsOpacityEffect(&widget);
        widget.setGraphicsEffect(effect);
    }
    // Values of 1 or more have already returned; a negative one becomes 0.
    effect->setOpacity(std::clamp(opacity, 0.0, 1.0));
}

}
