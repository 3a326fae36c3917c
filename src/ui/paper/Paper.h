// The notebook's paper look: a pale green-grey sheet with a faint grid and a red margin rule, dark ink,
// a faint grey for secondary text, a red for alerts and a blue for links and confirmations.
#pragma once

#include <QColor>

namespace Paper {
inline const QColor sheet{237, 240, 228};
// The window background; the same colour as `sheet`.
inline const QColor nsSheet = sheet;
inline const QColor grid{183, 198, 174, 128};
inline const QColor ink{43, 48, 50};
inline const QColor faint{111, 119, 110};
inline const QColor alert{191, 70, 59};
inline const QColor accent{46, 100, 160};
// Confirmations (a lit thumbs up, a posted share, a done action, a chosen option).
inline const QColor tick = accent;

// The colour at a fraction of its opacity.
inline QColor withOpacity(QColor color, qreal opacity) {
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

// Every channel moved by `amount` (−1 … 1), as a brightness adjustment does.
inline QColor brightened(const QColor& color, qreal amount) {
    auto shift = [amount](float channel) { return qBound(0.0, channel + amount, 1.0); };
    return QColor::fromRgbF(shift(color.redF()), shift(color.greenF()), shift(color.blueF()), color.alphaF());
}
} // namespace Paper
