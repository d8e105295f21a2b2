/*
 * Translates between QSettings values and the typed settings of the store. Reading is tolerant: a
 * missing or unsuitable value becomes a default, and damaged host data is flagged while the
 * readable hosts are kept. Each completed write is synced at once, and the host list gets extra
 * care, because replacing it could destroy entries that were never understood.
 */
#include "app/State/StoreSettings.hpp"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <exception>

namespace orvantis {

namespace {

// Falls back in three cases: the key is missing, the value is not a string, or the string names no
// value of E. A number or a list is thus never converted to text and matched by accident.
template <typename E>
E readChoice(const QSettings& settings, const char* key, E fallback)
{
    const QVariant value = settings.value(QLatin1String(key));
    if (!value.isValid() || value.typeId() != QMetaType::QString) {
        return fallback;
    }
    const QByteArray text = value.toString().toUtf8();
    return fromRawValue<E>(std::string_view(text.constData(), static_cast<std::size_t>(text.size())))
        .value_or(fallback);
}

// A missing key keeps the default; a present one is read the way Qt reads a flag.
bool readFlag(const QSettings& settings, const char* key, bool fallback)
{
    const QVariant value = settings.value(QLatin1String(key));
    // Text counts as well: Qt takes an empty string, "0" and "false" as false and other text as
    // true, so a stored "no" switches the flag on.
    return value.isValid() ? value.toBool() : fallback;
}

// Keeps absent and unusable apart: nullopt means that the key does not exist, while a value of an
// unexpected type gives empty bytes. Callers rely on this to leave a missing host list unflagged.
std::optional<QByteArray> readData(const QSettings& settings, const char* key)
{
    const QVariant value = settings.value(QLatin1String(key));
    if (!value.isValid()) {
        return std::nullopt;
    }
    if (value.typeId() == QMetaType::QByteArray) {
        return value.toByteArray();
    }
    if (value.typeId() == QMetaType::QString) {
        return value.toString().toUtf8();
    }
    // A list or a number is no host data; it reads as unreadable.
    return QByteArray();
}

}

StoredSettings readStoredSettings(const QSettings& settings)
{
    StoredSettings stored;
    stored.language = readChoice(settings, settings_key::appLanguage, AppLanguage::system);
    stored.appearance = readChoice(settings, settings_key::appearanceMode, AppAppearance::system);
    stored.liveDockIcon = readFlag(settings, settings_key::liveDockIcon, true);
    stored.processDisplayMode
        = readChoice(settings, settings_key::processDisplayMode, ProcessDisplayMode::smartGroups);
    stored.aggregateSubtreeMetrics = readFlag(settings, settings_key::aggregateSubtreeMetrics, true);
    stored.keepRunningInMenuBar = readFlag(settings, settings_key::keepRunningInMenuBar, true);
    stored.recordFlightInBackground = readFlag(settings, settings_key::recordFlightInBackground, true);
    stored.hudLayout = readChoice(settings, settings_key::hudLayout, HudLayoutMode::compactBars);
    stored.hudClickThrough = readFlag(settings, settings_key::hudClickThrough, false);
    stored.autoCheckUpdates = readFlag(settings, settings_key::autoCheckUpdates, true);
    if (const QVariant skipped = settings.value(QLatin1String(settings_key::skippedUpdateVersion));
        skipped.isValid() && skipped.canConvert<QString>()) {
        stored.skippedUpdateVersion = skipped.toString().toStdString();
    }
    if (const auto data = readData(settings, settings_key::remoteHosts)) {
        // Host by host: one unreadable host hides no other; it stays in the stored text until the next
        // write copies that text aside.
        if (auto saved = savedRemoteHostsFromJSON(std::string_view(data->constData(), static_cast<std::size_t>(data->size())))) {
            // Both are set together: with two readable hosts and one damaged, the two are returned
            // and the flag is still raised.
            stored.remoteHosts = std::move(saved->hosts);
            stored.remoteHostsUnreadable = saved->unreadableHosts > 0;
        } else {
            stored.remoteHostsUnreadable = true;
        }
    }
    return stored;
}

void writeTextSetting(QSettings& settings, const char* key, std::string_view text)
{
    // The length is passed along because a string_view need not end in a null character.
    settings.setValue(QLatin1String(key), QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    settings.sync();
}

void writeFlagSetting(QSettings& settings, const char* key, bool flag)
{
    settings.setValue(QLatin1String(key), flag);
    settings.sync();
}

void removeSetting(QSettings& settings, const char* key)
{
    settings.remove(QLatin1String(key));
    settings.sync();
}

void writeRemoteHostsSetting(QSettings& settings, const std::vector<RemoteHostConfig>& hosts)
{
    std::string json;
    try {
        // Encoded before the settings are touched, so a failure here leaves both the stored list
        // and the copies as they were.
        json = remoteHostsToJSON(hosts);
    } catch (const std::exception&) {
        // A text that is not UTF-8 cannot be encoded: the stored list stays as it was.
        return;
    }
    if (const auto data = readData(settings, settings_key::remoteHosts)) {
        const std::string_view text(data->constData(), static_cast<std::size_t>(data->size()));
        // Tests the old text with the whole-list reader and not the host-by-host one used for
        // loading, since the new list replaces that text entirely.
        if (!remoteHostsFromJSON(text)) {
            // An earlier copy is never overwritten: the next free numbered key takes this one.
            QString asideKey = QLatin1String(settings_key::unreadableRemoteHosts);
            // The plain key is tried first, then the suffixes .2, .3 and so on. If the plain key
            // and .2 are taken, the copy goes to .3.
            for (int number = 2; settings.contains(asideKey); ++number) {
                asideKey = QLatin1String(settings_key::unreadableRemoteHosts) + QLatin1Char('.') + QString::number(number);
            }
            // Copies the stored value itself and not the bytes from readData, which would be empty
            // for a list or a number. This has to happen before the new list is set under the same
            // key below.
            settings.setValue(asideKey, settings.value(QLatin1String(settings_key::remoteHosts)));
        }
    }
    settings.setValue(QLatin1String(settings_key::remoteHosts), QByteArray::fromStdString(json));
    // One sync covers both the copy and the new list.
    settings.sync();
}

}
