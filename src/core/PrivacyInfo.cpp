/*
 * Cuts a bundle path at its innermost enclosing application, reads that application's property
 * list in place of the bundle's own, and lists the usage keys left without text. The overloads
 * without arguments feed the running bundle into the ones that take their input.
 */
#include "core/PrivacyInfo.h"

#include "platform/Bundle.h"

#include <QFileInfo>

namespace PrivacyInfo {

namespace {
const QString nestedMarker = QStringLiteral(".app/Contents/");
} // namespace

const QStringList& usageKeys() {
    static const QStringList keys{QStringLiteral("NSMicrophoneUsageDescription"),
                                  QStringLiteral("NSSpeechRecognitionUsageDescription")};
    return keys;
}

QMap<QString, QString> infoFor(const QString& bundlePath, const QMap<QString, QString>& own) {
    // The last five characters are left out of the search so the companion's own "X.app/" never counts
    // as an enclosing application.
    const qsizetype from = bundlePath.size() - 5 - nestedMarker.size();
    // "/A/P.app/Contents/H/C.app" has 25 characters, so the search starts at 6 and finds the
    // marker at 4, giving "/A/P". lastIndexOf would count a negative start from the end, hence the
    // guard for short paths.
    const qsizetype at = from < 0 ? -1 : bundlePath.lastIndexOf(nestedMarker, from);
    if (at < 0) return own;
    const QString plist = bundlePath.left(at) + QStringLiteral(".app/Contents/Info.plist");
    if (!QFileInfo(plist).isFile()) return own;
    QMap<QString, QString> enclosing = Bundle::readPlist(plist);
    return enclosing.isEmpty() ? own : enclosing;
}

QMap<QString, QString> info() {
    const Bundle& bundle = Bundle::main();
    return infoFor(bundle.path(), Bundle::readPlist(bundle.path() + QStringLiteral("/Contents/Info.plist")));
}

QStringList missingUsageKeys(const QMap<QString, QString>& info) {
    QStringList missing;
    for (const QString& key : usageKeys())
        if (info.value(key).isEmpty()) missing << key;
    return missing;
}

QStringList missingUsageKeys() {
    return missingUsageKeys(info());
}

} // namespace PrivacyInfo
