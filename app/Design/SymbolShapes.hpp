#pragma once

#include <QColor>
#include <QRectF>
#include <QStringList>

class QPainter;

// The symbols drawn by the program itself, where the icon theme has nothing that fits.
namespace orvantis::SymbolShapes {

bool has(const QString& name);
QStringList names();
// Draws the named shape filling `target` in `color`.
void paint(QPainter& painter, const QRectF& target, const QString& name, const QColor& color);
// The ring an unknown symbol name gets.
void paintRing(QPainter& painter, const QRectF& target, const QColor& color);

}
