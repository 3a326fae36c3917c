// The alert mark beside a card's revision cloud: a triangle standing on the bottom edge of its rectangle
// with its apex at the middle of the top edge.
#pragma once

#include <QPainterPath>
#include <QRectF>

namespace RevisionTriangle {
QPainterPath path(const QRectF& rect);
} // namespace RevisionTriangle
