/*
 * Builds the ordered list of XDG data folders from the environment, the user's own folder first.
 */
#include "app/Design/XdgDataFolders.hpp"

#include <QDir>

namespace orvantis {

QStringList xdgDataFolders()
{
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty())
        home = QDir::homePath() + QStringLiteral("/.local/share");
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    // Empty parts are dropped: "/a::/b" adds just /a and /b.
    return QStringList{home} + dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

}
