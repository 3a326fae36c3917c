// Where things live: the data root shared with the agent side, the user's wiki folder, and the
// application's own scripts folder with its link under the data root.
#pragma once

#include <QString>
#include <optional>

namespace KivHome {
// The current user's home folder.
QString home();
// The data root: KIV_HOME when absolute, else ~/.pavix/kiv (production) or ~/.pavix<build>/kiv.
QString root();
// A path relative to the data root (the root itself when empty), with the home folder written "~".
QString tilde(const QString& relative);

// The rules behind root() and tilde(), for any inputs.
QString resolveRoot(const std::optional<QString>& kivHome, const QString& home, const QString& build);
QString tildeUnder(const QString& root, const QString& relative, const QString& home);
} // namespace KivHome

namespace WikiHome {
// KIV_WIKI when set and non-empty (used unchanged), else "wiki" under the data root.
QString root();
QString resolve(const std::optional<QString>& kivWiki, const QString& dataRoot);
} // namespace WikiHome

namespace Scripts {
// The bundle's resources folder, else the bundle's own folder.
QString resources();
QString bin();
QString plugin();
QString binLink();
// Makes binLink a symbolic link to bin. Only a link (or nothing) is ever replaced there: a real file or
// folder in the way is left alone and logged.
void linkBin();
bool exists(const QString& name);

// Makes `link` a symbolic link to `target` under the same rule; true when the link is right afterwards.
bool placeLink(const QString& link, const QString& target);
} // namespace Scripts
