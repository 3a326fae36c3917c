// A layer drawn apart and blurred before it is laid on the picture: the soft shadows and glows of the
// setup orb, which QPainter has no filter for. The blur is Gaussian, made of three box passes.
#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <functional>

class QPainter;

namespace SoftLayer {
// Blurs the image in place with a Gaussian of about `sigma` pixels (three box passes each way).
void blur(QImage& image, qreal sigma);
// The three box widths whose passes come closest to a Gaussian of `sigma`.
QList<int> boxes(qreal sigma);

// Draws `draw` (in the painter's coordinates, inside `bounds`) into a layer, blurs it with `radius`
// logical pixels (a radius is two standard deviations) and lays it on the painter shifted by `offset`.
// The painter's state is the same afterwards.
void paint(QPainter& painter, const QRectF& bounds, qreal radius, const QPointF& offset,
           const std::function<void(QPainter&)>& draw);
} // namespace SoftLayer
