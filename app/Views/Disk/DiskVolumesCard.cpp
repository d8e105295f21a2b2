/*
 * Shows one row per mounted volume and keeps the row widgets from one refresh to the next.
 * refresh() matches the store's volumes to existing rows by id, deletes rows whose volume is gone
 * and lays out the rest in the store's order. Each row gets its texts and bar fill from
 * DiskPageModel and skips that work while its volume and language stay the same.
 */
#include "app/Views/Disk/DiskVolumesCard.hpp"

#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace orvantis {

VolumeRowView::VolumeRowView(QWidget* parent)
    : FilledPlate(12, 0.04, parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(6);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    name_ = new ToneLabel(TextStyles::subheadline(QFont::DemiBold), ToneLabel::Tone::primary, this);
    mount_ = new ToneLabel(TextStyles::caption2(), ToneLabel::Tone::secondary, this);
    // A long path is cut in the middle, which keeps its start and its last folder readable.
    mount_->setElide(Qt::ElideMiddle);
    usage_ = new ToneLabel(TextStyles::caption(QFont::DemiBold), ToneLabel::Tone::primary, this);
    // The name grows no wider than its text needs, and the mount path, the one item with a
    // stretch, takes the spare width.
    name_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    top->addWidget(name_, 0);
    top->addWidget(mount_, 1);
    top->addWidget(usage_, 0);
    column->addLayout(top);
    bar_ = new FractionBar(7, this);
    column->addWidget(bar_);
    auto* bottom = new QHBoxLayout;
    available_ = new ToneLabel(TextStyles::caption2(), ToneLabel::Tone::secondary, this);
    purgeable_ = new ToneLabel(TextStyles::caption2(), ToneLabel::Tone::secondary, this);
    bottom->addWidget(available_);
    bottom->addStretch(1);
    bottom->addWidget(purgeable_);
    column->addLayout(bottom);
}

void VolumeRowView::setVolume(const VolumeInfo& volume, ResolvedLanguage language)
{
    // shown_ matters on the first call: a volume equal to the default one, in English, would
    // otherwise match the initial members and leave the row blank.
    if (shown_ && volume == volume_ && language == language_)
        return;
    shown_ = true;
    volume_ = volume;
    language_ = language;
    const DiskPageModel::VolumeRow row = DiskPageModel::volumeRow(volume, language);
    row_ = row;
    name_->setPlain(row.name);
    mount_->setPlain(row.mountPath);
    usage_->setPlain(row.usage);
    bar_->setFill(row.fraction, row.color);
    available_->setPlain(row.available);
    purgeable_->setPlain(row.purgeable.value_or(QString()));
    purgeable_->setVisible(row.purgeable.has_value());
    setAccessibleName(row.name + QStringLiteral(", ") + row.mountPath + QStringLiteral(", ") + row.usage);
}

DiskVolumesCard::DiskVolumesCard(TelemetryStore& store, QWidget* parent)
    : GlassSectionCard(QString(), QString(), QStringLiteral("externaldrive.fill"), Theme::cpuUser(), parent)
    , store_(store)
{
    setObjectName(QStringLiteral("diskVolumesCard"));
    contentLayout()->setSpacing(10);
}

// Null for an unknown id. The card owns the row and a later refresh() may delete it, so the
// pointer should not be held across refreshes.
VolumeRowView* DiskVolumesCard::row(const std::string& id) const
{
    const auto found = rows_.find(id);
    return found == rows_.end() ? nullptr : found->second;
}

void DiskVolumesCard::refresh()
{
    const ResolvedLanguage language = store_.lang();
    setTitle(DiskPageModel::volumesTitle(store_.isAppleHost(), language));
    setSubtitle(DiskPageModel::volumesSubtitle(store_.currentDisk(), language));
    const std::vector<VolumeInfo>& volumes = store_.volumes();
    std::vector<VolumeRowView*> order;
    order.reserve(volumes.size());
    // Rows move from rows_ to kept one at a time, so what is left in rows_ after the loop has no
    // volume any more. With rows A and B and volumes B and C, B moves over, C is created and A is
    // deleted.
    std::unordered_map<std::string, VolumeRowView*> kept;
    for (const VolumeInfo& volume : volumes) {
        // A second entry with the same mount path would share a row: the first one wins.
        if (kept.contains(volume.id))
            continue;
        VolumeRowView* view = nullptr;
        if (const auto found = rows_.find(volume.id); found != rows_.end()) {
            view = found->second;
            rows_.erase(found);
        } else {
            view = new VolumeRowView(this);
        }
        view->setVolume(volume, language);
        kept.emplace(volume.id, view);
        order.push_back(view);
    }
    for (auto& [id, gone] : rows_)
        delete gone;
    rows_ = std::move(kept);
    // order_ may still hold pointers to rows deleted above, so it is only compared here, not
    // followed. New rows were created before the deletion, so none of them can have taken a
    // deleted row's address and pass for it.
    if (order != order_) {
        // Rows that went were deleted above and have left the layout already.
        for (VolumeRowView* view : order)
            contentLayout()->removeWidget(view);
        // addWidget() appends, so all rows are taken out first and then added back in the new
        // order.
        for (VolumeRowView* view : order)
            contentLayout()->addWidget(view);
        order_ = std::move(order);
    }
}

}
