#include "core/Services/FrozenProcessRecovery.hpp"

#include "core/Collectors/ProcessCollector.hpp"

namespace orvantis {

int resumeJournalledProcesses(const std::vector<FrozenProcessRecord>& records)
{
    int resumed = 0;
    for (const FrozenProcessRecord& record : records) {
        if (ProcessCollector::isProcessAlive(record.pid)
            && FrozenProcessJournal::matchesStartTime(record, ProcessCollector::processStartTime(record.pid))
            && ProcessCollector::resume(record.pid)) {
            ++resumed;
        }
    }
    return resumed;
}

}
