/*
 * Resolves the version and build texts in a fixed order: a JSON file in the install folder, the
 * compiled-in value, then a literal. The overloads without arguments only supply the real path and
 * macro values; the choice is made in those that take them.
 */
#include "app/Design/AppBrand.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#ifndef ORVANTIS_VERSION
// Empty counts as no value, so a build without this macro falls through to the literal in
// appVersion().
#define ORVANTIS_VERSION ""
#endif
#ifndef ORVANTIS_BUILD_NUMBER
#define ORVANTIS_BUILD_NUMBER ""
#endif
#ifndef ORVANTIS_WEBSITE_URL
#define ORVANTIS_WEBSITE_URL "https://vexmoor.example/orvantis"
#endif

namespace orvantis::AppBrand {

namespace {

// Only a text value counts; a missing file, broken JSON, a number or an empty text give nothing.
QString bundleText(const QString& path, const char* key)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    // The read is capped at 64 KiB; JSON cut off there normally fails to parse and gives nothing.
    const QJsonDocument document = QJsonDocument::fromJson(file.read(64 * 1024));
    if (!document.isObject())
        return {};
    const QJsonValue value = document.object().value(QLatin1String(key));
    return value.isString() ? value.toString().trimmed() : QString();
}

QString firstNonEmpty(const QString& a, const QString& b, const char* fallback)
{
    if (!a.isEmpty())
        return a;
    if (!b.isEmpty())
        return b;
    return QString::fromLatin1(fallback);
}

}

QString bundleInfoPath()
{
    // applicationDirPath() needs the application object. The empty path makes bundleText() give
    // nothing.
    if (QCoreApplication::instance() == nullptr)
        return {};
    QDir folder(QCoreApplication::applicationDirPath());
    if (!folder.cdUp())
        return {};
    return folder.filePath(QStringLiteral("bundle-info.json"));
}

QString appVersion(const QString& bundleInfoPath, const QString& builtVersion)
{
    return firstNonEmpty(bundleText(bundleInfoPath, "CFBundleShortVersionString"), builtVersion.trimmed(),
                         "1.2.1");
}

QString buildNumber(const QString& bundleInfoPath, const QString& builtNumber)
{
    // A numeric 7 in the file with a built value of "12" gives "12".
    return firstNonEmpty(bundleText(bundleInfoPath, "CFBundleVersion"), builtNumber.trimmed(), "4");
}

QString appVersion() { return appVersion(bundleInfoPath(), QStringLiteral(ORVANTIS_VERSION)); }

QString buildNumber() { return buildNumber(bundleInfoPath(), QStringLiteral(ORVANTIS_BUILD_NUMBER)); }

QUrl websiteURL() { return QUrl(QStringLiteral(ORVANTIS_WEBSITE_URL)); }

}
