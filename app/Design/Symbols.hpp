#pragma once

#include <QColor>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

namespace orvantis::Symbols {

// Draws the symbol called `name` (the symbol names the views use, such as "bolt.fill") centred in
// `box`, `size` points tall, in `color`: the mapped symbolic icon of the installed freedesktop theme
// (Adwaita) tinted to the colour, or a drawn shape where the theme has none that fits. An unknown name
// draws a ring. Nothing is ever downloaded.
void paint(QPainter& painter, const QRectF& box, const QString& name, const QColor& color, double size);

// The freedesktop symbolic icon standing in for a symbol name ("edit-find-symbolic"); empty when the
// symbol is drawn or unknown.
QString themeName(const QString& name);
// True when the symbol has a theme icon that is installed, or a drawn shape.
bool isKnown(const QString& name);
// Every symbol name the program maps.
QStringList knownNames();

}
