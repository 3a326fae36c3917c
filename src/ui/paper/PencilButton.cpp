/*
 * Draws a text-only button whose look depends on two flags, used and hovered. Enter, leave and
 * setUsed change a flag and ask for a repaint; paintEvent then works out colour and underline from
 * the flags afresh, so no style is stored.
 */
#include "ui/paper/PencilButton.h"

#include "ui/paper/Fonts.h"
#include "ui/paper/Paper.h"

#include <QFontMetricsF>
#include <QPainter>

PencilButton::PencilButton(const QString& title, bool used, const QColor& color, QWidget* parent)
    : QAbstractButton(parent), used_(used), color_(color) {
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
}

void PencilButton::setUsed(bool used) {
    used_ = used;
    update();
}

QColor PencilButton::textColor(bool used, bool hovering, const QColor& color) {
    // Used is tested first, so hovering never darkens a used button's text.
    if (used) return Paper::withOpacity(Paper::faint, 0.5);
    return hovering ? Paper::ink : color;
}

QFont PencilButton::labelFont() const {
    QFont font = avenirFont(12, QFont::Medium);
    font.setUnderline(underlined(used_, hovering_));
    return font;
}

QSize PencilButton::sizeHint() const {
    // Measured without the underline, so hovering cannot change the size. toSize rounds to the
    // nearest pixel, and the extra pixel of width makes up for a fraction rounded down: 40.4 gives
    // 41.
    return QFontMetricsF(avenirFont(12, QFont::Medium)).size(Qt::TextSingleLine, text()).toSize() +
           QSize(1, 0);
}

void PencilButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(labelFont());
    painter.setPen(textColor(used_, hovering_, color_));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

void PencilButton::enterEvent(QEnterEvent* event) {
    hovering_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void PencilButton::leaveEvent(QEvent* event) {
    hovering_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}
