// Writes the program's icon into a hicolor theme folder: apps/<name>.png at each size and
// scalable/apps/<name>.svg. Usage: orvantis-icon-render THEME_FOLDER
#include "app/Design/AppIcon.hpp"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: orvantis-icon-render THEME_FOLDER\n", stderr);
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    const QString name = QLatin1String(orvantis::AppIcon::themeName);
    // One PNG is drawn per size, and the first failure stops the run with exit code 1, leaving the
    // sizes already written in place.
    for (const int size : { 16, 22, 24, 32, 48, 64, 128, 256, 512 }) {
        // The second arg call fills both %2 markers, so size 16 gives THEME_FOLDER/16x16/apps.
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(root).arg(size);
        // mkpath also succeeds when the folder exists, so the tool can run again over the same
        // theme.
        if (!QDir().mkpath(folder) || !orvantis::AppIcon::render(size).save(folder + '/' + name + ".png")) {
            std::fprintf(stderr, "orvantis-icon-render: cannot write the %dpx icon\n", size);
            return 1;
        }
    }
    const QString scalable = root + "/scalable/apps";
    QFile file(scalable + '/' + name + ".svg");
    // The folder has to exist before open can create the file, and Truncate drops the rest of a
    // longer earlier icon.
    if (!QDir().mkpath(scalable) || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(orvantis::AppIcon::svg()) < 0) {
        std::fputs("orvantis-icon-render: cannot write the scalable icon\n", stderr);
        return 1;
    }
    return 0;
}
