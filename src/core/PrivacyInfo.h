// The application that owns the privacy prompts (the Pavix application the companion is nested in, else
// the companion itself) and whether its Info.plist says why it uses the microphone and speech recognition.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

namespace PrivacyInfo {

// The usage-description keys, in the order they are checked and named.
const QStringList& usageKeys();

// The information property list of the owning application of the bundle at `bundlePath`: the innermost
// enclosing "….app/Contents/Info.plist" when the bundle is nested and that file reads, else `own`.
QMap<QString, QString> infoFor(const QString& bundlePath, const QMap<QString, QString>& own);
// The same for the running companion.
QMap<QString, QString> info();

// The usage keys whose value is missing or empty, in order; empty when both are declared.
QStringList missingUsageKeys(const QMap<QString, QString>& info);
QStringList missingUsageKeys();

} // namespace PrivacyInfo
