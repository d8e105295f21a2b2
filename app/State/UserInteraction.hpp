#pragma once

namespace orvantis {

// True while the user holds the interface in a gesture that a redraw would disturb: a menu is open, an
// application-modal dialog runs, a mouse button pressed in one of the program's windows is not yet
// released (nor the window left), or a window is being resized. Other popups (the tray's dashboard,
// which must stay live) and window-modal sheets do not count. Main thread only.
bool isUserInteracting();

}
