#pragma once

#include "app/Views/Components/DesktopEntryIndex.hpp"

#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QStringList>

#include <memory>

namespace orvantis {

// The process-wide cache of process icons, keyed by application bundle (a path inside "X.app/Contents/"
// is keyed "X.app") or executable path; at most 80 entries, first stored first dropped. Main thread only.
class AppIconCache {
public:
    static constexpr qsizetype maxEntries = 80;

    // The shared cache over the standard application folders; created on first use.
    static AppIconCache& shared();
    explicit AppIconCache(const QStringList& applicationFolders);

    // 32 × 32 points at 64 × 64 pixels, or the 24-point fallback gear for processes without an icon.
    QPixmap icon(const QString& executablePath, bool isGUIApp);

    static QString keyFor(const QString& executablePath);
    bool contains(const QString& key) const { return cache_.contains(key); }
    qsizetype size() const { return cache_.size(); }
    const QStringList& insertionOrder() const { return insertionOrder_; }
    const QPixmap& fallbackDaemonImage() const { return fallback_; }

    // Draws icon into a pixelSize-square bitmap shown at pointSize points; the source when that fails.
    static QPixmap rasterize(const QIcon& icon, int pixelSize, double pointSize);

private:
    void store(const QPixmap& image, const QString& key);
    QIcon lookUp(const QString& path) const;

    DesktopEntryIndex desktopEntries_;
    QHash<QString, QPixmap> cache_;
    QStringList insertionOrder_;
    QPixmap fallback_;
};

}
