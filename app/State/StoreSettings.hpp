#pragma once

#include "app/State/AppAppearance.hpp"
#include "core/Localization/AppLanguage.hpp"
#include "core/Models/ProcessHierarchy.hpp"
#include "core/Remote/RemoteHostModels.hpp"
#include "core/Services/HudLayoutMode.hpp"

#include <QSettings>

#include <optional>
#include <string>
#include <vector>

namespace orvantis {

// The saved settings of the store: their keys, stored forms and defaults.
namespace settings_key {
inline constexpr const char* appLanguage = "Orvantis.appLanguage";
inline constexpr const char* appearanceMode = "Orvantis.appearanceMode";
inline constexpr const char* liveDockIcon = "Orvantis.liveDockIcon";
inline constexpr const char* processDisplayMode = "Orvantis.processDisplayMode";
inline constexpr const char* aggregateSubtreeMetrics = "Orvantis.aggregateSubtreeMetrics";
inline constexpr const char* keepRunningInMenuBar = "Orvantis.keepRunningInMenuBar";
inline constexpr const char* recordFlightInBackground = "Orvantis.recordFlightInBackground";
inline constexpr const char* hudLayout = "Orvantis.hudLayout";
inline constexpr const char* hudClickThrough = "Orvantis.hudClickThrough";
inline constexpr const char* remoteHosts = "Orvantis.remoteHosts";
// Where a host list that could not be read is kept before a new list replaces it.
inline constexpr const char* unreadableRemoteHosts = "Orvantis.remoteHosts.unreadable";
inline constexpr const char* autoCheckUpdates = "Orvantis.autoCheckUpdates";
inline constexpr const char* skippedUpdateVersion = "Orvantis.skippedUpdateVersion";
inline constexpr const char* lastUpdateCheckAt = "Orvantis.lastUpdateCheckAt";
}

// Everything the store reads from the settings at creation; a missing or unknown value gives the default.
struct StoredSettings {
    AppLanguage language = AppLanguage::system;
    AppAppearance appearance = AppAppearance::system;
    bool liveDockIcon = true;
    ProcessDisplayMode processDisplayMode = ProcessDisplayMode::smartGroups;
    bool aggregateSubtreeMetrics = true;
    bool keepRunningInMenuBar = true;
    bool recordFlightInBackground = true;
    HudLayoutMode hudLayout = HudLayoutMode::compactBars;
    bool hudClickThrough = false;
    bool autoCheckUpdates = true;
    std::optional<std::string> skippedUpdateVersion;
    std::vector<RemoteHostConfig> remoteHosts;
    // The stored host list is there but is not a list of hosts, or some of its hosts cannot be read;
    // it stays untouched.
    bool remoteHostsUnreadable = false;
};

// Reads only; nothing is written back.
StoredSettings readStoredSettings(const QSettings& settings);

// Each writes one key and syncs at once.
void writeTextSetting(QSettings& settings, const char* key, std::string_view text);
void writeFlagSetting(QSettings& settings, const char* key, bool flag);
void removeSetting(QSettings& settings, const char* key);
// Writes the host list; a stored list that cannot be read is first copied aside, so no saved host is lost.
// A list that cannot be encoded writes nothing.
void writeRemoteHostsSetting(QSettings& settings, const std::vector<RemoteHostConfig>& hosts);

}
