// The setup orb: two overlapping glass panes with a soft violet glow over a blurred shadow, floating
// gently up and down. `WispLook` says which look to draw; the setup window's wisp draws the listening
// look with fixed values every frame. `Wisp` holds the small geometry helpers of the orb's effects.
#pragma once

#include "core/AgentRecords.h"
#include "voice/PrivateAsk.h"

#include <QDateTime>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QSizeF>
#include <QTransform>
#include <optional>

class QPainter;

enum class OrbMode { Idle, Loading, Listening, Captured, Error };

struct WispLook {
    OrbMode mode = OrbMode::Listening;
    std::optional<BootState> boot;
    bool attention = false;
    double scale = 1;
    bool hushed = false;
    bool debugMode = false;
    PrivateAsk::Phase askPhase = PrivateAsk::Phase::idle();
    double askVoice = 0;
    QList<AskInFlight> asks;

    // The look the setup window draws: listening, at 0.9.
    static WispLook setup();

    // Draws one frame into a canvas of `size` at the time `now`; the painter's state is kept. Every
    // value the setup window passes gives the listening look.
    void draw(QPainter& painter, const QSizeF& size, const QDateTime& now) const;

    // The mark's centre at t seconds after 1 January 2001 UTC: the canvas centre, floated 4·scale
    // up and down (y grows downward) with a period of π seconds.
    static QPointF centre(const QSizeF& size, double t, double scale);
    // Where artwork coordinates go for a pane drawn with offset `u` along both axes: the design box's
    // 533 units become 42·scale, and (511.5, 502.5) lands on the centre less the offset.
    static QTransform placement(const QPointF& centre, double scale, double u);
    // Seconds after 1 January 2001 UTC.
    static double referenceSeconds(const QDateTime& when);
};

namespace Wisp {
// The path's points: ends of moves and lines, 6 points of each quadratic and 8 of each cubic curve.
QList<QPointF> flatten(const QPainterPath& path);
// The squash of a press over time: 1, down to 0.82 at 0.16 s, up to 1.08 at 0.32 s, 1 from 0.45 s.
double press(double seconds);
// The length of the closed polygon through the points.
double perimeter(const QList<QPointF>& points);
// The point `distance` along that closed polygon (wrapped into its perimeter); the list is not empty.
QPointF along(const QList<QPointF>& points, double distance);
} // namespace Wisp
