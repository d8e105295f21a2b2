#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

namespace orvantis::Symbols {

// Draws the symbol called `name` (the symbol names the views use, such as "bolt.fill") centred in
// `box`, `size` points tall, in `color`: the mapped freedesktop theme icon tinted to the colour
// when the icon theme has it, else a small drawn stand-in. Nothing is ever downloaded.
void paint(QPainter& painter, const QRectF& box, const QString& name, const QColor& color, double size);

// The freedesktop icon name standing in for a symbol name; empty when there is none.
QString themeName(const QString& name);

}
