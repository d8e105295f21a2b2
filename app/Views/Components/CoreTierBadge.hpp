#pragma once

#include "core/Models/CoreTopology.hpp"

#include <QWidget>

namespace orvantis {

// A small capsule naming a core tier; a standard tier draws nothing and takes no space.
class CoreTierBadge : public QWidget {
    Q_OBJECT
public:
    enum class Style { micro, compact, full };

    CoreTierBadge(CoreTier tier, Style style, QWidget* parent = nullptr);

    QString labelText() const;
    QString symbolName() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CoreTier tier_;
    Style style_;
};

}
