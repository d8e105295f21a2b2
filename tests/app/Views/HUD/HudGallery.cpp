/*
 * Registers six gallery scenes of the floating HUD: three layouts, each with click-through off and
 * on. Each entry passes its layout and flag to one helper, which writes both into the scene's
 * store and then builds the view on that store. The view is refreshed and sized to its own hint
 * before it is handed over.
 */
#include "app/State/TelemetryStore.hpp"
#include "app/Views/HUD/FloatingHUDView.hpp"
#include "tests/app/support/Gallery.hpp"

namespace orvantis::test {
namespace {

std::unique_ptr<QWidget> hud(GalleryScene& scene, HudLayoutMode layout, bool clickThrough)
{
    scene.store.setHudLayout(layout);
    scene.store.setHudClickThrough(clickThrough);
    auto view = std::make_unique<FloatingHUDView>(scene.store, [] { }, [] { });
    view->refresh();
    // The hint is asked for after refresh(), so it is taken once the view has read the layout and
    // flag set above.
    view->resize(view->sizeHint());
    return view;
}

ORVANTIS_GALLERY_ENTRY(hudMicroPill, "hud-micro-pill", [](GalleryScene& scene) { return hud(scene, HudLayoutMode::microPill, false); });
ORVANTIS_GALLERY_ENTRY(hudCompactBars, "hud-compact-bars", [](GalleryScene& scene) { return hud(scene, HudLayoutMode::compactBars, false); });
ORVANTIS_GALLERY_ENTRY(hudAiDev, "hud-ai-dev", [](GalleryScene& scene) { return hud(scene, HudLayoutMode::aiDev, false); });
ORVANTIS_GALLERY_ENTRY(hudMicroPillThrough, "hud-micro-pill-click-through",
    [](GalleryScene& scene) { return hud(scene, HudLayoutMode::microPill, true); });
ORVANTIS_GALLERY_ENTRY(hudCompactBarsThrough, "hud-compact-bars-click-through",
    [](GalleryScene& scene) { return hud(scene, HudLayoutMode::compactBars, true); });
ORVANTIS_GALLERY_ENTRY(hudAiDevThrough, "hud-ai-dev-click-through",
    [](GalleryScene& scene) { return hud(scene, HudLayoutMode::aiDev, true); });

}
}
