// Opens Pavix deep links from setup: a link under "pavix://preferences" first makes room beside the
// visible setup window for Pavix's settings panel and carries where that panel's corner belongs; every
// "pavix://" link is addressed to the URL scheme of the Pavix build the companion serves.
#pragma once

#include <QString>

namespace PavixApp {
// The setup window's title, by which the window is found.
inline constexpr char setupTitle[] = "Bring your agent into Pavix";
// Moves the setup window when needed and opens the link with the desktop; a link that does not parse
// is dropped.
void open(const QString& link);
// The link as it would be opened, the window moved as `open` moves it.
QString prepare(const QString& link);
} // namespace PavixApp
