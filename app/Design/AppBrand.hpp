#pragma once

#include <QString>
#include <QUrl>

namespace orvantis::AppBrand {

inline constexpr const char* appName = "Orvantis";
inline constexpr const char* bundleIdentifier = "vexmoor.Orvantis";

// Read anew on every call: the install folder's bundle-info.json when it holds the value as text,
// else the value the build was made with, else "1.2.1" / "4".
QString appVersion();
QString buildNumber();
QUrl websiteURL();

// The same rules against a given bundle-info.json and build values (the build values may be empty).
QString appVersion(const QString& bundleInfoPath, const QString& builtVersion);
QString buildNumber(const QString& bundleInfoPath, const QString& builtNumber);

// <install folder>/bundle-info.json, the install folder being the parent of the executable's folder.
QString bundleInfoPath();

}
