// The symbol images the notebook views name ("mic.fill", "hand.thumbsup"…), drawn from the SVG line
// icons shipped in the bundle's resources/icons, tinted with one colour, so every machine draws the same.
#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

namespace Symbols {
// Every name the views use.
const QStringList& names();
// The icon file for a name, or empty when there is none.
QString file(const QString& name);
// The symbol drawn in `color` at `size` logical pixels and the given pixel ratio; a null image for
// an unknown name (logged once per name).
QImage image(const QString& name, const QSizeF& size, const QColor& color, qreal devicePixelRatio = 1);
// Draws the symbol centred in `area`, as large as fits.
void paint(QPainter& painter, const QRectF& area, const QString& name, const QColor& color);
} // namespace Symbols
