#include "core/ClaudeTrust.h"

#include "core/KivHome.h"
#include "platform/Log.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <mutex>
#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

namespace ClaudeTrust {

namespace {

QStringList keysFor(const QString& folder) {
    QStringList keys{folder};
    const QString resolved = QFileInfo(folder).canonicalFilePath();
    if (!resolved.isEmpty() && resolved != folder) keys << resolved;
    return keys;
}

// The deepest nesting of arrays and objects, brackets inside strings not counted; it stops counting once
// past `limit`. On text that is not JSON it may count too deep, never too shallow.
int nesting(const QByteArray& bytes, int limit) {
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : bytes) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            if (deepest > limit) break;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

// Nothing when unreadable; a discarded value when it does not parse or is nested too deep.
std::optional<Json> load(bool* readable) {
    QFile file(configPath());
    *readable = file.open(QIODevice::ReadOnly);
    if (!*readable) return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (nesting(bytes, maxDepth) > maxDepth) {
        Log("claude-trust")
            .error("~/.claude.json is nested deeper than %{public}d levels; not read, left as it is",
                   maxDepth);
        return std::nullopt;
    }
    Json json = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    return json;
}

} // namespace

QString configPath() {
    return KivHome::home() + "/.claude.json";
}

std::optional<bool> trusted(const QString& folder) {
    bool readable = false;
    const auto json = load(&readable);
    if (!json) return std::nullopt;
    const auto projects = json->find("projects");
    if (projects == json->end() || !projects->is_object()) return false;
    for (const QString& key : keysFor(folder)) {
        const auto entry = projects->find(key.toStdString());
        if (entry == projects->end() || !entry->is_object()) continue;
        const auto flag = entry->find("hasTrustDialogAccepted");
        if (flag != entry->end() && flag->is_boolean() && flag->get<bool>()) return true;
    }
    return false;
}

void trust(const QString& folder) {
    // One read-modify-write at a time in this process, so two trusts cannot drop each other's key.
    static std::mutex rewriting;
    std::lock_guard lock(rewriting);
    bool readable = false;
    std::optional<Json> json = load(&readable);
    if (readable && !json) return; // there but not understood: never overwrite it
    if (!json) json = Json::object();
    Json projects =
        json->contains("projects") && (*json)["projects"].is_object() ? (*json)["projects"] : Json::object();
    bool changed = false;
    for (const QString& key : keysFor(folder)) {
        Json& entry = projects[key.toStdString()];
        if (!entry.is_object()) entry = Json::object();
        const auto flag = entry.find("hasTrustDialogAccepted");
        if (flag != entry.end() && flag->is_boolean() && flag->get<bool>()) continue;
        entry["hasTrustDialogAccepted"] = true;
        changed = true;
    }
    if (!changed) return;
    (*json)["projects"] = projects;
    const std::string text = json->dump(2);
    const QFileInfo old(configPath());
    const auto permissions = old.exists() ? old.permissions() : (QFile::ReadOwner | QFile::WriteOwner);
    QSaveFile file(configPath());
    if (!file.open(QIODevice::WriteOnly)) return;
    // The mode goes on the temporary file, so the new file is never readable by others, even briefly.
    file.setPermissions(permissions);
    file.write(text.data(), qint64(text.size()));
    file.write("\n");
    if (file.commit()) QFile::setPermissions(configPath(), permissions);
}

} // namespace ClaudeTrust
