#pragma once

#include "app/Design/CachedSurface.hpp"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

namespace orvantis {

// The header of a detail page, painted in one widget: the title with its badges on tinted glass
// capsules and a secondary line under it on the left, and on the right the big figure with a detail
// line in a tinted glass box. Texts change only when they differ; the line is outside text and is
// shown plain, on one line, elided.
class PerformancePageHeader : public QWidget {
    Q_OBJECT
public:
    struct Badge {
        QString text;
        QColor tint;
        double tintOpacity = 0.18;
        // The primary label colour when absent.
        std::optional<QColor> textColor;
        // A dot before the text.
        std::optional<QColor> dot;
        QString toolTip;
        bool operator==(const Badge&) const = default;
    };
    struct Content {
        QString title;
        std::vector<Badge> badges;
        QString line;
        QString figure;
        double figureSize = 32;
        QColor figureColor;
        QString detail;
        QColor boxTint;
        bool operator==(const Content&) const = default;
    };

    explicit PerformancePageHeader(QWidget* parent = nullptr);

    void setContent(Content content);
    const Content& content() const { return content_; }
    // Where a badge and the box are drawn (tests).
    QRectF badgeRect(std::size_t index) const;
    QRectF boxRect() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    double boxWidth() const;
    double leftHeight() const;

    Content content_;
    CachedSurface boxChrome_;
};

// A capsule track filled from the leading edge to `fraction` of its width with the colour's gradient.
void paintCapsuleBar(QPainter& painter, const QRectF& rect, double fraction, const QColor& color,
                     double trackOpacity = 0.08);

}
