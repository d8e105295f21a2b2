#include "app/App/OrvantisApp.hpp"
#include "app/Design/AppIcon.hpp"

#include <QApplication>
#include <QDir>
#include <QIcon>

#include <csignal>

int main(int argc, char** argv)
{
    // A peer that goes away mid-write must not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvantis"));
    QApplication::setApplicationVersion(QStringLiteral(ORVANTIS_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("vexmoor.Orvantis"));
    // The install folder's own theme first, so a bundle outside the system prefixes finds its icon.
    QIcon::setThemeSearchPaths(QStringList { QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../share/icons")) }
        + QIcon::themeSearchPaths());
    // Shown whenever the live icon is off.
    QGuiApplication::setWindowIcon(orvantis::AppIcon::icon());
    return orvantis::OrvantisApp::run(application);
}
