/*
 * Runs near the end of the page's constructor, once its layouts, springs and alerts exist, and
 * hands over widgets built without a parent.
 */
#include "app/Views/Processes/ProcessTableParts.hpp"

#include "app/Views/Processes/ProcessActionDock.hpp"
#include "app/Views/Processes/ProcessFilterBar.hpp"
#include "app/Views/Processes/ProcessTableContent.hpp"
#include "app/Views/Processes/ProcessesView.hpp"

namespace orvantis {

void installProcessTableParts(ProcessesView& page, TelemetryStore& store)
{
    // Holds the page by reference, so it must not be called after the page is gone.
    const auto terminate = [&page](const ProcessEntry& entry, bool force, bool group) { page.requestTermination(entry, force, group); };
    page.setFilterBar(new ProcessFilterBar(store));
    auto* table = new ProcessTableContent(store);
    table->onTerminate = terminate;
    table->setRowTapState(page.lastRowTap());
    page.setTableContent(table);
    auto* dock = new ProcessActionDock(store);
    dock->onTerminate = terminate;
    page.setActionDock(dock);
}

}
