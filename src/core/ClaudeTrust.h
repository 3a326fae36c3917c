// Claude Code's "trust this folder" flag in its own configuration file, ~/.claude.json. The file belongs
// to Claude Code: every other member keeps its order and exact value when the flag is set.
#pragma once

#include <QString>
#include <optional>

namespace ClaudeTrust {
QString configPath();
// True when either the folder's path or its resolved path is trusted; false when the file is an object
// that does not say so; nothing when the file cannot be read or is not a JSON object.
std::optional<bool> trusted(const QString& folder);
// Sets the flag under both keys and rewrites the file when something changed; never overwrites a file
// it cannot parse.
void trust(const QString& folder);
} // namespace ClaudeTrust
