// The companion's own settings in config.json under the data root: read afresh on every question,
// rewritten whole and atomically, pretty-printed with sorted keys.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace KivConfig {

QString url();
QString workspace();
QString home();

// The whole object; missing, unreadable, unparsable or non-object files read as empty.
QJsonObject read();
std::optional<QString> string(const QString& key);
std::optional<bool> boolean(const QString& key);

// Stores (or, without a value, removes) one key. Overlapping changes from several threads are
// serialised, and a file that does not parse is kept beside the new one as config.json.corrupt. A file
// that is there but cannot be read (no permission, not a regular file) is left alone: nothing is
// stored, since rewriting it would lose its other keys.
void set(const QString& key, const std::optional<QJsonValue>& value);

// The agent's project folder: "project" when it names a folder, else the workspace folder, created and
// marked trusted in Claude Code's configuration when that says it is not.
QString project();
bool projectIsChosen();
// The path with the home folder written "~" (the home folder itself becomes "~").
QString tilde(const QString& path);
QString tildeFor(const QString& path, const QString& home);

} // namespace KivConfig
