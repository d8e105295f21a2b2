/*
 * Header-only helpers, each usable on its own, that give a benchmark one lazily created Qt
 * application, an empty directory, a widget drawn into an image and a memory reading in KiB.
 */
#pragma once

// What the page benchmarks share: the application, a fresh data folder, a repaint into an image and the
// process's resident memory. Run them with QT_QPA_PLATFORM=offscreen.

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace orvantis::bench {

inline QApplication& app()
{
    // QApplication refers to argc and argv for its whole life, so they are static and outlast this
    // call.
    static int argc = 1;
    static char name[] = "orvantis-page-bench";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = [] {
        // Never deleted, so its destructor does not run among the static ones at exit.
        auto* created = new QApplication(argc, argv);
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans")));
        return created;
    }();
    return *instance;
}

inline std::filesystem::path freshFolder(const char* name)
{
    const auto folder = std::filesystem::temp_directory_path() /
                        (std::string("orvantis-bench-") + name + "-" + std::to_string(::getpid()));
    // A reused pid can meet a leftover folder of the same name.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

inline void repaint(QWidget& widget, QImage& image)
{
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
}

inline long residentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

}
