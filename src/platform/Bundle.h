// Application bundles: a folder NAME.app with Contents/Info.plist, Contents/MacOS, Contents/Resources,
// Contents/SharedSupport and Contents/Helpers; and the lookup of an installed application by bundle id
// through the XDG desktop entry named after it.
#pragma once

#include <QMap>
#include <QString>
#include <optional>

class Bundle {
public:
    // Opens the bundle folder at path; nothing when it has no readable Info.plist.
    static std::optional<Bundle> open(const QString& path);
    // The bundle this program runs from (its executable in Contents/MacOS), or, outside a bundle, the
    // executable's own folder with no Info.plist.
    static const Bundle& main();
    static void setMainForTesting(const QString& path);

    QString path() const { return path_; }
    QString identifier() const { return info("CFBundleIdentifier"); }
    QString info(const QString& key) const { return info_.value(key); }
    // Contents/Resources when it exists, else empty.
    QString resourcesPath() const;

    // Reads the string and boolean keys of an XML property list's top-level dictionary.
    static QMap<QString, QString> readPlist(const QString& file);

private:
    QString path_;
    QMap<QString, QString> info_;
};

namespace Workspace {
// Where applications keep their data: $XDG_DATA_HOME when absolute, else ~/.local/share.
QString dataHome();
// The bundle folder of the installed application with this bundle id: the desktop entry
// "<bundleID>.desktop" in an applications folder whose Path= names an existing folder.
std::optional<QString> applicationPath(const QString& bundleID);
} // namespace Workspace
