/*
 * Registers two gallery scenes, the menus and the about panel, each built from the scene's store.
 * The menus are filled by the real commands and then moved out of their bar into one holder, which
 * is returned and owns them.
 */
#include "app/App/AboutPanel.hpp"
#include "app/App/MenuCommands.hpp"
#include "tests/app/support/Gallery.hpp"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>

namespace orvantis::test {
namespace {

// The three menus laid side by side as plain widgets, with a process selected so that the Process menu
// shows its items enabled.
std::unique_ptr<QWidget> menus(GalleryScene& scene)
{
    auto holder = std::make_unique<QWidget>();
    auto* bar = new QMenuBar(holder.get());
    // The bar is needed only to build the menus and must not show in the picture.
    bar->hide();
    auto* quit = new QAction(QStringLiteral("Quit Orvantis"), holder.get());
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    auto* commands = new MenuCommands(scene.store, { [] { }, [] { }, quit }, *bar);
    if (!scene.store.processes().empty()) {
        scene.store.setSelectedProcessID(scene.store.processes().front().pid);
    }
    auto* layout = new QHBoxLayout(holder.get());
    layout->setAlignment(Qt::AlignTop);
    for (QMenu* menu : { commands->applicationMenu(), commands->viewMenu(), commands->processMenu() }) {
        // The plain widget flag replaces the popup window type, so the layout can place the menu
        // inside the holder.
        menu->setParent(holder.get(), Qt::Widget);
        layout->addWidget(menu, 0, Qt::AlignTop);
    }
    return holder;
}

ORVANTIS_GALLERY_ENTRY(menus, "menus", [](GalleryScene& scene) { return menus(scene); });

ORVANTIS_GALLERY_ENTRY(aboutPanel, "about", [](GalleryScene& scene) { return std::make_unique<AboutPanel>(scene.store); });

}
}
