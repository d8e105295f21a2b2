/*
 * Builds the top row of the disk page once and refills it from the store on each refresh. The
 * badges sit in the title block's own row and the rates stand to its right. Texts and colours come
 * from DiskPageModel in the store's current language, so this code only places them and decides
 * what is visible.
 */
#include "app/Views/Disk/DiskHeader.hpp"

#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/Components/DetailPageParts.hpp"
#include "app/Views/Disk/DiskPageModel.hpp"

#include <QHBoxLayout>

namespace orvantis {

DiskHeader::DiskHeader(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("diskHeader"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    title_ = new PageTitleBlock(this);
    health_ = new CapsuleBadge(TextStyles::caption(QFont::DemiBold), 10, 4, CapsuleBadge::Surface::glass, title_);
    health_->setObjectName(QStringLiteral("diskHealthBadge"));
    temperature_ = new CapsuleBadge(TextStyles::caption(QFont::DemiBold), 10, 4, CapsuleBadge::Surface::glass, title_);
    temperature_->setObjectName(QStringLiteral("diskTemperatureBadge"));
    title_->titleRow()->addWidget(health_, 0, Qt::AlignVCenter);
    title_->titleRow()->addWidget(temperature_, 0, Qt::AlignVCenter);
    // Takes up the spare width, so the badges stay next to the title.
    title_->titleRow()->addStretch(1);
    row->addWidget(title_, 1, Qt::AlignVCenter);
    rates_ = new RatePairBlock(Theme::diskRead(), Theme::diskWrite(), Theme::diskRead(), this);
    rates_->setObjectName(QStringLiteral("diskRates"));
    row->addWidget(rates_, 0, Qt::AlignVCenter);
}

void DiskHeader::refresh(const TelemetryStore& store)
{
    const ResolvedLanguage language = store.lang();
    title_->setTitle(DiskPageModel::title(language));
    title_->setLine(DiskPageModel::productLine(store.nvmeSMART(), store.isAppleHost()));
    // A badge without content is hidden and keeps its old text; it comes back only together with
    // new content.
    const auto show = [](CapsuleBadge* badge, const std::optional<DiskPageModel::Badge>& content, double opacity) {
        if (content)
            badge->setContent(content->text, content->color, content->color, opacity);
        badge->setVisible(content.has_value());
    };
    show(health_, DiskPageModel::healthBadge(store.nvmeSMART(), language), 0.18);
    show(temperature_, DiskPageModel::temperatureBadge(store.nvmeSMART(), store.currentThermal(), language), 0.16);
    // Without a disk snapshot both columns still appear, with rates of 0, so the row keeps its
    // parts.
    const DiskPageModel::RateColumn read = DiskPageModel::readColumn(store.currentDisk(), language);
    const DiskPageModel::RateColumn write = DiskPageModel::writeColumn(store.currentDisk(), language);
    rates_->setColumns({read.label, read.value, read.operations}, {write.label, write.value, write.operations});
}

}
