// Fixed colours outside the notebook's paper look: Pavix's brand colours and the companion's
// dark-surface, setup-orb and accent colours.
#pragma once

#include <QColor>

namespace Pavix {
inline const QColor orange{231, 159, 91};
inline const QColor green{115, 188, 119};
inline const QColor blue{81, 147, 222};
inline const QColor red{215, 101, 97};
inline const QColor purpleLight{165, 143, 191};
} // namespace Pavix

namespace Theme {
inline const QColor bg1{60, 55, 71};
inline const QColor bg2{67, 57, 78};
inline const QColor border{86, 74, 98};
inline const QColor text{244, 241, 247};
inline const QColor muted{163, 152, 175};
inline const QColor fixGreen = Pavix::green;
inline const QColor escalationRed = Pavix::red;
inline const QColor orbGlow{109, 91, 232};
inline const QColor orbCore{241, 239, 255};
inline const QColor orbBack{185, 177, 247};
inline const QColor orbRim{34, 28, 92};
inline const QColor hushGlow{78, 76, 102};
inline const QColor hushCore{211, 209, 227};
inline const QColor hushBack{143, 140, 170};
inline const QColor privateAmber = Pavix::orange;
inline const QColor privateAmberLight{247, 211, 174};
inline const QColor glassEdge{255, 255, 255, int(0.1 * 255 + 0.5)};
} // namespace Theme
