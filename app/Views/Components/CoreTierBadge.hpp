#pragma once

#include "core/Models/CoreTopology.hpp"

#include <QWidget>

class QPainter;

namespace orvantis {

// A small capsule naming a core tier; a standard tier draws nothing and takes no space.
class CoreTierBadge : public QWidget {
    Q_OBJECT
public:
    enum class Style { micro, compact, full };

    CoreTierBadge(CoreTier tier, Style style, QWidget* parent = nullptr);

    QString labelText() const { return labelText(tier_, style_); }
    QString symbolName() const { return symbolName(tier_, style_); }
    QSize sizeHint() const override { return badgeSize(tier_, style_); }

    // For views that draw badges inside their own painting (a grid of core tiles): the badge's size,
    // and the badge drawn with its top-left corner at origin. A standard tier is empty and draws nothing.
    static QString labelText(CoreTier tier, Style style);
    static QString symbolName(CoreTier tier, Style style);
    static QSize badgeSize(CoreTier tier, Style style);
    static void paint(QPainter& painter, const QPointF& origin, CoreTier tier, Style style);
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CoreTier tier_;
    Style style_;
};

}
