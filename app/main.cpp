#include "app/App/OrvantisApp.hpp"

#include <QApplication>

#include <csignal>

int main(int argc, char** argv)
{
    // A peer that goes away mid-write must not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvantis"));
    QApplication::setApplicationVersion(QStringLiteral(ORVANTIS_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("vexmoor.Orvantis"));
    return orvantis::OrvantisApp::run(application);
}
