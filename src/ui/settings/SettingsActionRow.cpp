/*
 * Paints a full-width button by hand on top of QAbstractButton, which supplies the pressing,
 * keyboard handling and clicked signal. The title is kept as the button's text, and both the size
 * hint and the painting read it from there.
 */
#include "ui/settings/SettingsActionRow.h"

#include "ui/paper/Fonts.h"
#include "ui/paper/Symbols.h"
#include "ui/settings/SettingsForm.h"

#include <QFontMetrics>
#include <QPainter>

namespace {
constexpr int rowHeight = 36;
constexpr int inset = 12;
constexpr int symbolSide = 16;
constexpr int chevronSide = 10;
} // namespace

SettingsActionRow::SettingsActionRow(const QString& title, const QString& systemImage,
                                     std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), symbol_(systemImage) {
    setText(title);
    setFont(Fonts::system(13));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(title);
    // The action is moved into the connection, which owns it from then on. An empty action is
    // allowed, and a click then does nothing.
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action) action();
    });
}

QSize SettingsActionRow::sizeHint() const {
    // The fixed parts add up to 80: two insets of 12, the symbol's 16, a gap of 10, at least 20
    // before the chevron, and its 10.
    return {inset * 2 + symbolSide + 10 + QFontMetrics(font()).horizontalAdvance(text()) + 20 + chevronSide,
            rowHeight};
}

void SettingsActionRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown()) painter.fillRect(rect(), SettingsLook::selection);
    // Both symbols are centred on this line: with a middle of 18, the 16-high symbol starts at 10
    // and the 10-high chevron at 13.
    const int middle = rowHeight / 2;
    Symbols::paint(painter, QRectF(inset, middle - symbolSide / 2.0, symbolSide, symbolSide), symbol_,
                   SettingsLook::text);
    painter.setPen(SettingsLook::text);
    painter.setFont(font());
    painter.drawText(QRect(inset + symbolSide + 10, 0, width(), rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     text());
    Symbols::paint(
        painter, QRectF(width() - inset - chevronSide, middle - chevronSide / 2.0, chevronSide, chevronSide),
        QStringLiteral("chevron.right"), SettingsLook::tertiary);
}
