#include "ui/notebook/Popover.h"

#include "platform/WindowTraits.h"
#include "ui/paper/Paper.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>

namespace {
constexpr int gap = 3;           // between the button (or the line to keep clear of) and the tip
constexpr qreal arrowHeight = 9; // the arrow stands this far above the body
constexpr qreal arrowHalf = 9;   // half its base
constexpr qreal corner = 6;
constexpr int border = 1;
// Room for the shadow around the body: it falls a little down, so more below than above.
constexpr QMargins shadowRoom{14, 8, 14, 20};
constexpr qreal shadowRadius = 10;
constexpr qreal shadowDrop = 4;

QWindow* anchorWindow(QWidget* anchor) {
    return anchor && anchor->window() ? anchor->window()->windowHandle() : nullptr;
}
} // namespace

Popover::Popover(QWidget* content, QWidget* anchor)
    : Popover(content, anchor, WindowTraits::compositing(anchorWindow(anchor))) {}

Popover::Popover(QWidget* content, QWidget* anchor, bool shadowed)
    : QWidget(anchor ? anchor->window() : nullptr, Qt::Popup | Qt::FramelessWindowHint), content_(content),
      anchor_(anchor), shadowed_(shadowed) {
    // Translucent only where a compositor blends it; without one the window is opaque and shaped.
    setAttribute(Qt::WA_TranslucentBackground, shadowed_);
    content_->setParent(this);
    content_->installEventFilter(this);
    arrowX_ = room().left() + border + content_->width() / 2.0;
    layOut();
}

QMargins Popover::room() const {
    return shadowed_ ? shadowRoom : QMargins();
}

QRect Popover::body() const {
    const QMargins m = room();
    return {m.left(), m.top() + int(arrowHeight), content_->width() + 2 * border,
            content_->height() + 2 * border};
}

QPointF Popover::arrowTip() const {
    return {arrowX_, qreal(room().top())};
}

QPainterPath Popover::outline() const {
    // Half a pixel inside the body's pixels, so a 1 px edge stroked along it covers whole pixels.
    return shape(0.5);
}

QPainterPath Popover::shape(qreal inset) const {
    const QRectF b = QRectF(body()).adjusted(inset, inset, -inset, -inset);
    QPainterPath path;
    path.addRoundedRect(b, corner, corner);
    QPainterPath arrow;
    arrow.moveTo(arrowX_ - arrowHalf, b.top() + 1);
    arrow.lineTo(arrowX_, arrowTip().y() + inset);
    arrow.lineTo(arrowX_ + arrowHalf, b.top() + 1);
    arrow.closeSubpath();
    return path.united(arrow).simplified();
}

void Popover::layOut() {
    const QRect b = body();
    const QMargins m = room();
    setFixedSize(b.right() + 1 + m.right(), b.bottom() + 1 + m.bottom());
    content_->move(b.topLeft() + QPoint(border, border));
    // The content paints its own sheet: its corners are cut to the body's rounded ones.
    QPainterPath corners;
    corners.addRoundedRect(QRectF(QPointF(), QSizeF(content_->size())), corner - border, corner - border);
    content_->setMask(QRegion(corners.toFillPolygon().toPolygon(), Qt::WindingFill));
    if (shadowed_)
        clearMask();
    else
        setMask(QRegion(shape(0).toFillPolygon().toPolygon(), Qt::WindingFill));
    update();
}

void Popover::open(std::optional<int> clearBelow) {
    QPoint at(0, 0);
    if (anchor_) {
        const QPoint below = anchor_->mapToGlobal(QPoint(anchor_->width() / 2, anchor_->height()));
        const int tipY = std::max(below.y(), clearBelow.value_or(below.y())) + gap;
        const QRect b = body();
        int bodyLeft = below.x() - b.width() / 2;
        if (QScreen* screen = anchor_->screen()) {
            const QRect area = screen->availableGeometry();
            bodyLeft = std::clamp(bodyLeft, area.left(), std::max(area.left(), area.right() + 1 - b.width()));
        }
        at = QPoint(bodyLeft - b.left(), tipY - room().top());
        // The arrow points at the button's middle, as near as the body's rounded corners allow.
        arrowX_ = std::clamp(qreal(below.x() - at.x()), b.left() + corner + arrowHalf,
                             b.right() + 1 - corner - arrowHalf);
    }
    layOut();
    move(at);
    show();
}

bool Popover::eventFilter(QObject* watched, QEvent* event) {
    if (watched == content_ && event->type() == QEvent::Resize) layOut();
    return QWidget::eventFilter(watched, event);
}

void Popover::mousePressEvent(QMouseEvent* event) {
    if (!outline().contains(event->position())) {
        // The click that closes the popover would otherwise reach its own button and open it again.
        if (anchor_ && anchor_->rect().contains(anchor_->mapFromGlobal(event->globalPosition().toPoint())))
            setAttribute(Qt::WA_NoMouseReplay);
        close();
        return;
    }
    QWidget::mousePressEvent(event);
}

void Popover::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (onClosed) onClosed();
}

void Popover::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = outline();
    if (shadowed_) {
        // A soft shadow from nested strokes, each reaching a little further and adding a little dark.
        const QPainterPath dropped = path.translated(0, shadowDrop);
        constexpr int steps = 10;
        painter.setBrush(Qt::NoBrush);
        for (int i = steps; i >= 1; --i) {
            QPen pen(QColor(0, 0, 0, 5), 2 * shadowRadius * i / steps);
            pen.setJoinStyle(Qt::RoundJoin);
            painter.setPen(pen);
            painter.drawPath(dropped);
        }
    }
    painter.fillPath(path, Paper::sheet);
    // Under a compositor the shadow marks the edge and a faint line finishes it; without one the
    // line alone must stand out from whatever lies below.
    painter.strokePath(path, QPen(Paper::withOpacity(Paper::ink, shadowed_ ? 0.22 : 0.6), 1));
}
