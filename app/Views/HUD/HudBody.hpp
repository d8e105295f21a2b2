#pragma once

#include "app/Views/HUD/HudModel.hpp"
#include "core/Services/HudLayoutMode.hpp"

#include <QWidget>

namespace orvantis {

// One painted widget for the HUD's body in each of its three layouts; its size hint is the body's
// ideal size (the bars and the developer layout have fixed widths, so samples do not resize it).
class HudBody final : public QWidget {
public:
    explicit HudBody(QWidget* parent = nullptr);

    void setContent(HudLayoutMode layout, const HudModel::Figures& figures, ResolvedLanguage language);
    HudLayoutMode layout() const { return layout_; }
    const std::vector<HudModel::Tag>& tags() const { return tags_; }
    const std::vector<HudModel::Bar>& bars() const { return bars_; }
    const std::array<std::vector<HudModel::Tag>, 2>& devRows() const { return devRows_; }
    // The card's opacity while click-through is on.
    void setOpacity(double opacity);

    // The bar rectangles of the compact layout, as painted.
    QRectF barTrack(int row) const;
    QRectF barFill(int row) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double tagsWidth(const std::vector<HudModel::Tag>& tags, int spacing) const;
    double rowHeight() const;
    void paintTags(QPainter& painter, const std::vector<HudModel::Tag>& tags, double y, int spacing) const;

    HudLayoutMode layout_ = HudLayoutMode::compactBars;
    std::vector<HudModel::Tag> tags_;
    std::vector<HudModel::Bar> bars_;
    std::array<std::vector<HudModel::Tag>, 2> devRows_;
    double opacity_ = 1;
};

}
