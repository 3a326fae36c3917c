#include "ui/paper/Surface.h"

#include "ui/paper/Paper.h"

#include <QPainter>
#include <QPainterPath>

Surface::Surface(QWidget* parent) : QWidget(parent) {
    // A plain widget ignores presses, so a click on bare paper goes on to what lies behind it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

QList<qreal> Surface::gridLines(qreal length, qreal step) {
    QList<qreal> lines;
    if (step <= 0) return lines;
    for (int i = 1; i * step < length; ++i)
        lines.append(i * step);
    return lines;
}

void Surface::paintRuled(QPainter& painter, const QRectF& area, const Ruling& ruling) {
    painter.save();
    painter.fillRect(area, Paper::sheet);
    QPainterPath grid;
    for (qreal x : gridLines(area.width(), ruling.step)) {
        grid.moveTo(area.left() + x, area.top());
        grid.lineTo(area.left() + x, area.bottom());
    }
    for (qreal y : gridLines(area.height(), ruling.step)) {
        grid.moveTo(area.left(), area.top() + y);
        grid.lineTo(area.right(), area.top() + y);
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Paper::grid, 0.5));
    painter.drawPath(grid);
    painter.setPen(QPen(Paper::withOpacity(Paper::alert, ruling.marginOpacity), ruling.marginWidth));
    painter.drawLine(QPointF(area.left() + ruling.marginX, area.top()),
                     QPointF(area.left() + ruling.marginX, area.bottom()));
    painter.restore();
}

void Surface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintRuled(painter, rect(), page);
}
