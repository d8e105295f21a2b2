#pragma once

#include "core/Services/FrozenProcessJournal.hpp"

#include <vector>

namespace orvantis {

// Resumes every recorded process that still runs with the recorded start time (a pid reused by
// another process is left alone). Returns how many were resumed.
int resumeJournalledProcesses(const std::vector<FrozenProcessRecord>& records);

}
