/*
 * Draws the palette for an empty query, one without matches and two commands. palette() builds the
 * view on the scene's store with callbacks that do nothing, then sets the query.
 */
#include "app/Views/QuickZelkon/QuickZelkonView.hpp"
#include "tests/app/support/Gallery.hpp"

namespace orvantis::test {
namespace {

std::unique_ptr<QWidget> palette(GalleryScene& scene, const char* query)
{
    auto made = std::make_unique<QuickZelkonView>(scene.store, [] { }, [] { }, [] { });
    made->setQuery(QString::fromUtf8(query));
    return made;
}

ORVANTIS_GALLERY_ENTRY(paletteDefault, "palette-default", [](GalleryScene& scene) { return palette(scene, ""); });
ORVANTIS_GALLERY_ENTRY(paletteEmpty, "palette-empty", [](GalleryScene& scene) { return palette(scene, "zzz-none"); });
ORVANTIS_GALLERY_ENTRY(paletteHud, "palette-hud", [](GalleryScene& scene) { return palette(scene, "hud"); });
// Brings its own recording with altered process names instead of the default one.
ORVANTIS_GALLERY_ENTRY_WITH(paletteKillHostile, "palette-kill-hostile-names",
    [] { return withHostileNames(recordedTelemetry()); }, [](GalleryScene& scene) { return palette(scene, "kill"); });

}
}
