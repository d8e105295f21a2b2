/*
 * Appends the icon folders that exist under the home and XDG data folders to Qt's search paths,
 * then chooses a theme if Qt has none. A static flag makes later calls return at once, so folders
 * created afterwards are not picked up.
 */
#include "app/Design/IconTheme.hpp"

#include "app/Design/XdgDataFolders.hpp"

#include <QDir>
#include <QFileInfo>
#include <QIcon>

namespace orvantis::IconTheme {

namespace {

QStringList xdgIconFolders()
{
    QStringList folders{QDir::homePath() + QStringLiteral("/.icons")};
    for (const QString& folder : xdgDataFolders())
        folders << folder + QStringLiteral("/icons");
    return folders;
}

}

void prepare()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    QStringList paths = QIcon::themeSearchPaths();
    bool changed = false;
    for (const QString& folder : xdgIconFolders())
        if (!paths.contains(folder) && QFileInfo(folder).isDir()) {
            paths << folder;
            changed = true;
        }
    if (changed)
        QIcon::setThemeSearchPaths(paths);
    if (!QIcon::themeName().isEmpty())
        return;
    // Themes form the outer loop, so Adwaita in the last folder still wins over hicolor in the
    // first.
    for (const QString& theme : {QStringLiteral("Adwaita"), QStringLiteral("hicolor")})
        for (const QString& folder : paths)
            if (QFileInfo::exists(folder + QLatin1Char('/') + theme + QStringLiteral("/index.theme"))) {
                QIcon::setThemeName(theme);
                return;
            }
}

}
