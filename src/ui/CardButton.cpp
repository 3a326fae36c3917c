/*
 * Paints a button by hand as a rounded, bordered box with its title centred on one line.
 * sizeHint() and paintEvent() share labelFont() and the insets, so measuring and drawing must
 * change together. The fixed size policy holds layouts to the hint.
 */
#include "ui/CardButton.h"

#include "ui/Theme.h"
#include "ui/paper/Fonts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr qreal insetX = 9;
constexpr qreal insetY = 4;
constexpr qreal radius = 6;

QFont labelFont() {
    return Fonts::system(11, QFont::DemiBold);
}
} // namespace

CardButton::CardButton(const QString& title, QWidget* parent) : QAbstractButton(parent) {
    setText(title);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

QSize CardButton::sizeHint() const {
    const QSizeF text = QFontMetricsF(labelFont()).size(Qt::TextSingleLine, this->text());
    // Rounding up first keeps toSize() from rounding a fraction away: a text 40.2 wide gives 41 +
    // 18 = 59, not 58.
    return QSizeF(std::ceil(text.width()) + 2 * insetX, std::ceil(text.height()) + 2 * insetY).toSize();
}

void CardButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The border lies inside the edge: the stroke's centre line is half its width in.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(frame, radius, radius);
    // Filled before the stroke, so the border lies on top of the fill's edge.
    painter.fillPath(shape, Theme::bg2);
    painter.setPen(QPen(Theme::border, 1));
    painter.drawPath(shape);
    painter.setFont(labelFont());
    painter.setPen(Theme::text);
    painter.drawText(QRectF(rect()).adjusted(insetX, insetY, -insetX, -insetY),
                     Qt::AlignCenter | Qt::TextSingleLine, text());
}
