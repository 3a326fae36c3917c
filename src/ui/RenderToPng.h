// Renders a widget off screen into an image or a PNG file: at its current size (laid out first), at a
// fixed device pixel ratio, in fixed fonts, on a transparent ground for translucent windows, so the same
// view gives the same picture on every run and machine.
#pragma once

#include <QImage>
#include <QString>

class QWidget;

namespace RenderToPng {
// The widget and its children at `scale` device pixels per logical pixel (1 unless given).
QImage render(QWidget& widget, qreal scale = 1);
// Writes the render as PNG; false (and logged) when the file cannot be written.
bool save(QWidget& widget, const QString& path, qreal scale = 1);
} // namespace RenderToPng
