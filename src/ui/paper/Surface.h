// The ruled paper behind every notebook view: the sheet colour, a faint square grid and the red margin
// rule. Its drawing is shared with the docked tab's smaller pad.
#pragma once

#include <QList>
#include <QWidget>

class QPainter;
class QPixmap;

class Surface : public QWidget {
public:
    struct Ruling {
        qreal step;          // grid spacing; no line at 0
        qreal marginX;       // the margin rule's x
        qreal marginOpacity; // of `Paper.alert`
        qreal marginWidth;
    };
    static constexpr Ruling page{14, 26, 0.5, 1};

    explicit Surface(QWidget* parent = nullptr);

    // The multiples of `step` above 0 and below `length`: where the grid lines go.
    static QList<qreal> gridLines(qreal length, qreal step);
    // Fills `area` with the sheet, the grid and the margin rule: copied from a sheet drawn once per size
    // wherever it lands on whole pixels, drawn directly elsewhere.
    static void paintRuled(QPainter& painter, const QRectF& area, const Ruling& ruling);
    // Fills `area` with the sheet, strokes the grid as one path, then the margin rule.
    static void drawRuled(QPainter& painter, const QRectF& area, const Ruling& ruling);
    // The ruled sheet of that size, drawn at `scale` device pixels a point; kept for the next paint.
    static const QPixmap& ruled(const QSize& size, qreal scale, const Ruling& ruling, bool antialiased);

protected:
    void paintEvent(QPaintEvent* event) override;
};
