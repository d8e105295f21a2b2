#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace orvantis {

// An icon of the named symbol in one colour, drawn for the screen's pixel ratio.
QIcon symbolIcon(const QString& name, const QColor& color, int size = 18);

}
