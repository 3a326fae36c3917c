/*
 * Locates application folders and reads their metadata. The main bundle is worked out on first use
 * from the executable's folder and then cached under a mutex, which the testing setter also takes.
 * Opening a bundle parses its Info.plist into a flat map of strings, so later lookups do not touch
 * the disk. The Workspace functions find installed applications through desktop entries, searching
 * the user's data folder before the system ones.
 */
#include "platform/Bundle.h"

#include "platform/Environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <memory>
#include <mutex>

namespace {

std::mutex mainMutex;
std::unique_ptr<Bundle> mainBundle;

QString bundleFolderOf(const QString& executableDir) {
    // .../NAME.app/Contents/MacOS
    QDir dir(executableDir);
    // A successful cdUp() moves the directory itself, so each name is checked before the next step
    // up: /opt/X.app/Contents/MacOS yields /opt/X.app, while a folder not ending in Contents/MacOS
    // yields an empty string.
    if (dir.dirName() != "MacOS" || !dir.cdUp() || dir.dirName() != "Contents" || !dir.cdUp()) return {};
    return dir.absolutePath();
}

} // namespace

std::optional<Bundle> Bundle::open(const QString& path) {
    const QString plist = path + "/Contents/Info.plist";
    if (!QFileInfo(plist).isFile()) return std::nullopt;
    Bundle bundle;
    bundle.path_ = QDir(path).absolutePath();
    bundle.info_ = readPlist(plist);
    return bundle;
}

const Bundle& Bundle::main() {
    std::lock_guard lock(mainMutex);
    if (!mainBundle) {
        const QString exeDir = QCoreApplication::applicationDirPath();
        const QString folder = bundleFolderOf(exeDir);
        if (auto bundle = folder.isEmpty() ? std::nullopt : open(folder)) {
            mainBundle = std::make_unique<Bundle>(*bundle);
        } else {
            mainBundle = std::make_unique<Bundle>();
            mainBundle->path_ = folder.isEmpty() ? exeDir : folder;
        }
    }
    return *mainBundle;
}

void Bundle::setMainForTesting(const QString& path) {
    std::lock_guard lock(mainMutex);
    auto bundle = open(path);
    // This destroys the object main() returned before, so references obtained earlier must not be
    // used after this call.
    mainBundle = std::make_unique<Bundle>(bundle.value_or(Bundle{}));
    mainBundle->path_ = QDir(path).absolutePath();
}

QString Bundle::resourcesPath() const {
    const QString resources = path_ + "/Contents/Resources";
    return QFileInfo(resources).isDir() ? resources : QString();
}

QMap<QString, QString> Bundle::readPlist(const QString& file) {
    QMap<QString, QString> values;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return values;
    QXmlStreamReader xml(&f);
    int depth = 0;
    QString key;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto name = xml.name();
            if (name == u"dict" || name == u"array") {
                ++depth;
                // Dropping the container's key keeps it from pairing with the next plain value.
                // With A holding an array and B holding "y", only B is stored, since the array's
                // items sit at depth 2.
                key.clear();
            } else if (depth == 1 && name == u"key") {
                key = xml.readElementText();
            } else if (depth == 1 && !key.isEmpty()) {
                // Booleans are empty elements with no text to read, so the element's name becomes
                // the value.
                if (name == u"true" || name == u"false")
                    values.insert(key, name.toString());
                else
                    values.insert(key, xml.readElementText(QXmlStreamReader::SkipChildElements));
                key.clear();
            }
        } else if (xml.isEndElement() && (xml.name() == u"dict" || xml.name() == u"array")) {
            --depth;
        }
    }
    return values;
}

namespace Workspace {

namespace {
QString desktopEntryValue(const QString& file, const QString& key) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    bool inEntry = false;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine(64 * 1024)).trimmed();
        if (line.startsWith('[')) {
            // Other groups in the file may use the same key, so a match counts only until the next
            // group header.
            inEntry = line == "[Desktop Entry]";
        } else if (inEntry && line.startsWith(key + '=')) {
            return line.mid(key.size() + 1).trimmed();
        }
    }
    return {};
}
} // namespace

QString dataHome() {
    const QString value = Environment::value("XDG_DATA_HOME");
    return value.startsWith('/') ? value : Environment::value("HOME", QDir::homePath()) + "/.local/share";
}

std::optional<QString> applicationPath(const QString& bundleID) {
    // The id becomes a file name below, and a slash would let it point outside the applications
    // folder.
    if (bundleID.isEmpty() || bundleID.contains('/')) return std::nullopt;
    QStringList dirs{dataHome()};
    const QString dataDirs = Environment::value("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
    for (const QString& dir : dataDirs.split(':', Qt::SkipEmptyParts))
        dirs << dir;
    for (const QString& dir : dirs) {
        const QString entry = dir + "/applications/" + bundleID + ".desktop";
        if (!QFileInfo(entry).isFile()) continue;
        const QString path = desktopEntryValue(entry, "Path");
        // An entry without a usable Path does not end the search; a later folder may still hold
        // one that has it.
        if (!path.isEmpty() && QFileInfo(path).isDir()) return QDir(path).absolutePath();
    }
    return std::nullopt;
}

} // namespace Workspace
