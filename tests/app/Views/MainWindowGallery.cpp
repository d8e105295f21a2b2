/*
 * Registers two gallery scenes of the main window, with the sidebar expanded and collapsed; the
 * store's flag is set before the window is built, and the window gets its minimum content size
 * plus 60 pixels of height.
 */
#include "app/Views/MainWindowView.hpp"
#include "tests/app/support/Gallery.hpp"

namespace orvantis::test {
namespace {

std::unique_ptr<QWidget> window(GalleryScene& scene, bool collapsed)
{
    scene.store.setIsSidebarCollapsed(collapsed);
    auto made = std::make_unique<MainWindowView>(scene.store, [] { });
    made->resize(MainWindowView::minimumContentSize + QSize(0, 60));
    return made;
}

ORVANTIS_GALLERY_ENTRY(windowExpanded, "window-expanded", [](GalleryScene& scene) { return window(scene, false); });
ORVANTIS_GALLERY_ENTRY(windowCollapsed, "window-collapsed", [](GalleryScene& scene) { return window(scene, true); });

}
}
