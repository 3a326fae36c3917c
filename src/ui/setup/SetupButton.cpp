/*
 * Measures and paints the setup button and keeps its glow in step with its state. lit() depends on
 * both the kind and the window's activity, so a change of either has to run updateGlow() and
 * schedule a repaint. sizeHint() and paintEvent() share labelSize() and insets(), so the space
 * reserved matches what is drawn.
 */
#include "ui/setup/SetupButton.h"

#include "ui/paper/Fonts.h"
#include "ui/paper/Symbols.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

const QColor SetupButton::accent = QColor::fromRgbF(118 / 255.0, 105 / 255.0, 242 / 255.0);

namespace {

constexpr qreal arrowSize = 10;
constexpr qreal arrowGap = 5;
constexpr qreal glowRadius = 10;

QColor white(qreal opacity) {
    return QColor::fromRgbF(1, 1, 1, opacity);
}

QColor faded(QColor color, qreal opacity) {
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

// Half the shorter side as radius makes the ends full half circles.
QPainterPath capsule(const QRectF& box) {
    QPainterPath path;
    const qreal radius = std::min(box.width(), box.height()) / 2;
    path.addRoundedRect(box, radius, radius);
    return path;
}

QLinearGradient vertical(const QRectF& box, const QList<QColor>& colors) {
    QLinearGradient gradient(box.topLeft(), box.bottomLeft());
    for (int i = 0; i < colors.size(); ++i)
        gradient.setColorAt(colors.size() == 1 ? 0 : qreal(i) / (colors.size() - 1), colors[i]);
    return gradient;
}

// The pen is centred on the box's edge, so half of its width falls on each side. The half-pixel
// shifts in paintEvent() place the lines on whole pixel rows.
void strokeOutline(QPainter& painter, const QRectF& box, const QBrush& brush) {
    QPen pen(brush, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.strokePath(capsule(box), pen);
}

} // namespace

SetupButton::SetupButton(const QString& title, Kind kind, bool small, QWidget* parent)
    : QAbstractButton(parent), kind_(kind), small_(small), glow_(new QGraphicsDropShadowEffect(this)) {
    setText(title);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    glow_->setOffset(0, 0);
    glow_->setBlurRadius(2 * glowRadius);
    glow_->setColor(faded(accent, 0.6));
    // The widget takes ownership of the effect; glow_ is kept only to switch it on and off.
    setGraphicsEffect(glow_);
    updateGlow();
}

QFont SetupButton::font(bool small) {
    return Fonts::system(small ? 12 : 13, QFont::Medium);
}

void SetupButton::setKind(Kind kind) {
    if (kind == kind_) return;
    kind_ = kind;
    updateGlow();
    update();
}

void SetupButton::setExternal(bool external) {
    if (external == external_) return;
    external_ = external;
    // The arrow adds 5 + 10 = 15 to the label's width, so the layout must ask for the size again.
    updateGeometry();
    update();
}

bool SetupButton::lit() const {
    // Enabled state plays no part: a disabled primary button in the active window stays lit and is
    // only painted at half opacity.
    return kind_ == Kind::Primary && isActiveWindow();
}

void SetupButton::updateGlow() {
    glow_->setEnabled(lit());
}

QSizeF SetupButton::labelSize() const {
    const QSizeF textSize = QFontMetricsF(font(small_)).size(Qt::TextSingleLine, text());
    const qreal width = textSize.width() + (external_ ? arrowGap + arrowSize : 0);
    return {width, textSize.height()};
}

QSize SetupButton::sizeHint() const {
    const QSizeF label = labelSize();
    const QSize inset = insets(small_);
    // The label sits 1 higher: its frame loses 1 at the top.
    const qreal width = std::max<qreal>(label.width(), minimumWidth(small_)) + 2 * inset.width();
    const qreal height = label.height() + 2 * inset.height() - 1;
    return QSizeF(std::ceil(width), std::ceil(height)).toSize();
}

bool SetupButton::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate) {
        updateGlow();
        update();
    }
    return QAbstractButton::event(event);
}

void SetupButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::ActivationChange) {
        updateGlow();
        update();
    }
    QAbstractButton::changeEvent(event);
}

void SetupButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) painter.setOpacity(0.5);
    const QRectF frame = rect();
    const bool on = lit();
    painter.save();
    // The strokes below partly leave the capsule, and this clip cuts them off at its edge.
    painter.setClipPath(capsule(frame));
    // The fill, its bottom 1 above the frame's.
    const QRectF fill = frame.adjusted(0, 0, 0, -1);
    painter.fillPath(capsule(fill),
                     on ? vertical(fill, {faded(accent, 0.7), faded(accent, 0.4), faded(accent, 0.6)})
                        : vertical(fill, {white(0.2), white(0.1), white(0.2)}));
    // A highlight along the top, one along the bottom, then the dark rim.
    const QRectF top = frame.adjusted(0, 0.5, 1, 0.5);
    strokeOutline(painter, top, vertical(top, {white(0.2), white(0)}));
    const QRectF bottom = frame.adjusted(-1, -0.5, 0, -1.5);
    strokeOutline(painter, bottom, vertical(bottom, {white(0), white(0.1)}));
    // At the top and the straight sides this box lies outside the clip, so the rim shows mainly
    // along the bottom, in the row the fill leaves free.
    strokeOutline(painter, frame.adjusted(-0.5, -1.5, 0.5, -0.5), QColor::fromRgbF(0, 0, 0, 0.2));
    if (isDown()) painter.fillPath(capsule(frame), white(0.1));
    painter.restore();

    const QSize inset = insets(small_);
    // Matches sizeHint(): a small button with a label 15 high is 26 high, and this area runs from
    // 5 to 20, exactly 15.
    const QRectF labelArea =
        frame.adjusted(inset.width(), inset.height() - 1, -inset.width(), -inset.height());
    const QSizeF label = labelSize();
    const QRectF content(labelArea.center() - QPointF(label.width() / 2, label.height() / 2), label);
    painter.setFont(font(small_));
    painter.setPen(Qt::white);
    painter.drawText(content, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    if (external_) {
        // Fills the end of the width labelSize() reserved, so the title to its left is not
        // covered.
        const QRectF arrow(content.right() - arrowSize, content.center().y() - arrowSize / 2, arrowSize,
                           arrowSize);
        Symbols::paint(painter, arrow, QStringLiteral("arrow.up.right"), Qt::white);
    }
}
