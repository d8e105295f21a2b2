#include "app/Views/MainWindowView.hpp"
#include "app/Views/RemoteConnectionStatusBanner.hpp"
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

std::unique_ptr<QWidget> banner(GalleryScene& scene, RemoteConnectionState state)
{
    scene.store.setConnectionState(std::move(state));
    auto made = std::make_unique<RemoteConnectionStatusBanner>(scene.store);
    made->resize(820, made->sizeHint().height());
    return made;
}

using namespace connection_state;

ORVANTIS_GALLERY_ENTRY(bannerConnecting, "banner-connecting",
    [](GalleryScene& scene) { return banner(scene, {Connecting{"build-server"}}); });
ORVANTIS_GALLERY_ENTRY(bannerReconnecting, "banner-reconnecting",
    [](GalleryScene& scene) { return banner(scene, {Reconnecting{"build-server", 3}}); });
ORVANTIS_GALLERY_ENTRY(bannerFailed, "banner-failed", [](GalleryScene& scene) {
    return banner(scene,
        {Failed{"build-server",
            "ssh: connect to host build.example port 2222: Connection refused. The host may be down, the port "
            "closed by a firewall, or the ssh server not running; check the address and the port in the host's "
            "settings, then retry. ssh said: kex_exchange_identification: read: Connection reset by peer"}});
});
ORVANTIS_GALLERY_ENTRY(bannerHostile, "banner-hostile-names", [](GalleryScene& scene) {
    return banner(scene, {Failed{hostileNames()[0] + hostileNames()[3] + hostileNames()[1], hostileNames()[2]}});
});
ORVANTIS_GALLERY_ENTRY_WITH(windowHostile, "window-hostile-names", [] { return withHostileNames(recordedTelemetry()); },
    [](GalleryScene& scene) { return window(scene, false); });

}
}
