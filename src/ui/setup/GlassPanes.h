// The glass panes the setup orb is built from: the artwork of one pane (its face and the crescent of
// its thickness, two closed outlines in artwork coordinates), the small path-text parser they are read
// with, and the painting of a pane under a transform with a strength, an optional rim and a shadow.
#pragma once

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <optional>

class QPainter;

namespace GlassPanes {

// One element of parsed path text. QPainterPath folds a move that follows a move into one, so the
// parser's own list keeps what the text said.
struct Element {
    enum class Kind { Move, Line, Curve, Close };
    Kind kind;
    QList<QPointF> points; // one for Move and Line, three (two controls, the end) for Curve
    bool operator==(const Element&) const = default;
};

// Path text with absolute M, L, C and Z commands; space, comma and line feed separate tokens. Other
// letters are commands without meaning whose numbers are skipped; an incomplete group adds nothing.
QList<Element> svgElements(const QString& text);
QPainterPath svgPath(const QString& text);

// The pane's face and the crescent along its right edge, parsed once.
const QPainterPath& body();
const QPainterPath& edge();
// The rectangle every line width and shadow of a pane is measured against (its width, 335).
inline constexpr QRectF designBox{239, 152, 335, 533};

// How much larger than the design a pane drawn under `transform` is: the larger of 1 and the width of
// the transformed face's bounds, divided by the design box's width.
qreal unit(const QTransform& transform);

// Paints one pane: its shadow (when `shadow` > 0), the pale lilac glass at `weight` (or glass of
// `tint`), a rim in `rim` when given, and the white outline at `weight`. The painter's state is kept.
void pane(QPainter& painter, const QTransform& transform, const std::optional<QColor>& tint, qreal weight,
          const std::optional<QColor>& rim, qreal shadow);

} // namespace GlassPanes
