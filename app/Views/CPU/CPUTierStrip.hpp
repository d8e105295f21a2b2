#pragma once

#include "app/Views/CPU/CPUPageModel.hpp"

#include <QAbstractButton>
#include <QWidget>

#include <optional>
#include <vector>

namespace orvantis {

class TelemetryStore;

// One button of the tier strip: an optional tier badge, a title with a figure, a line under it; filled
// and bordered in its colour while selected. Painted; the springs are decoration and left out.
class CPUTierButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Content {
        std::optional<CoreTier> badge;
        QString title;
        QString figure;
        QString subtitle;
        QColor color;
        bool selected = false;
    };

    explicit CPUTierButton(QWidget* parent);

    void setContent(Content content);
    const Content& content() const { return content_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Content content_;
};

// "All (N)" and one button per performance level, in the hardware's order. The buttons are made once
// per hardware change; a press reports the tier (none for "All") and the page decides.
class CPUTierStrip : public QWidget {
    Q_OBJECT
public:
    explicit CPUTierStrip(QWidget* parent = nullptr);

    void refresh(const TelemetryStore& store, const CPUPageModel::TopologyIndex& topologies,
                 std::optional<CoreTier> filter);
    CPUTierButton* allButton() const { return all_; }
    const std::vector<CPUTierButton*>& levelButtons() const { return levels_; }

signals:
    void tierPressed(std::optional<CoreTier> tier);

private:
    void rebuild(const std::vector<PerfLevelInfo>& levels);

    CPUTierButton* all_ = nullptr;
    std::vector<CPUTierButton*> levels_;
    std::vector<PerfLevelInfo> builtFor_;
};

}
