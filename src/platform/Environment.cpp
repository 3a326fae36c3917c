/*
 * Works on a private map of variables, copied from environ by the first call that needs it. The
 * functions that reach the map lock its mutex first and then call loadLocked, so it does not
 * matter which of them runs first. set and unset change the map alone and leave environ as it was,
 * so a child gets those changes through the entries snapshot builds.
 */
#include "platform/Environment.h"

#include <map>
#include <mutex>

extern char** environ;

namespace Environment {

namespace {

struct Store {
    std::mutex mutex;
    std::map<QString, QString> values;
    bool loaded = false;
};

Store& store() {
    static Store instance;
    return instance;
}

void loadLocked(Store& s) {
    if (s.loaded) return;
    s.values.clear();
    for (char** entry = environ; entry && *entry; ++entry) {
        const QString text = QString::fromLocal8Bit(*entry);
        const qsizetype eq = text.indexOf('=');
        // Splits at the first '=', so "A=b=c" gives name "A" and value "b=c"; an entry with no '='
        // or no name is skipped.
        if (eq > 0) s.values[text.left(eq)] = text.mid(eq + 1);
    }
    s.loaded = true;
}

} // namespace

std::optional<QString> get(const QString& name) {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    loadLocked(s);
    const auto it = s.values.find(name);
    if (it == s.values.end()) return std::nullopt;
    return it->second;
}

QString value(const QString& name, const QString& fallback) {
    return get(name).value_or(fallback);
}

void set(const QString& name, const QString& value) {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    loadLocked(s);
    s.values[name] = value;
}

void unset(const QString& name) {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    loadLocked(s);
    s.values.erase(name);
}

QStringList snapshot() {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    loadLocked(s);
    QStringList entries;
    entries.reserve(qsizetype(s.values.size()));
    for (const auto& [name, value] : s.values)
        entries << name + '=' + value;
    return entries;
}

void resetFromProcess() {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    // With the flag cleared, loadLocked empties the map and copies environ again, which drops
    // earlier set and unset calls.
    s.loaded = false;
    loadLocked(s);
}

} // namespace Environment
