#pragma once

#include <QSettings>
#include <QString>

#include <memory>

namespace orvantis::settings_file {

// Real settings are a few kilobytes; Qt would read a larger file whole.
inline constexpr qint64 sizeCap = 4 * 1024 * 1024;

// Before Qt opens the file: anything at the path but a regular file within the cap (a FIFO would
// block the opening, a link to a device would never end) is set aside. A missing file is fine.
void setAsideIfUnusable(const QString& path);
// After Qt has read it: a file Qt could not parse is copied aside, since the first write replaces
// it with only what Qt understood.
void copyAsideIfUnparsable(const QSettings& settings);

// The user's settings (the XDG config folder), both guards applied.
std::shared_ptr<QSettings> openUserSettings();

}
