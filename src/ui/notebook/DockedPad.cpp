/*
 * Draws the docked pad and places the dots in it. The setters store state, and paintEvent paints
 * it from the back forwards: shadow or opaque ground, two under-sheets, ruled sheet, binding
 * strip, badge. Badge and dots form one column centred under the strip, and both take their height
 * from stackTop, so they stay in step. badgeAnimation_ moves badgePresence_ between 0 and 1 to
 * show or hide the badge, while the dots are a child widget that placeDots moves.
 */
#include "ui/notebook/DockedPad.h"

#include "ui/paper/Fonts.h"
#include "ui/paper/Paper.h"
#include "ui/paper/Surface.h"
#include "ui/paper/WorkingDots.h"

#include <QPainter>

namespace {
constexpr qreal corner = 3;
constexpr qreal stripHeight = 11;
constexpr qreal badgeSide = 22;
constexpr qreal dotSize = 4;
constexpr qreal columnSpacing = 8;
constexpr qreal leadingInset = 4;
constexpr Surface::Ruling padRuling{7, 9, 0.55, 0.8};
const QColor bindingColor(58, 74, 63);
constexpr qreal shadowRadius = 3;
// The widget's margins just hold the shadow: for the pad at (4, 2), offset and radius make it span
// 0 to 45.5 across and 0 to 114 down in a 46 × 114 widget. Larger values here need larger margins,
// or the soft edge is cut.
const QPointF shadowOffset(-1, 1);
constexpr int badgeMs = 250;

// The area below the strip, inset on the left only, so its centre lies 2 px right of the pad's:
// for the pad at x 4 to 42 the column runs from 8 to 42 and centres on 25, not 23.
QRectF column(const QRectF& pad) {
    return pad.adjusted(leadingInset, stripHeight, 0, 0);
}

// Centres badge, gap and dots as one block, or the dots alone. In the widget's own pad the column
// is 95 high from y 13: without a badge the top is 13 + (95 - 4) / 2 = 58.5, with one it is 13 +
// (95 - 34) / 2 = 43.5.
qreal stackTop(const QRectF& pad, bool badge) {
    const QRectF area = column(pad);
    const qreal height = badge ? badgeSide + columnSpacing + dotSize : dotSize;
    return area.top() + (area.height() - height) / 2;
}
} // namespace

DockedPad::DockedPad(QWidget* parent)
    : QWidget(parent), dots_(new WorkingDots(false, Paper::faint, dotSize, this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    // Mouse events pass through to the parent, so the tab gets the clicks made on the pad.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(sizeHint());
    badgeAnimation_.setDuration(badgeMs);
    badgeAnimation_.setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(&badgeAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        badgePresence_ = value.toReal();
        update();
    });
    // Once a fade-out has ended at 0 the dots can move to the middle; until then placeDots keeps
    // them below the badge.
    QObject::connect(&badgeAnimation_, &QVariantAnimation::finished, this, [this] { placeDots(); });
    placeDots();
}

QSize DockedPad::sizeHint() const {
    return {padSize.width() + margins.left() + margins.right(),
            padSize.height() + margins.top() + margins.bottom()};
}

QRectF DockedPad::padRect() const {
    return QRectF(QPointF(margins.left(), margins.top()), QSizeF(padSize));
}

void DockedPad::setWorking(bool working) {
    working_ = working;
    dots_->setActive(working);
    dots_->setColor(working ? Paper::accent : Paper::faint);
}

void DockedPad::setUnseen(int unseen) {
    const bool hadBadge = unseen_ >= 1;
    unseen_ = unseen;
    if (unseen_ >= 1) shown_ = unseen_;
    const bool badge = unseen_ >= 1;
    // Only a change between none and some animates; going from 3 to 5 just repaints with the new
    // number.
    if (badge != hadBadge) {
        badgeAnimation_.stop();
        if (isVisible()) {
            // Starting from the present value lets a reversal midway carry on from, say, 0.4
            // instead of jumping to an end.
            badgeAnimation_.setStartValue(badgePresence_);
            badgeAnimation_.setEndValue(badge ? 1.0 : 0.0);
            badgeAnimation_.start();
        } else {
            badgePresence_ = badge ? 1 : 0;
        }
    }
    placeDots();
    update();
}

void DockedPad::setAlert(bool alert) {
    alert_ = alert;
    update();
}

void DockedPad::setShadowed(bool shadowed) {
    if (shadowed_ == shadowed) return;
    shadowed_ = shadowed;
    update();
}

QRegion DockedPad::outline() const {
    const QRectF pad = padRect();
    const QPainterPath sheets =
        shape(pad).united(shape(pad.translated(0.75, 1))).united(shape(pad.translated(1.5, 2)));
    return QRegion(sheets.toFillPolygon().toPolygon(), Qt::WindingFill);
}

QString DockedPad::badgeText(int unseen) {
    return unseen < 1 ? QString() : QString::number(std::min(unseen, 99));
}

QPainterPath DockedPad::shape(const QRectF& r) {
    QPainterPath path;
    path.moveTo(r.right(), r.top());
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left() + corner, r.bottom());
    path.quadTo(r.bottomLeft(), QPointF(r.left(), r.bottom() - corner));
    path.lineTo(r.left(), r.top() + corner);
    path.quadTo(r.topLeft(), QPointF(r.left() + corner, r.top()));
    path.closeSubpath();
    return path;
}

