/*
 * Builds the dashboard over fixed listeners for two gallery entries, one plain and one with the
 * HUD on and a port search typed. Each entry passes its scene to dashboard(), which fills the
 * store, wraps the view in a painted popup surface and returns that.
 */
#include "app/State/TelemetryStore.hpp"
#include "app/Views/MenuBar/MenuBarDashboardView.hpp"
#include "app/Views/MenuBar/MenuBarSections.hpp"
#include "app/Views/PanelSurface.hpp"
#include "tests/app/support/Gallery.hpp"

#include <QLineEdit>
#include <QVBoxLayout>

namespace orvantis::test {
namespace {

// The dashboard on the popup's surface, as the tray shows it.
class PopupSurface final : public QWidget {
public:
    PopupSurface() { setAttribute(Qt::WA_TranslucentBackground); }

protected:
    void paintEvent(QPaintEvent*) override { paintPanelSurface(*this, 16, 240); }
};

std::unique_ptr<QWidget> dashboard(GalleryScene& scene, const QString& query)
{
    scene.store.setListeningPorts({ ListeningPortEntry(812, 22, true, false, "0.0.0.0", "sshd", "/usr/sbin/sshd", false),
        ListeningPortEntry(4410, 8080, true, false, "127.0.0.1", "python3", "/usr/bin/python3", false),
        ListeningPortEntry(977, 80, true, true, "::", "nginx", "/usr/sbin/nginx", false),
        ListeningPortEntry(5120, 1080, true, false, "127.0.0.1", "<b>py&x", "", false) });
    auto surface = std::make_unique<PopupSurface>();
    auto* layout = new QVBoxLayout(surface.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // The surface is the parent and so deletes the view; the caller owns only the surface.
    auto* view = new MenuBarDashboardView(scene.store, [] { }, [] { }, [] { }, nullptr, surface.get());
    layout->addWidget(view);
    view->portSearch()->field()->setText(query);
    view->refresh();
    // Sized last, once the query and the refresh have settled which rows are shown.
    surface->resize(surface->sizeHint());
    return surface;
}

ORVANTIS_GALLERY_ENTRY(menuBarDashboard, "menu-bar-dashboard", [](GalleryScene& scene) { return dashboard(scene, {}); });
ORVANTIS_GALLERY_ENTRY(menuBarDashboardHud, "menu-bar-dashboard-hud-shown", [](GalleryScene& scene) {
    // Set before the view is built so that it starts out with the HUD on.
    scene.store.setIsHudVisible(true);
    return dashboard(scene, QStringLiteral(":80"));
});

}
}
