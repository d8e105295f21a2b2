#include "app/Design/IconTheme.hpp"

#include <QDir>
#include <QFileInfo>
#include <QIcon>

namespace orvantis::IconTheme {

namespace {

QStringList xdgIconFolders()
{
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty())
        home = QDir::homePath() + QStringLiteral("/.local/share");
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    QStringList folders{home + QStringLiteral("/icons"), QDir::homePath() + QStringLiteral("/.icons")};
    for (const QString& dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        folders << dir + QStringLiteral("/icons");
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
    for (const QString& theme : {QStringLiteral("Adwaita"), QStringLiteral("hicolor")})
        for (const QString& folder : paths)
            if (QFileInfo::exists(folder + QLatin1Char('/') + theme + QStringLiteral("/index.theme"))) {
                QIcon::setThemeName(theme);
                return;
            }
}

}