QRectF DockedPad::badgeRect(const QRectF& pad, bool badge) {
    if (!badge) return {};
    const QRectF area = column(pad);
    return {area.center().x() - badgeSide / 2, stackTop(pad, true), badgeSide, badgeSide};
}

QRectF DockedPad::dotsRect(const QRectF& pad, bool badge) {
    const QSizeF row = WorkingDots::rowSize(dotSize);
    const qreal top = stackTop(pad, badge) + (badge ? badgeSide + columnSpacing : 0);
    return {column(pad).center().x() - row.width() / 2, top, row.width(), row.height()};
}

void DockedPad::placeDots() {
    // The dots keep the place of a shown badge while it fades, so they do not jump mid-animation.
    dots_->setGeometry(dotsRect(padRect(), unseen_ >= 1 || badgePresence_ > 0).toAlignedRect());
}

void DockedPad::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF pad = padRect();
    if (shadowed_) {
        paintShadow(painter, pad);
    } else {
        // Pixels a window shape keeps show as painted, alpha ignored: the edges take the lowest sheet's
        // colour instead of black.
        painter.setClipRegion(outline());
        painter.fillRect(rect(), Paper::brightened(Paper::sheet, -0.06));
        painter.setClipping(false);
    }
    painter.fillPath(shape(pad.translated(1.5, 2)), Paper::brightened(Paper::sheet, -0.06));
    painter.fillPath(shape(pad.translated(0.75, 1)), Paper::brightened(Paper::sheet, -0.03));
    painter.save();
    // Clipping keeps the ruling inside the rounded corners; restore drops the clip before the
    // strip and badge are painted.
    painter.setClipPath(shape(pad));
    Surface::paintRuled(painter, pad, padRuling);
    painter.restore();
    paintStrip(painter, pad);
    paintBadge(painter, pad);
}

void DockedPad::paintShadow(QPainter& painter, const QRectF& pad) const {
    QPainterPath body =
        shape(pad).united(shape(pad.translated(0.75, 1))).united(shape(pad.translated(1.5, 2)));
    body.translate(shadowOffset);
    // A soft edge from nested strokes: each reaches a little further out and adds a little darkness,
    // so the shadow fades over its radius.
    painter.save();
    painter.setBrush(Qt::NoBrush);
    constexpr int steps = 6;
    // Widths run from 6 down to 1 px, centred on the edge, so the strokes reach 3 to 0.5 px
    // outwards. A point just outside the edge lies under all six, one 2.8 px out only under the
    // widest.
    for (int i = steps; i >= 1; --i) {
        QPen pen(QColor(0, 0, 0, int(255 * 0.25 / steps * 1.6)), 2 * shadowRadius * i / steps);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        painter.drawPath(body);
    }
    painter.fillPath(body, QColor(0, 0, 0, int(255 * 0.25)));
    painter.restore();
}

void DockedPad::paintStrip(QPainter& painter, const QRectF& pad) const {
    const QRectF strip(pad.topLeft(), QSizeF(pad.width(), stripHeight));
    QPainterPath path;
    path.moveTo(strip.right(), strip.top());
    path.lineTo(strip.bottomRight());
    path.lineTo(strip.bottomLeft());
    path.lineTo(strip.left(), strip.top() + corner);
    path.quadTo(strip.topLeft(), QPointF(strip.left() + corner, strip.top()));
    path.closeSubpath();
    painter.fillPath(path, bindingColor);
    const QSizeF capsule(6, 1.5);
    // Two 6 px capsules with a 12 px gap make 24 px: with the strip's centre at 23 they start at
    // 11 and 29.
    const qreal left = strip.center().x() - (2 * capsule.width() + 12) / 2;
    const qreal top = strip.center().y() - capsule.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, int(255 * 0.45)));
    for (qreal x : {left, left + capsule.width() + 12})
        painter.drawRoundedRect(QRectF(QPointF(x, top), capsule), capsule.height() / 2, capsule.height() / 2);
}

void DockedPad::paintBadge(QPainter& painter, const QRectF& pad) const {
    if (badgePresence_ <= 0) return;
    const QRectF frame = badgeRect(pad, true);
    const QColor color = alert_ ? Paper::alert : Paper::ink;
    // While fading out the count is already 0: the badge leaves with the number it showed.
    const QString text = badgeText(shown_);
    painter.save();
    // With the origin at the badge's centre, scaling makes it grow and shrink in place.
    painter.translate(frame.center());
    painter.scale(badgePresence_, badgePresence_);
    painter.setOpacity(badgePresence_);
    const QRectF local(-frame.width() / 2, -frame.height() / 2, frame.width(), frame.height());
    painter.setFont(Fonts::dinAlternate(12));
    painter.setPen(color);
    painter.drawText(local, Qt::AlignCenter, text);
    // paintStrip leaves a translucent white brush on the painter, which would otherwise fill the
    // circle.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(alert_ ? Paper::alert : Paper::withOpacity(Paper::ink, 0.7), 1.1));
    painter.drawEllipse(local);
    painter.restore();
}
