#pragma once

#include "core/Services/FrozenProcessJournal.hpp"

#include <filesystem>
#include <vector>

namespace orvantis {

// Resumes every recorded process that still runs with the recorded start time (a pid reused by
// another process is left alone). Returns how many were resumed.
int resumeJournalledProcesses(const std::vector<FrozenProcessRecord>& records);

// Whether the process that has the record's pid now, in the proc tree below root, is the recorded one.
bool isRecordedProcess(const FrozenProcessRecord& record, const std::filesystem::path& root = "/");

}
