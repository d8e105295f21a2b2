#pragma once

namespace orvantis {

class ProcessesView;
class TelemetryStore;

// Puts the filter bar, the table and the action dock into the page's slots; their terminations go to
// the page's confirmation and their double clicks use the page's last row tap.
void installProcessTableParts(ProcessesView& page, TelemetryStore& store);

}
