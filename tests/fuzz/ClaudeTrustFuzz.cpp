// Trusting a folder in a ~/.claude.json the fuzzer writes: a file that cannot be understood (not JSON, not
// an object, nested too deep) stays byte for byte; otherwise the rewritten file parses, keeps every other
// member with its value and place, and trusts the folder under both its keys.
// Covers: core/ClaudeTrust.cpp
#include "FuzzSupport.h"
#include "core/ClaudeTrust.h"
#include "platform/Environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using Json = nlohmann::ordered_json;

namespace {

QTemporaryDir* home = nullptr;
QString folder;   // a link to the real folder, so the folder has two keys
QString resolved; // the real folder

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The nesting a parser would see, counted as plainly as possible: brackets outside strings.
int depth(const QByteArray& bytes) {
    int current = 0, deepest = 0;
    bool inString = false;
    for (qsizetype at = 0; at < bytes.size(); ++at) {
        const char c = bytes[at];
        if (inString) {
            if (c == '\\')
                ++at;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++current);
        } else if (c == ']' || c == '}') {
            --current;
        }
    }
    return deepest;
}

std::optional<Json> understood(const QByteArray& bytes) {
    if (depth(bytes) > ClaudeTrust::maxDepth) return std::nullopt;
    Json json = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    return json;
}

bool isTrusted(const Json& entry) {
    if (!entry.is_object()) return false;
    const auto flag = entry.find("hasTrustDialogAccepted");
    return flag != entry.end() && flag->is_boolean() && flag->get<bool>();
}

void checkKept(const Json& before, const Json& after) {
    // Every member but "projects" keeps its value and its place; "projects" keeps its place or comes last.
    std::vector<std::string> keysBefore, keysAfter;
    for (const auto& [key, value] : before.items())
        keysBefore.push_back(key);
    for (const auto& [key, value] : after.items())
        keysAfter.push_back(key);
    if (!before.contains("projects")) keysBefore.push_back("projects");
    FUZZ_CHECK(keysBefore == keysAfter, "the members or their order changed");
    for (const auto& [key, value] : before.items())
        if (key != "projects") FUZZ_CHECK(after.at(key) == value, "member %s changed", key.c_str());

    const Json& projects = after.at("projects");
    FUZZ_CHECK(projects.is_object(), "projects is no object");
    const std::string keys[] = {folder.toStdString(), resolved.toStdString()};
    for (const std::string& key : keys) {
        FUZZ_CHECK(isTrusted(projects.value(key, Json())), "%s is not trusted", key.c_str());
        const auto old = before.find("projects");
        if (old == before.end() || !old->is_object() || !old->contains(key) || !old->at(key).is_object())
            continue;
        for (const auto& [member, value] : old->at(key).items())
            if (member != "hasTrustDialogAccepted")
                FUZZ_CHECK(projects.at(key).at(member) == value, "the entry's %s changed", member.c_str());
    }
    const auto old = before.find("projects");
    if (old == before.end() || !old->is_object()) return;
    for (const auto& [key, value] : old->items())
        if (key != keys[0] && key != keys[1])
            FUZZ_CHECK(projects.at(key) == value, "the project %s changed", key.c_str());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    home = new QTemporaryDir();
    Environment::set("HOME", home->path());
    QDir(home->path()).mkpath("real");
    QFile::link(home->path() + "/real", home->path() + "/linked");
    folder = home->path() + "/linked";
    resolved = QFileInfo(folder).canonicalFilePath();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString path = ClaudeTrust::configPath();
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
        file.write(bytes);
    }
    const std::optional<Json> before = understood(bytes);
    const std::optional<bool> trusted = ClaudeTrust::trusted(folder);
    FUZZ_CHECK(trusted.has_value() == before.has_value(), "trusted() and a strict reading disagree");
    ClaudeTrust::trust(folder);
    const QByteArray written = readAll(path);
    if (!before) {
        FUZZ_CHECK(written == bytes, "a file that could not be understood was rewritten");
        return 0;
    }
    const std::optional<Json> after = understood(written);
    FUZZ_CHECK(after.has_value(), "the rewritten file no longer parses");
    checkKept(*before, *after);
    FUZZ_CHECK(ClaudeTrust::trusted(folder) == true, "the folder is not trusted after trust()");
    return 0;
}
