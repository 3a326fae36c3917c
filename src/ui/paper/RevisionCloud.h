// The scalloped outline drawn around an alert card: each side a chain of arcs bulging outwards, like a
// revision cloud on a drawing.
#pragma once

#include <QPainterPath>
#include <QRectF>

namespace RevisionCloud {
// How many scallops a side of this length gets: its length over twice the scallop, rounded half away
// from zero, at least 1. A side of length 0 gets none (it has no direction to bulge in), and a scallop
// of 0 or less leaves each side one straight segment.
int scallops(qreal length, qreal scallop);
// The outline around `rect`, clockwise from the top-left corner; it lies up to scallop / 2 outside.
QPainterPath path(const QRectF& rect, qreal scallop);
} // namespace RevisionCloud
