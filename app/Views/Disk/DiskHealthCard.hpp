#pragma once

#include "app/Views/Components/GlassSectionCard.hpp"

#include <array>

namespace orvantis {

class TelemetryStore;
class FractionBar;
class GlassButton;
class ToneLabel;

// The SSD health card: the NVMe SMART record's remaining life and six figures, or a note that the
// drive gives none. Both states are built once; a refresh shows one. Its button re-reads disk data.
class DiskHealthCard : public GlassSectionCard {
    Q_OBJECT
public:
    DiskHealthCard(TelemetryStore& store, QWidget* parent = nullptr);

    void refresh();
    GlassButton* refreshButton() const { return refreshButton_; }
    bool showsRecord() const;
    QString lifespanText() const;
    FractionBar* lifespanBar() const { return bar_; }
    // Label and value of tile i (0 to 5).
    std::pair<QString, QString> tile(int index) const;
    QString emptyText() const;

private:
    TelemetryStore& store_;
    GlassButton* refreshButton_ = nullptr;
    QWidget* empty_ = nullptr;
    ToneLabel* emptyLabel_ = nullptr;
    QWidget* record_ = nullptr;
    ToneLabel* lifespanLabel_ = nullptr;
    ToneLabel* lifespanValue_ = nullptr;
    FractionBar* bar_ = nullptr;
    std::array<ToneLabel*, 6> tileLabels_{};
    std::array<ToneLabel*, 6> tileValues_{};
};

}
