#pragma once

#include "app/Views/Components/GlassSectionCard.hpp"
#include "app/Views/Memory/MemoryPageModel.hpp"

#include <array>

namespace orvantis {

// The proportional bar of app, wired, compressed and cached memory on its track, painted.
class MemoryCompositionBar : public QWidget {
    Q_OBJECT
public:
    static constexpr double barHeight = 28;
    static constexpr double padding = 3;

    explicit MemoryCompositionBar(QWidget* parent = nullptr);

    void setSegments(const std::array<MemoryPageModel::Segment, 4>& segments, std::uint64_t total);
    // Each segment's drawn rectangle in the widget (empty when it is not drawn).
    std::array<QRectF, 4> segmentRects() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::array<MemoryPageModel::Segment, 4> segments_;
    std::uint64_t total_ = 0;
};

// The legend under the bar: each segment's swatch, name and size, and the completely free memory at
// the right, painted.
class MemoryCompositionLegend : public QWidget {
    Q_OBJECT
public:
    explicit MemoryCompositionLegend(QWidget* parent = nullptr);

    void setEntries(const std::array<MemoryPageModel::Segment, 4>& segments, const QString& freeTitle,
                    const QString& freeValue, ResolvedLanguage language);
    // "name: value" of each entry, the free memory last.
    QStringList texts() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::array<QString, 5> names_;
    std::array<QString, 5> values_;
    std::array<QColor, 4> colors_;
};

// "Physical Memory Composition".
class MemoryCompositionCard : public GlassSectionCard {
    Q_OBJECT
public:
    explicit MemoryCompositionCard(QWidget* parent = nullptr);

    void refresh(const std::optional<MemorySnapshot>& memory, const HardwareInfo& hardware, ResolvedLanguage language);
    MemoryCompositionBar* bar() const { return bar_; }
    MemoryCompositionLegend* legend() const { return legend_; }

private:
    MemoryCompositionBar* bar_ = nullptr;
    MemoryCompositionLegend* legend_ = nullptr;
};

}
