/*
 * Guards the user's settings on both sides of their opening: unusable files are set aside before
 * Qt touches them, and text it failed to parse is copied before the caller gets a chance to write.
 */
#include "app/State/SettingsFile.hpp"

#include "core/Services/SetAside.hpp"

#include <QFile>
#include <QStandardPaths>

#include <sys/stat.h>

namespace orvantis::settings_file {

namespace {

std::filesystem::path nativePath(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

}

void setAsideIfUnusable(const QString& path)
{
    const auto file = nativePath(path);
    struct stat status {};
    // stat follows links, so a link is judged by its target. A path that cannot be examined,
    // missing or not, is left alone.
    if (::stat(file.c_str(), &status) != 0) {
        return;
    }
    if (!S_ISREG(status.st_mode) || status.st_size > sizeCap) {
        setAsideWithTimestamp(file);
    }
}

void copyAsideIfUnparsable(const QSettings& settings)
{
    if (settings.status() == QSettings::FormatError) {
        copyAsideWithTimestamp(nativePath(settings.fileName()));
    }
}

std::shared_ptr<QSettings> openUserSettings()
{
    // The organisation-wide file beside the application's is read too.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // These paths have to match the organisation and application names given to QSettings below,
    // or the check would cover other files.
    for (const QString& path : { folder + QStringLiteral("/Orvantis/Orvantis.conf"), folder + QStringLiteral("/Orvantis.conf") }) {
        setAsideIfUnusable(path);
    }
    auto settings = std::make_shared<QSettings>(
        QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Orvantis"), QStringLiteral("Orvantis"));
    copyAsideIfUnparsable(*settings);
    return settings;
}

}
