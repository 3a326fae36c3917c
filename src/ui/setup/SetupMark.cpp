/*
 * Draws the two-pane mark for a given moment and offers geometry helpers for walking along a path.
 * draw() keeps no state between calls: the time alone sets the height through centre(), and
 * placement() turns that into a transform for each pane. In Wisp, flatten() makes the kind of
 * point list that perimeter() and along() treat as a closed loop.
 */
#include "ui/setup/SetupMark.h"

#include "ui/Theme.h"
#include "ui/setup/GlassPanes.h"
#include "ui/setup/SoftLayer.h"

#include <QPainter>
#include <cmath>

namespace {

// 1 January 2001, 00:00:00 UTC, in milliseconds since 1970.
constexpr qint64 referenceMs = 978'307'200'000;

QColor faded(QColor color, qreal opacity) {
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

// The cubic curve's point at t: p0 at 0, p3 at 1.
QPointF bezier(const QPointF& p0, const QPointF& p1, const QPointF& p2, const QPointF& p3, double t) {
    const double a = 1 - t;
    return a * a * a * p0 + 3 * a * a * t * p1 + 3 * a * t * t * p2 + t * t * t * p3;
}

double distance(const QPointF& a, const QPointF& b) {
    return std::hypot(b.x() - a.x(), b.y() - a.y());
}

} // namespace

WispLook WispLook::setup() {
    WispLook look;
    look.mode = OrbMode::Listening;
    look.scale = 0.9;
    return look;
}

double WispLook::referenceSeconds(const QDateTime& when) {
    return double(when.toMSecsSinceEpoch() - referenceMs) / 1000.0;
}

QPointF WispLook::centre(const QSizeF& size, double t, double scale) {
    // Bobs up to 4 * scale either way, 3.6 at scale 0.9, and repeats every pi seconds, about 3.14.
    return {size.width() / 2, size.height() / 2 + 4 * scale * std::sin(2 * t)};
}

QTransform WispLook::placement(const QPointF& centre, double scale, double u) {
    // Scales a height of 533 to 42 * scale; at scale 0.9, k is 37.8 / 533, about 0.071. The
    // artwork point (511.5 - u, 502.5) lands on the centre, so u = 160 moves a pane right by about
    // 11.3.
    const double k = 42 * scale / 533;
    return QTransform(k, 0, 0, k, centre.x() + k * (u - 511.5), centre.y() + k * (u - 502.5));
}

void WispLook::draw(QPainter& painter, const QSizeF& size, const QDateTime& now) const {
    const double s = scale;
    const QPointF middle = centre(size, referenceSeconds(now), s);
    const QPainterPath& body = GlassPanes::body();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    const double discRadius = 26 * s;
    const QRectF disc(middle - QPointF(discRadius, discRadius), QSizeF(2 * discRadius, 2 * discRadius));
    SoftLayer::paint(painter, disc, 10 * s, QPointF(), [&](QPainter& layer) {
        layer.setPen(Qt::NoPen);
        layer.setBrush(faded(Qt::black, 0.22));
        layer.drawEllipse(disc);
    });

    // Both glows are laid down before either pane, so that none falls on a finished pane. The
    // bounds grow by 2 * s to hold the outer half of the 3 * s stroke, 1.5 * s.
    for (double u : {160.0, 0.0}) {
        const QPainterPath outline = placement(middle, s, u).map(body);
        const QRectF bounds = outline.boundingRect().adjusted(-2 * s, -2 * s, 2 * s, 2 * s);
        SoftLayer::paint(painter, bounds, 7 * s, QPointF(), [&](QPainter& layer) {
            layer.fillPath(outline, faded(Theme::orbGlow, 0.28));
            layer.strokePath(outline, QPen(faded(Theme::orbGlow, 0.36), 3 * s));
        });
    }

    struct Pane {
        double u;
        double weight;
        QColor inner;
    };
    // The order matters: the pane shifted right is painted first and fainter, and the unshifted
    // one then overlaps it.
    for (const Pane& pane : {Pane{160, 0.55, Theme::orbBack}, Pane{0, 1.0, Theme::orbCore}}) {
        const QTransform transform = placement(middle, s, pane.u);
        GlassPanes::pane(painter, transform, std::nullopt, pane.weight, faded(Theme::orbRim, 0.85), 0.5);
        const QPainterPath outline = transform.map(body);
        QPen rim(faded(Theme::orbRim, 0.95), 3.2 * s, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
        rim.setMiterLimit(10);
        painter.strokePath(outline, rim);
        // Runs along the middle of the wider rim stroke and leaves (3.2 - 1.4) / 2 = 0.9 * s of it
        // on each side.
        QPen line(faded(pane.inner, 0.95), 1.4 * s, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
        line.setMiterLimit(10);
        painter.strokePath(outline, line);
    }
    painter.restore();
}

namespace Wisp {

QList<QPointF> flatten(const QPainterPath& path) {
    QList<QPointF> points;
    QPointF current(0, 0);
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element element = path.elementAt(i);
        if (element.isMoveTo() || element.isLineTo()) {
            current = element;
            points << current;
        } else if (element.isCurveTo() && i + 2 < path.elementCount()) {
            // A curve takes three consecutive path elements: two controls and the end. It adds
            // eight points, without its start, which is already listed, so a move and one curve
            // give nine. Skipping two more elements keeps the controls from being read again.
            const QPointF c1 = element;
            const QPointF c2 = path.elementAt(i + 1);
            const QPointF end = path.elementAt(i + 2);
            for (int step = 1; step <= 8; ++step)
                points << bezier(current, c1, c2, end, step / 8.0);
            current = end;
            i += 2;
        }
    }
    return points;
}

double press(double x) {
    if (x < 0) return 1;
    if (x < 0.16) return 1 - 0.18 * x / 0.16;
    if (x < 0.32) return 0.82 + 0.26 * (x - 0.16) / 0.16;
    if (x < 0.45) return 1.08 - 0.08 * (x - 0.32) / 0.13;
    return 1;
}

double perimeter(const QList<QPointF>& points) {
    if (points.size() < 2) return 0;
    double length = 0;
    for (qsizetype i = 0; i < points.size(); ++i)
        length += distance(points[i], points[(i + 1) % points.size()]);
    return length;
}

// Needs at least one point. Distances wrap round the loop in both directions: on the square (0,
// 0), (10, 0), (10, 10), (0, 10), d = -5 becomes 35, which leaves 5 on the last side and gives (0,
// 5).
QPointF along(const QList<QPointF>& points, double d) {
    const double total = perimeter(points);
    if (!(total > 0)) return points.first();
    double left = std::fmod(d, total);
    if (left < 0) left += total;
    for (qsizetype i = 0; i < points.size(); ++i) {
        const QPointF& a = points[i];
        const QPointF& b = points[(i + 1) % points.size()];
        const double length = distance(a, b);
        if (length >= left) {
            const double f = length > 0 ? left / length : 0;
            return a + (b - a) * f;
        }
        left -= length;
    }
    // Reached only if rounding leaves a remainder after the last side; the loop ends at its first
    // point anyway.
    return points.first();
}

} // namespace Wisp
