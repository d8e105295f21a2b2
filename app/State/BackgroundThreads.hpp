#pragma once

#include <functional>
#include <stop_token>

namespace orvantis {

// Starts work on its own thread that nobody waits for. The returned source cancels it. Threads that are
// still running when the program ends are asked to stop and waited for then, so none outlives the
// objects it uses.
std::stop_source runInBackground(std::function<void(std::stop_token)> work);

}
