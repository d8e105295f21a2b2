#include "app/App/QuitWork.hpp"

#include "core/Services/FlightRecorderStore.hpp"
#include "core/Services/FrozenProcessRecovery.hpp"

namespace orvantis
{

int runQuitWork(FrozenProcessJournal& journal, FlightRecorderStore* recorder)
{
    const int resumed = resumeJournalledProcesses(journal.loadAll());
    journal.clearAll();
    // Frames still waiting for their batch would be lost with the process.
    if (recorder) {
        recorder->flush();
    }
    return resumed;
}

}
