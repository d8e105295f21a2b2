#pragma once

#include "app/Design/CachedSurface.hpp"
#include "app/Views/Components/HoverButton.hpp"

#include <QAbstractButton>
#include <QVariantAnimation>
#include <QWidget>

class QVBoxLayout;

namespace orvantis
{

class TelemetryStore;

// The logo tile: a rounded gradient square with the waveform symbol, for an edge of `size` points.
void paintAppZelkonLogo(QPainter& painter, const QPointF& topLeft, double size);

// The first entry of the sidebar: opens the hardware page and is highlighted while it is shown.
class SidebarHeaderButton final : public HoverButton
{
    Q_OBJECT

public:
    explicit SidebarHeaderButton(TelemetryStore& store, QWidget* parent = nullptr);

    bool isHighlighted() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The label's rounded rectangle, which is also where a click counts.
    QRectF labelRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    void refresh();

    TelemetryStore& store_;
};

// The sidebar panel: the header and the places of the host selector, the page list and the footer card,
// on the thin material; 256 points wide, or 72 when collapsed.
class SidebarPanel final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int expandedWidth = 256;
    static constexpr int collapsedWidth = 72;

    explicit SidebarPanel(TelemetryStore& store, QWidget* parent = nullptr);

    SidebarHeaderButton* header() const { return header_; }
    // Where the sidebar's blocks go, below the header and above the stretch that pushes the footer down.
    QVBoxLayout* blocksLayout() const { return blocks_; }
    // Where the footer card goes, at the bottom.
    QVBoxLayout* footerLayout() const { return footer_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyCollapsed(bool animated);

    TelemetryStore& store_;
    SidebarHeaderButton* header_ = nullptr;
    QVBoxLayout* content_ = nullptr;
    QVBoxLayout* blocks_ = nullptr;
    QVBoxLayout* footer_ = nullptr;
    QVariantAnimation widthAnimation_;
    CachedSurface surface_;
};

}
