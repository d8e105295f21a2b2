#pragma once

#include <string>
#include <string_view>

namespace orvantis
{

// A fixed `sh` script that gives every thread of a process one nice value: `sh -c SCRIPT sh PID N`.
// Nice is per thread on Linux, and threads come and go while it runs, so it walks /proc/PID/task until
// one pass finds every thread at N, counting a thread that ended meanwhile as done. Exit 0 when the
// process lives and its threads carry N; otherwise 1 with the error text of `reniceCommand` (the program,
// with "sudo -n" in front when asked, that changes the threads), or "No such process" when the process
// is gone. A host without /proc/PID/task gets `reniceCommand -n N -p PID` alone. The pid and value are
// its arguments, so no outside text becomes shell code.
std::string threadPriorityScript(std::string_view reniceCommand);

}
