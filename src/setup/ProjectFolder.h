// Questions about the agent's project folder that the setup checks ask before they offer to trust it.
#pragma once

#include <QString>

namespace ProjectFolder {

// Whether the folder is the home folder, symbolic links resolved on both sides (a link to the home
// folder is the home folder); paths that do not exist are compared as cleaned absolute paths.
bool isHome(const QString& folder, const QString& home);

} // namespace ProjectFolder
