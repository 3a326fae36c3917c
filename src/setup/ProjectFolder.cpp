/*
 * Compares two folders by the text of their resolved paths.
 */
#include "setup/ProjectFolder.h"

#include <QDir>
#include <QFileInfo>

namespace ProjectFolder {

namespace {
QString resolved(const QString& path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist, hence the fallback.
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}
} // namespace

bool isHome(const QString& folder, const QString& home) {
    return resolved(folder) == resolved(home);
}

} // namespace ProjectFolder
