/*
 * Works out the folders the app lives in: the data root, the wiki folder, and the scripts folder
 * with its link. The rules sit in functions that take their inputs as arguments; home() and the
 * two root() functions feed them from the environment and keep the first result in a static, so
 * later changes to the environment are not seen. The data root depends on the chosen Pavix build,
 * and the wiki default and the link's place depend on the data root.
 */
#include "core/KivHome.h"

#include "core/PavixHost.h"
#include "platform/Bundle.h"
#include "platform/Environment.h"
#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace KivHome {

QString home() {
    static const QString value = QDir::cleanPath(Environment::value("HOME", QDir::homePath()));
    return value;
}

QString resolveRoot(const std::optional<QString>& kivHome, const QString& homeFolder, const QString& build) {
    if (kivHome && kivHome->startsWith('/')) return *kivHome;
    const QString folder = build == "prod" ? QStringLiteral(".pavix") : ".pavix" + build;
    return homeFolder + '/' + folder + "/kiv";
}

QString root() {
    // PavixHost::current() must not call root() while it is choosing a host: this static would be
    // entered again during its own initialisation.
    static const QString value = resolveRoot(Environment::get("KIV_HOME"), home(), PavixHost::current().env);
    return value;
}

QString tildeUnder(const QString& dataRoot, const QString& relative, const QString& homeFolder) {
    const QString path = QDir::cleanPath(relative.isEmpty() ? dataRoot : dataRoot + '/' + relative);
    const QString homePath = QDir::cleanPath(homeFolder);
    // The added slash keeps siblings out: with home /home/ann, /home/ann/x becomes ~/x while
    // /home/anna/x stays whole.
    if (path.startsWith(homePath + '/')) return '~' + path.mid(homePath.size());
    return path;
}

QString tilde(const QString& relative) {
    return tildeUnder(root(), relative, home());
}

} // namespace KivHome

namespace WikiHome {

QString resolve(const std::optional<QString>& kivWiki, const QString& dataRoot) {
    if (kivWiki && !kivWiki->isEmpty()) return QFileInfo(*kivWiki).absoluteFilePath();
    return dataRoot + "/wiki";
}

QString root() {
    static const QString value = resolve(Environment::get("KIV_WIKI"), KivHome::root());
    return value;
}

} // namespace WikiHome

namespace Scripts {

QString resources() {
    const Bundle& bundle = Bundle::main();
    const QString res = bundle.resourcesPath();
    return res.isEmpty() ? bundle.path() : res;
}

QString bin() {
    return resources() + "/bin";
}
QString plugin() {
    return resources() + "/claude-plugin";
}
QString binLink() {
    return KivHome::root() + "/bin";
}

bool placeLink(const QString& link, const QString& target) {
    const QFileInfo current(link);
    // Tested before exists(), which follows links and is false for a dangling one; such a link
    // still has to be removed or symlink() would fail.
    if (current.isSymLink()) {
        if (QDir::cleanPath(current.symLinkTarget()) == QDir::cleanPath(QFileInfo(target).absoluteFilePath()))
            return true;
        QFile::remove(link);
    } else if (current.exists()) {
        Log("scripts").error("%{public}s is not a link; leaving it in place", qPrintable(link));
        return false;
    }
    QDir().mkpath(QFileInfo(link).path());
    // A relative target stored in a link is resolved from the link's own folder, not the working
    // directory, so it is made absolute first.
    const QByteArray from = QFileInfo(target).absoluteFilePath().toUtf8();
    if (symlink(from.constData(), link.toUtf8().constData()) != 0) {
        Log("scripts").error("could not link %{public}s: %{public}s", qPrintable(link), strerror(errno));
        return false;
    }
    return true;
}

void linkBin() {
    if (!QFileInfo::exists(bin())) return;
    QDir().mkpath(KivHome::root());
    placeLink(binLink(), bin());
}

bool exists(const QString& name) {
    const QFileInfo file(bin() + '/' + name);
    return file.isFile() && file.isExecutable();
}

} // namespace Scripts
