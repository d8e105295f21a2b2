#pragma once

#include "app/Views/Components/GlassSectionCard.hpp"
#include "app/Views/Components/DetailPageParts.hpp"
#include "app/Views/Disk/DiskPageModel.hpp"

#include <string>
#include <unordered_map>
#include <vector>

namespace orvantis {

class TelemetryStore;

// One mounted volume: name, mount path, used of total, a usage bar, free and purgeable space.
class VolumeRowView : public FilledPlate {
    Q_OBJECT
public:
    explicit VolumeRowView(QWidget* parent);
    // Only a changed volume or language recomputes the texts.
    void setVolume(const VolumeInfo& volume, ResolvedLanguage language);
    const DiskPageModel::VolumeRow& row() const { return row_; }
    FractionBar* bar() const { return bar_; }

private:
    VolumeInfo volume_;
    ResolvedLanguage language_ = ResolvedLanguage::en;
    bool shown_ = false;
    DiskPageModel::VolumeRow row_;
    ToneLabel* name_ = nullptr;
    ToneLabel* mount_ = nullptr;
    ToneLabel* usage_ = nullptr;
    FractionBar* bar_ = nullptr;
    ToneLabel* available_ = nullptr;
    ToneLabel* purgeable_ = nullptr;
};

// The volumes card: the session's read and write totals and a row per volume, kept by mount path.
class DiskVolumesCard : public GlassSectionCard {
    Q_OBJECT
public:
    DiskVolumesCard(TelemetryStore& store, QWidget* parent = nullptr);

    void refresh();
    // The rows in shown order.
    std::vector<VolumeRowView*> rows() const { return order_; }
    VolumeRowView* row(const std::string& id) const;

private:
    TelemetryStore& store_;
    std::unordered_map<std::string, VolumeRowView*> rows_;
    std::vector<VolumeRowView*> order_;
};

}
