#pragma once

#include <QByteArray>
#include <QIcon>
#include <QImage>

namespace orvantis::AppIcon {

// The program's icon, as the launcher entry and the window show it: a dark rounded tile with a gauge
// and its needle. Drawn from one geometry, so the raster sizes and the scalable file agree.
QImage render(int size);
QByteArray svg();
// The icon of the installed theme when there is one, else the drawn one at the usual sizes.
QIcon icon();

// The name the desktop entry and the icon theme know it by.
inline constexpr const char* themeName = "vexmoor.Orvantis";

}
