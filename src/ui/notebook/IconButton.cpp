/*
 * Paints a button as either a symbol or a text label and reports a fixed size. An empty symbol_ is
 * what selects the label, both in paintEvent and in baseline, so setLabel clears it, and a later
 * setSymbol with a non-empty name returns to the symbol.
 */
#include "ui/notebook/IconButton.h"

#include "ui/paper/Symbols.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {
// The symbol's height: the system font at 12 px.
constexpr qreal symbolSize = 12;
} // namespace

IconButton::IconButton(const QString& symbol, const QString& help, const QColor& color, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol), color_(color) {
    setHelp(help);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void IconButton::setSymbol(const QString& symbol) {
    if (symbol == symbol_) return;
    symbol_ = symbol;
    update();
}

void IconButton::setColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    update();
}

void IconButton::setHelp(const QString& help) {
    // Told again every second by the header: an unchanged text would still tell assistive technology.
    if (help == toolTip() && help == accessibleName()) return;
    setToolTip(help);
    setAccessibleName(help);
}

void IconButton::setLabel(const QString& label, const QFont& font, const QSize& frame) {
    symbol_.clear();
    setText(label);
    font_ = font;
    frame_ = frame;
    // sizeHint returns frame_, so layouts must be told that it changed.
    updateGeometry();
    update();
}

// Both cases centre the content vertically: a 12 px symbol in the 24 px frame gives 12 + 6 = 18, a
// label the top of its centred line plus the ascent.
qreal IconButton::baseline() const {
    const qreal middle = frame_.height() / 2.0;
    if (!symbol_.isEmpty()) return middle + symbolSize / 2;
    const QFontMetricsF metrics(font_);
    return middle - metrics.height() / 2 + metrics.ascent();
}

void IconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!symbol_.isEmpty()) {
        const QRectF area(QPointF(0, 0), QSizeF(symbolSize + 2, symbolSize));
        // Shifts the 14 × 12 area so that its centre falls on rect().center().
        Symbols::paint(painter, area.translated(rect().center() - area.center()), symbol_, color_);
        return;
    }
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font_);
    painter.setPen(color_);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}
