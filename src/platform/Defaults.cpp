/*
 * Stores settings as a JSON file that is parsed again on each lookup, with no copy kept in memory.
 * Changes read the whole object, alter one key and write everything back under a single mutex.
 * Window frames are ordinary values under prefixed keys and take the same path.
 */
#include "platform/Defaults.h"

#include "platform/Environment.h"
#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <mutex>

namespace {
// One mutex serves all instances, because two of them may name the same suite and would otherwise
// overwrite each other's change.
std::mutex& writeMutex() {
    static std::mutex mutex;
    return mutex;
}
const QString framePrefix = QStringLiteral("frame.");
} // namespace

QString Defaults::configHome() {
    const QString xdg = Environment::value("XDG_CONFIG_HOME");
    if (xdg.startsWith('/')) return xdg;
    return Environment::value("HOME", QDir::homePath()) + "/.config";
}

Defaults::Defaults(const QString& suite) : path_(configHome() + '/' + suite + ".json") {}

Defaults& Defaults::standard() {
    static Defaults defaults("org.pavix.kiv");
    return defaults;
}

QJsonObject Defaults::read() const {
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) return {};
    // A missing, malformed or non-object file reads as an empty object, so callers see absent keys
    // and not an error.
    const QJsonDocument document = QJsonDocument::fromJson(file.read(4 * 1024 * 1024));
    return document.isObject() ? document.object() : QJsonObject{};
}

void Defaults::write(const QJsonObject& object) const {
    QDir().mkpath(QFileInfo(path_).path());
    // The new content replaces the old file only at commit(), so a failed write leaves the
    // previous settings in place; the failure is logged, not returned.
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(object).toJson()) < 0 || !file.commit())
        Log("defaults").error("could not write %{public}s", qPrintable(path_));
}

QJsonValue Defaults::value(const QString& key) const {
    return read().value(key);
}

bool Defaults::boolValue(const QString& key, bool fallback) const {
    const QJsonValue v = value(key);
    // No conversion takes place: a stored 1 or "true" gives the fallback.
    return v.isBool() ? v.toBool() : fallback;
}

void Defaults::set(const QString& key, const QJsonValue& value) {
    std::lock_guard lock(writeMutex());
    QJsonObject object = read();
    if (object.value(key) == value && object.contains(key)) return;
    object.insert(key, value);
    write(object);
}

void Defaults::remove(const QString& key) {
    std::lock_guard lock(writeMutex());
    QJsonObject object = read();
    if (!object.contains(key)) return;
    object.remove(key);
    write(object);
}

std::optional<QRect> Defaults::frame(const QString& name) const {
    const QJsonObject f = value(framePrefix + name).toObject();
    if (!f.contains("w") || !f.contains("h")) return std::nullopt;
    // toInt() gives 0 for anything but a whole number, so a width of 800.5 becomes 0 and the frame
    // is rejected below, while a missing x or y just means 0.
    const QRect rect(f.value("x").toInt(), f.value("y").toInt(), f.value("w").toInt(), f.value("h").toInt());
    if (rect.width() <= 0 || rect.height() <= 0) return std::nullopt;
    return rect;
}

void Defaults::setFrame(const QString& name, const QRect& frame) {
    set(framePrefix + name,
        QJsonObject{{"x", frame.x()}, {"y", frame.y()}, {"w", frame.width()}, {"h", frame.height()}});
}
