#include "app/State/TelemetryStore.hpp"
#include "app/Views/Processes/ProcessesView.hpp"
#include "tests/app/support/Gallery.hpp"

namespace orvantis::test {
namespace {

std::unique_ptr<QWidget> page(GalleryScene& scene)
{
    // As opening the page does: the store lists rows only for the page on screen.
    scene.store.setSelectedSection(NavSection::processes);
    auto made = std::make_unique<ProcessesView>(scene.store);
    made->resize(1360, 860);
    return made;
}

// The busiest process selected: its row highlighted and the dock over the bottom of the table.
std::unique_ptr<QWidget> withDock(GalleryScene& scene)
{
    scene.store.setProcessDisplayMode(ProcessDisplayMode::tree);
    scene.store.expandAllProcesses();
    const std::vector<ProcessRowNode>& rows = scene.store.displayedRowNodes();
    if (rows.size() > 3)
        scene.store.setSelectedProcessID(rows[3].entry.pid);
    return page(scene);
}

std::unique_ptr<QWidget> empty(GalleryScene& scene)
{
    scene.store.setProcessSearchText("no process is called this");
    return page(scene);
}

std::unique_ptr<QWidget> flatHostile(GalleryScene& scene)
{
    scene.store.setProcessDisplayMode(ProcessDisplayMode::flat);
    scene.store.toggleSort(ProcessSortColumn::name);
    return page(scene);
}

ORVANTIS_GALLERY_ENTRY(processesGroups, "processes", page);
ORVANTIS_GALLERY_ENTRY(processesDock, "processes-tree-dock", withDock);
ORVANTIS_GALLERY_ENTRY(processesEmpty, "processes-empty", empty);
ORVANTIS_GALLERY_ENTRY_WITH(processesHostile, "processes-hostile-names", [] { return withHostileNames(recordedTelemetry()); },
    flatHostile);

}
}
