#pragma once

#include <cstdint>

namespace orvantis {

// Asks the window manager to close every managed top-level window of the process (EWMH
// _NET_CLOSE_WINDOW to each _NET_CLIENT_LIST window the process owns, see windowProcessID), as the close button
// would, so the application may ask to save its work. True when at least one window was asked.
bool requestWindowClose(std::int32_t pid);

}
