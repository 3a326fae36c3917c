#include "ui/paper/Surface.h"

#include "ui/paper/Paper.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <array>
#include <cmath>
#include <optional>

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

namespace {

// Where the painter puts `area` on its device: whole pixels only, or nothing.
std::optional<QPoint> wholePixels(const QPainter& painter, const QRectF& area) {
    const QTransform& transform = painter.deviceTransform();
    if (transform.type() > QTransform::TxTranslate) return std::nullopt;
    const QPointF at = transform.map(area.topLeft());
    const auto whole = [](qreal value) { return value == std::round(value); };
    if (!whole(at.x()) || !whole(at.y()) || !whole(area.width()) || !whole(area.height()))
        return std::nullopt;
    return area.topLeft().toPoint();
}

struct Sheet {
    QSize size;
    qreal scale;
    Surface::Ruling ruling;
    bool antialiased;
    QPixmap pixmap;
    bool fits(const QSize& s, qreal dpr, const Surface::Ruling& r, bool aa) const {
        return size == s && scale == dpr && antialiased == aa && ruling.step == r.step &&
               ruling.marginX == r.marginX && ruling.marginOpacity == r.marginOpacity &&
               ruling.marginWidth == r.marginWidth;
    }
};

} // namespace

void Surface::drawRuled(QPainter& painter, const QRectF& area, const Ruling& ruling) {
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

const QPixmap& Surface::ruled(const QSize& size, qreal scale, const Ruling& ruling, bool antialiased) {
    // A few sheets: the page's (which its pinned headings share), the docked tab's, and one for a resize.
    static std::array<Sheet, 4> sheets;
    static size_t next = 0;
    for (const Sheet& sheet : sheets)
        if (!sheet.pixmap.isNull() && sheet.fits(size, scale, ruling, antialiased)) return sheet.pixmap;
    Sheet& sheet = sheets[next];
    next = (next + 1) % sheets.size();
    sheet = Sheet{size, scale, ruling, antialiased, QPixmap(size * scale)};
    sheet.pixmap.setDevicePixelRatio(scale);
    QPainter painter(&sheet.pixmap);
    painter.setRenderHint(QPainter::Antialiasing, antialiased);
    drawRuled(painter, QRectF(QPointF(0, 0), QSizeF(size)), ruling);
    return sheet.pixmap;
}

void Surface::paintRuled(QPainter& painter, const QRectF& area, const Ruling& ruling) {
    // Stroking the grid of a whole page is the costly part of every repaint of the notebook, however small
    // the part repainted: the sheet is drawn once per size and then copied, whole pixels to whole pixels.
    const std::optional<QPoint> at = wholePixels(painter, area);
    const qreal scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    if (!at || area.isEmpty()) {
        drawRuled(painter, area, ruling);
        return;
    }
    const QSize size = area.size().toSize();
    painter.drawPixmap(*at, ruled(size, scale, ruling, painter.testRenderHint(QPainter::Antialiasing)));
}

void Surface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintRuled(painter, rect(), page);
}
