/*
 * Finds an icon for an executable path, renders it to a fixed-size bitmap and keeps the result
 * under a key shared by the paths of one bundle. A miss goes through the desktop entries, the MIME
 * type icons and the file icon provider in turn, and ends at a fallback built with the cache.
 * Failed lookups are stored as well, so they are not repeated while their entry lasts.
 */
#include "app/Views/Components/AppIconCache.hpp"

#include "app/Design/IconTheme.hpp"
#include "app/Design/Symbols.hpp"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPainter>

#include <cmath>

namespace orvantis {

namespace {

QIcon fallbackSource()
{
    IconTheme::prepare();
    QIcon gear = QIcon::fromTheme(Symbols::themeName(QStringLiteral("gearshape.2.fill")));
    if (!gear.isNull())
        return gear;
    QIcon env = QFileIconProvider().icon(QFileInfo(QStringLiteral("/usr/bin/env")));
    if (!env.isNull() && !env.availableSizes().isEmpty())
        return env;
    // No theme at all: a drawn gear.
    QPixmap drawn(48, 48);
    // A new pixmap has undefined contents, so it is cleared before the gear is drawn over it.
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    Symbols::paint(painter, QRectF(0, 0, 48, 48), QStringLiteral("gearshape.2.fill"), QColor(128, 128, 136), 44);
    // Painting has to end before the pixmap is handed on to the icon.
    painter.end();
    return QIcon(drawn);
}

}

AppIconCache& AppIconCache::shared()
{
    // Built on first use, and it creates pixmaps, so the first call must come after the GUI
    // application object exists.
    static AppIconCache cache(DesktopEntryIndex::standardApplicationFolders());
    return cache;
}

AppIconCache::AppIconCache(const QStringList& applicationFolders)
    : desktopEntries_(applicationFolders)
    , fallback_(rasterize(fallbackSource(), 48, 24))
{
}

QString AppIconCache::keyFor(const QString& executablePath)
{
    // "/Apps/X.app/Contents/MacOS/X" is cut at the match and becomes "/Apps/X.app", so helpers
    // inside a bundle share its entry.
    const qsizetype bundle = executablePath.indexOf(QLatin1String(".app/Contents/"));
    if (bundle < 0)
        return executablePath;
    return executablePath.left(bundle) + QStringLiteral(".app");
}

QPixmap AppIconCache::icon(const QString& executablePath, bool isGUIApp)
{
    if (executablePath.isEmpty())
        return fallback_;
    const QString key = keyFor(executablePath);
    if (const auto hit = cache_.constFind(key); hit != cache_.cend())
        return *hit;
    // A plain process whose path does not exist gets the fallback without the costlier lookups
    // below.
    if (!isGUIApp && !key.endsWith(QLatin1String(".app")) && !QFileInfo::exists(key)) {
        store(fallback_, key);
        return fallback_;
    }
    const QIcon source = lookUp(key);
    QPixmap image = source.isNull() ? QPixmap() : rasterize(source, 64, 32);
    if (image.isNull())
        image = fallback_;
    store(image, key);
    return image;
}

QIcon AppIconCache::lookUp(const QString& path) const
{
    // An installed application's own icon first, then the icon of the file's type.
    if (const auto name = desktopEntries_.iconFor(path)) {
        // The entry may name an image file by absolute path or an icon of the current theme.
        QIcon icon = QFileInfo(*name).isAbsolute() ? QIcon(*name) : QIcon::fromTheme(*name);
        if (!icon.isNull())
            return icon;
    }
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    for (const QString& name : {type.iconName(), type.genericIconName()}) {
        QIcon icon = QIcon::fromTheme(name);
        if (!icon.isNull())
            return icon;
    }
    return QFileIconProvider().icon(QFileInfo(path));
}

QPixmap AppIconCache::rasterize(const QIcon& icon, int pixelSize, double pointSize)
{
    QPixmap source = icon.pixmap(QSize(pixelSize, pixelSize));
    if (source.isNull())
        return source;
    QPixmap bitmap(pixelSize, pixelSize);
    bitmap.fill(Qt::transparent);
    {
        QPainter painter(&bitmap);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(QRectF(0, 0, pixelSize, pixelSize), source, QRectF(source.rect()));
    }
    // The ratio makes 64 pixels show as 32 points, and 48 as 24; both are a ratio of 2.
    bitmap.setDevicePixelRatio(static_cast<double>(pixelSize) / pointSize);
    return bitmap;
}

void AppIconCache::store(const QPixmap& image, const QString& key)
{
    // Storing a known key again must not append it twice, or the order list and the hash would
    // drift apart. The 81st key pushes out the one stored first; a hit does not renew an entry's
    // place.
    if (!cache_.contains(key)) {
        insertionOrder_.append(key);
        if (insertionOrder_.size() > maxEntries)
            cache_.remove(insertionOrder_.takeFirst());
    }
    cache_.insert(key, image);
}

}
