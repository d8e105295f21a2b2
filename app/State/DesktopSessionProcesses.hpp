#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <unordered_set>

namespace orvantis {

// The processes this desktop session cannot lose: the X server (the peer of the X connection's local
// socket) and the window manager (the owner of the window _NET_SUPPORTING_WM_CHECK names, as
// windowProcessID finds it). Either is left out when it cannot be found: no connection, a connection
// over the network, no EWMH window manager. Each query is a round trip to the X server.
std::unordered_set<std::int32_t> desktopSessionProcessIDs(xcb_connection_t* connection);

}
