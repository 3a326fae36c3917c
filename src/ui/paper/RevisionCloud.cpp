/*
 * Builds a closed outline from quadratic curves: path walks the four corners in order, and
 * scallops tells it how many equal curves each side is cut into.
 */
#include "ui/paper/RevisionCloud.h"

#include <array>
#include <cmath>

int RevisionCloud::scallops(qreal length, qreal scallop) {
    if (!(length > 0)) return 0;
    if (!(scallop > 0)) return 1;
    // With scallop 10, a side of 50 gives 2.5, rounded to 3.
    const double n = std::round(length / (2 * scallop));
    return n < 2 ? 1 : int(n);
}

QPainterPath RevisionCloud::path(const QRectF& rect, qreal scallop) {
    const std::array<QPointF, 4> corners{rect.topLeft(), rect.topRight(), rect.bottomRight(),
                                         rect.bottomLeft()};
    QPainterPath outline;
    outline.moveTo(corners[0]);
    for (size_t i = 0; i < corners.size(); ++i) {
        const QPointF a = corners[i];
        const QPointF side = corners[(i + 1) % corners.size()] - a;
        const qreal length = std::hypot(side.x(), side.y());
        const int count = scallops(length, scallop);
        // Skipping here also avoids dividing by a zero length below.
        if (count == 0) continue;
        // The side's direction turned a quarter outwards: the top side, running right, bulges up.
        // A quadratic curve gets only half way to its control point.
        const QPointF bulge = scallop > 0 ? QPointF(side.y(), -side.x()) / length * scallop : QPointF();
        for (int j = 0; j < count; ++j) {
            const qreal t0 = qreal(j) / count;
            const qreal t1 = qreal(j + 1) / count;
            outline.quadTo(a + side * ((t0 + t1) / 2) + bulge, a + side * t1);
        }
    }
    outline.closeSubpath();
    return outline;
}
