/*
 * Walks the journal's records and resumes the processes whose start still matches what the proc
 * tree says about their pid; the journal itself is left unchanged.
 */
#include "core/Services/FrozenProcessRecovery.hpp"

#include "core/Collectors/ProcessCollector.hpp"
#include "core/Platform/linux/LinuxProcessTableReader.hpp"

namespace orvantis {

int resumeJournalledProcesses(const std::vector<FrozenProcessRecord>& records)
{
    int resumed = 0;
    for (const FrozenProcessRecord& record : records) {
        // The order matters: resume() is reached only once the pid is known to be the recorded
        // process.
        if (ProcessCollector::isProcessAlive(record.pid) && isRecordedProcess(record)
            && ProcessCollector::resume(record.pid)) {
            ++resumed;
        }
    }
    return resumed;
}

bool isRecordedProcess(const FrozenProcessRecord& record, const std::filesystem::path& root)
{
    return FrozenProcessJournal::matchesStart(record,
        LinuxProcessTableReader::processStartTime(record.pid, root),
        LinuxProcessTableReader::processBootStart(record.pid, root));
}

}
