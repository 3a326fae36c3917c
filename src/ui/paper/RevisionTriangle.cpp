/*
 * Starts at the apex, goes to the right and left bottom corners, then closes.
 */
#include "ui/paper/RevisionTriangle.h"

QPainterPath RevisionTriangle::path(const QRectF& rect) {
    QPainterPath triangle;
    triangle.moveTo(rect.center().x(), rect.top());
    triangle.lineTo(rect.bottomRight());
    triangle.lineTo(rect.bottomLeft());
    triangle.closeSubpath();
    return triangle;
}
