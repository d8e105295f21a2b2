#include "app/App/QuitWork.hpp"

#include "core/Collectors/ProcessCollector.hpp"
#include "core/Services/FlightRecorderStore.hpp"
#include "core/Services/FrozenProcessJournal.hpp"

namespace orvantis
{

int runQuitWork(FrozenProcessJournal& journal, FlightRecorderStore* recorder)
{
    int resumed = 0;
    for (const FrozenProcessRecord& record : journal.loadAll()) {
        if (!ProcessCollector::isProcessAlive(record.pid)) {
            continue;
        }
        if (FrozenProcessJournal::matchesStartTime(record, ProcessCollector::processStartTime(record.pid))
            && ProcessCollector::resume(record.pid)) {
            ++resumed;
        }
    }
    journal.clearAll();
    // Frames still waiting for their batch would be lost with the process.
    if (recorder) {
        recorder->flush();
    }
    return resumed;
}

}
