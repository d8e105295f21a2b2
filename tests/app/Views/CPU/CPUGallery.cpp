/*
 * Registers gallery scenes of the CPU page, covering split, all-cores, overall and heatmap for a
 * default scene, for recordings of hybrid processors and for one with 256 cores. Each entry hands
 * its scene to one shared builder, which sizes the page, sets the mode and may open the inspector.
 * Entries that need their own data also name a function returning the recording.
 */
#include "app/State/TelemetryStore.hpp"
#include "app/Views/CPU/CPUPerformanceView.hpp"
#include "app/Views/Components/CoreTileGrid.hpp"
#include "app/Views/CPU/CPUCoreRegions.hpp"
#include "tests/app/Views/CPU/CPUTestData.hpp"
#include "tests/app/support/Gallery.hpp"

#include <QTest>

namespace orvantis::test {
namespace {

// The page tall enough to show every region of the mode; the inspector open on the third tile where
// there is a grid.
std::unique_ptr<QWidget> page(GalleryScene& scene, CPUMode mode, int height, bool inspect)
{
    auto made = std::make_unique<CPUPerformanceView>(scene.store);
    // The width is the same for all entries; only the height varies, with how much the mode and
    // the recording have to show.
    made->resize(1094, height);
    made->setMode(mode);
    // The size check guards index 2: with two tiles or fewer the page is returned with no core
    // toggled. The id is taken from the tile, so the choice follows the grid's order and not the
    // core numbering.
    if (inspect && made->gridCard()->grid()->tiles().size() > 2)
        made->toggleCore(made->gridCard()->grid()->tiles()[2].coreId);
    return made;
}

Recording hybrid() { return hybridRecording("hybrid-intel-12th-gen-laptop"); }
Recording threeTiers() { return hybridRecording("arm-big-little-three-tiers"); }
// Many more cores than the hybrid scenes, to show how the grids lay out at 256.
Recording wide() { return coresRecording(256); }

ORVANTIS_GALLERY_ENTRY(cpuSplit, "cpu-split", [](GalleryScene& scene) { return page(scene, CPUMode::split, 1500, true); });
ORVANTIS_GALLERY_ENTRY(cpuAllCores, "cpu-all-cores",
                       [](GalleryScene& scene) { return page(scene, CPUMode::allCores, 1100, false); });
ORVANTIS_GALLERY_ENTRY(cpuOverall, "cpu-overall", [](GalleryScene& scene) { return page(scene, CPUMode::overall, 1000, false); });
ORVANTIS_GALLERY_ENTRY(cpuHeatmap, "cpu-heatmap", [](GalleryScene& scene) { return page(scene, CPUMode::heatmap, 1000, false); });
ORVANTIS_GALLERY_ENTRY_WITH(cpuHybridSplit, "cpu-hybrid-split", hybrid,
                            [](GalleryScene& scene) { return page(scene, CPUMode::split, 1700, true); });
// The one entry on the three-tier recording, and the only all-cores page with a core toggled.
ORVANTIS_GALLERY_ENTRY_WITH(cpuHybridAllCores, "cpu-hybrid-all-cores", threeTiers,
                            [](GalleryScene& scene) { return page(scene, CPUMode::allCores, 1250, true); });
ORVANTIS_GALLERY_ENTRY_WITH(cpuHybridHeatmap, "cpu-hybrid-heatmap", hybrid,
                            [](GalleryScene& scene) { return page(scene, CPUMode::heatmap, 1150, false); });
ORVANTIS_GALLERY_ENTRY_WITH(cpuHybridOverall, "cpu-hybrid-overall", hybrid,
                            [](GalleryScene& scene) { return page(scene, CPUMode::overall, 1000, false); });
ORVANTIS_GALLERY_ENTRY_WITH(cpu256Split, "cpu-256-split", wide,
                            [](GalleryScene& scene) { return page(scene, CPUMode::split, 1400, true); });
ORVANTIS_GALLERY_ENTRY_WITH(cpu256AllCores, "cpu-256-all-cores", wide,
                            [](GalleryScene& scene) { return page(scene, CPUMode::allCores, 1400, false); });
ORVANTIS_GALLERY_ENTRY_WITH(cpu256Heatmap, "cpu-256-heatmap", wide,
                            [](GalleryScene& scene) { return page(scene, CPUMode::heatmap, 1400, false); });
ORVANTIS_GALLERY_ENTRY_WITH(cpu256Overall, "cpu-256-overall", wide,
                            [](GalleryScene& scene) { return page(scene, CPUMode::overall, 1000, false); });

}
}
