#pragma once

namespace orvantis::IconTheme {

// Makes freedesktop icon themes reachable whatever the platform plugin: adds the XDG icon folders to
// Qt's search paths when they are missing (the offscreen and minimal plugins give only ":/icons") and,
// when no theme is set, picks the first installed of Adwaita and hicolor. Runs once; main thread.
void prepare();

}
