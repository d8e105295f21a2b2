#pragma once

#include "app/Design/CachedSurface.hpp"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace orvantis {

// A key-figure tile: icon tile, caption, large value, detail line and an optional sparkline on
// glass tinted with the accent. With an action it is a button; without one it ignores clicks.
class GlassKPIPill : public QWidget {
    Q_OBJECT
public:
    struct Content {
        QString title;
        QString value; // already formatted by the owner
        QString subtitle;
        QString systemImage;
        QColor accent;
        std::optional<std::vector<double>> sparkValues;
        double sparkMax = 1;
    };

    GlassKPIPill(Content content, std::function<void()> action = {}, QWidget* parent = nullptr);

    void setContent(Content content);
    const Content& content() const { return content_; }
    bool isInteractive() const { return static_cast<bool>(action_); }
    bool showsSparkline() const { return content_.sparkValues && !content_.sparkValues->empty(); }
    // Empty when there is no sparkline or the texts would be cut beside it: a narrow pill keeps its
    // figures whole and drops the sparkline.
    QRectF sparklineRect() const;
    QRectF iconTileRect() const;
    // The narrowest width that shows every text whole (without the sparkline).
    int wholeTextWidth() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool drawsSparkline() const;

    Content content_;
    std::function<void()> action_;
    bool hovered_ = false;
    bool pressed_ = false;
    CachedSurface chrome_;
};

}
