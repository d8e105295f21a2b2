#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace orvantis {

// The application's X11 connection; none on another platform (the offscreen one included).
xcb_connection_t* x11Connection();
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name);
// A window's 32-bit property values; empty when it is absent or of another format.
std::vector<std::uint32_t> cardinalProperty(
    xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type);
// The managed top-level windows (EWMH _NET_CLIENT_LIST).
std::vector<std::uint32_t> clientList(xcb_connection_t* connection);
// The local process that owns a window: the pid the X server itself records for the window's client
// (X-Resource), so a sandboxed client, which writes the pid of its own pid namespace into _NET_WM_PID,
// is not taken for whatever process has that pid here. None for a client the server knows no local pid
// of (one connected over the network). _NET_WM_PID only when the server lacks the extension.
std::optional<std::int32_t> windowProcessID(xcb_connection_t* connection, xcb_window_t window);

// Asks the window manager to activate and raise a window as a pager would: a window shown again after
// a global hot key has no recent user time of its own, and focus-stealing prevention would ignore an
// ordinary request.
void requestActivation(xcb_connection_t* connection, xcb_window_t window);

}
