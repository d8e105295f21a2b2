#pragma once

#include "app/Design/Glass.hpp"

#include <QAbstractButton>

namespace orvantis {

// A painted button that knows whether the pointer is over it, for the glass it draws.
class HoverButton : public QAbstractButton {
    Q_OBJECT

public:
    using QAbstractButton::QAbstractButton;

    bool isHovered() const { return hovered_; }
    // Pressed, hovered or idle, as the glass shows it.
    Glass::Interaction interaction() const
    {
        return isDown() ? Glass::Interaction::pressed : hovered_ ? Glass::Interaction::hovered : Glass::Interaction::idle;
    }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool hovered_ = false;
};

}
