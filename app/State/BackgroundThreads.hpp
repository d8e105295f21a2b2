#pragma once

#include <chrono>
#include <functional>
#include <stop_token>

namespace orvantis {

// Starts work on its own thread that nobody waits for. The returned source cancels it. Threads that are
// still running when the program ends are asked to stop and waited for then, so none outlives the
// objects it uses.
std::stop_source runInBackground(std::function<void(std::stop_token)> work);

// Asks every running job to stop and waits at most `bound` for all of them to end. False when one
// is still running then: a quit that has done its own work need not wait for it any longer.
bool stopBackgroundWork(std::chrono::milliseconds bound);

}
