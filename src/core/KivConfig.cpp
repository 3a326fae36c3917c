#include "core/KivConfig.h"

#include "core/ClaudeTrust.h"
#include "core/KivHome.h"
#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <mutex>

namespace KivConfig {

namespace {

std::mutex& changeMutex() {
    static std::mutex mutex;
    return mutex;
}

struct Contents {
    QJsonObject object;
    bool unparsable = false; // bytes were there but did not hold an object
    bool unreadable = false; // something is there that cannot be read: its keys are unknown
};

Contents load() {
    const QFileInfo info(url());
    if (!info.exists()) return {};
    // Only a regular file is read: a folder or a pipe in its place is nothing to parse (and a pipe
    // would block).
    if (!info.isFile()) return {{}, false, true};
    QFile file(url());
    if (!file.open(QIODevice::ReadOnly)) return {{}, false, true};
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return {{}, false, true};
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (document.isObject()) return {document.object(), false, false};
    return {{}, !bytes.isEmpty(), false};
}

} // namespace

QString url() {
    return KivHome::root() + "/config.json";
}
QString workspace() {
    return KivHome::root() + "/workspace";
}
QString home() {
    return KivHome::home();
}

QJsonObject read() {
    return load().object;
}

std::optional<QString> string(const QString& key) {
    const QJsonValue v = read().value(key);
    return v.isString() ? std::optional(v.toString()) : std::nullopt;
}

std::optional<bool> boolean(const QString& key) {
    const QJsonValue v = read().value(key);
    return v.isBool() ? std::optional(v.toBool()) : std::nullopt;
}

void set(const QString& key, const std::optional<QJsonValue>& value) {
    std::lock_guard lock(changeMutex());
    Contents contents = load();
    // Rewriting a file that could not be read would lose every key in it.
    if (contents.unreadable) {
        Log("config").error("config.json cannot be read; %{public}s was not changed", qPrintable(key));
        return;
    }
    if (value)
        contents.object.insert(key, *value);
    else
        contents.object.remove(key);
    QDir().mkpath(KivHome::root());
    if (contents.unparsable) {
        const QString kept = url() + ".corrupt";
        QFile::remove(kept);
        if (QFile::copy(url(), kept))
            Log("config").error("config.json did not parse; kept it as %{public}s", qPrintable(kept));
        else
            Log("config").error("config.json did not parse and could not be kept aside");
    }
    QSaveFile file(url());
    // QJsonObject iterates in sorted key order, so the indented form has its keys sorted.
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(contents.object).toJson(QJsonDocument::Indented)) < 0 || !file.commit())
        Log("config").error("could not write config.json");
}

QString project() {
    if (auto chosen = string("project")) {
        if (QFileInfo(*chosen).isDir()) return *chosen;
    }
    const QString folder = workspace();
    QDir().mkpath(folder);
    if (ClaudeTrust::trusted(folder) == std::optional(false)) ClaudeTrust::trust(folder);
    return folder;
}

bool projectIsChosen() {
    return string("project").has_value();
}

QString tildeFor(const QString& path, const QString& homePath) {
    if (path == homePath) return "~";
    if (path.startsWith(homePath + '/')) return '~' + path.mid(homePath.size());
    return path;
}

QString tilde(const QString& path) {
    return tildeFor(path, home());
}

} // namespace KivConfig
