// Pavix deep links from setup: where the setup window goes so that a Pavix settings panel of 720 fits
// to its right with 12 of margin, the position the panel's top-left corner is given in the link, and
// the rewrite of "pavix://" to the URL scheme of the Pavix build the companion serves.
#pragma once

#include <QRect>
#include <QString>

namespace PavixLink {

inline constexpr int panelWidth = 720;
inline constexpr int margin = 12;

// A link under "pavix://preferences": the setup window makes room for the panel before it opens.
bool opensPanel(const QString& link);
// The setup window's left edge once the panel fits to its right within `visible` (the screen's
// available area): unchanged when it fits, else as far left as needed but never closer than the
// margin to the area's left edge.
int placedLeft(const QRect& window, const QRect& visible);
// The link with "left" and "top" appended after "?" (or "&" when it already has a query).
QString withPosition(const QString& link, int left, int top);
// The link addressed to the build's scheme when it starts with "pavix://"; other links unchanged.
QString forScheme(const QString& link, const QString& scheme);

} // namespace PavixLink
