#pragma once

namespace orvantis
{

class FrozenProcessJournal;
class FlightRecorderStore;

// What every quit does: resumes each process of the journal that is still alive with the recorded start
// time (a pid now used by another process is left alone), then deletes the journal whatever happened,
// and writes the flight recorder's pending frames. Returns the number of processes resumed.
int runQuitWork(FrozenProcessJournal& journal, FlightRecorderStore* recorder);

}
