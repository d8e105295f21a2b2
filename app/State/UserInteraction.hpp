#pragma once

namespace orvantis {

// True while the user holds the interface in a gesture that a redraw would disturb: a popup menu is
// open, an application-modal dialog runs, a mouse button is held, or a window is being resized. Window-
// modal sheets do not count. Main thread only.
bool isUserInteracting();

}
