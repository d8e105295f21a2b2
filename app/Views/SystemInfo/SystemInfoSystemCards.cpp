/*
 * Builds two cards of the system page, one for storage and one for the system with its battery,
 * and fills them from the telemetry store. Each constructor creates its widgets once and stacks
 * them in the card's content layout; refresh then only sets texts, tiles and visibility, so it can
 * run any number of times. SystemInfoModel works out what to show. Titles start in English, and
 * refresh replaces them with ones in the store's language.
 */
#include "app/Views/SystemInfo/SystemInfoSystemCards.hpp"

#include "app/Design/OutsideText.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/SystemInfo/SystemInfoModel.hpp"
#include "app/Views/SystemInfo/SystemInfoTiles.hpp"

#include <QVBoxLayout>

namespace orvantis {

StorageCard::StorageCard(QWidget* parent)
    : GlassSectionCard(SystemInfoModel::storageTitle(ResolvedLanguage::en), QString(), QStringLiteral("internaldrive"),
                       Theme::ramCached(), parent)
{
    setObjectName(QStringLiteral("storageCard"));
    contentLayout()->setSpacing(14);
    bar_ = new CapsuleBar(12, Theme::ramCached(), this);
    contentLayout()->addWidget(bar_);
    grid_ = new SpecTileGrid(3, this);
    contentLayout()->addWidget(grid_);
    unavailable_ = new StyledLabel(TextStyles::caption(), StyledLabel::Role::secondary, this);
    contentLayout()->addWidget(unavailable_);
    // The stretch takes the spare height, so the bar, tiles and label stay at the top of the card.
    contentLayout()->addStretch(1);
}

void StorageCard::refresh(const TelemetryStore& store)
{
    const ResolvedLanguage language = store.lang();
    const SystemProfile& profile = store.systemProfile();
    setTitle(SystemInfoModel::storageTitle(language));
    setSubtitle(OutsideText::plain(SystemInfoModel::storageSubtitle(profile, store.isAppleHost())));
    // The bar and tiles need a storage volume and the label stands in without one, so the card
    // shows one state or the other.
    bar_->setVisible(profile.storage.has_value());
    grid_->setVisible(profile.storage.has_value());
    unavailable_->setVisible(!profile.storage);
    if (profile.storage) {
        // The lambda below holds this copy because the bar keeps the function and calls it at
        // later paints, when the store's profile may have changed.
        const StorageVolumeInfo storage = *profile.storage;
        bar_->setFill([storage](double width) { return SystemInfoModel::storageFillWidth(storage, width); });
        grid_->setTiles(SystemInfoModel::storageTiles(storage, language));
    } else {
        unavailable_->setText(SystemInfoModel::storageUnavailable(language));
    }
}

SystemPowerCard::SystemPowerCard(QWidget* parent)
    : GlassSectionCard(SystemInfoModel::systemTitle(ResolvedLanguage::en), QString(), QStringLiteral("bolt.fill"),
                       Theme::liveGreen(), parent)
{
    setObjectName(QStringLiteral("systemPowerCard"));
    contentLayout()->setSpacing(12);
    grid_ = new SpecTileGrid(2, this);
    contentLayout()->addWidget(grid_);
    batteryDivider_ = new PlainDivider(this);
    contentLayout()->addWidget(batteryDivider_);
    batteryGrid_ = new SpecTileGrid(3, this);
    contentLayout()->addWidget(batteryGrid_);
    contentLayout()->addStretch(1);
}

void SystemPowerCard::refresh(const TelemetryStore& store, Instant now)
{
    const ResolvedLanguage language = store.lang();
    const SystemProfile& profile = store.systemProfile();
    const bool apple = store.isAppleHost();
    setTitle(SystemInfoModel::systemTitle(language));
    setSubtitle(OutsideText::plain(SystemInfoModel::systemSubtitle(profile, apple)));
    setSystemImage(SystemInfoModel::systemSymbol(profile));
    std::vector<SystemInfoModel::Tile> tiles = SystemInfoModel::systemTiles(
        profile, store.hardware(), now, store.localThermalState(), apple, language);
    // Tile values go through OutsideText::plain, as the subtitle does, before a tile gets them;
    // the titles stay as the model gave them.
    for (SystemInfoModel::Tile& tile : tiles)
        tile.value = OutsideText::plain(tile.value);
    grid_->setTiles(tiles);
    // Divider and battery tiles come and go together. Without a battery the grid keeps its last
    // tiles, hidden, and they are filled again if a battery is reported.
    batteryDivider_->setVisible(profile.battery.has_value());
    batteryGrid_->setVisible(profile.battery.has_value());
    if (profile.battery)
        batteryGrid_->setTiles(SystemInfoModel::batteryTiles(*profile.battery, language));
}

}
