// Claude Code's "trust this folder" flag in its own configuration file, ~/.claude.json. The file belongs
// to Claude Code: every other member keeps its order and exact value when the flag is set.
#pragma once

#include <QString>
#include <optional>

namespace ClaudeTrust {
// A file nested deeper than this is refused before it is parsed (and so never rewritten): real
// configurations are a few levels deep, and a hostile one must not exhaust the stack.
inline constexpr int maxDepth = 512;

QString configPath();
// True when either the folder's path or its resolved path is trusted; false when the file is an object
// that does not say so; nothing when the file cannot be read, is nested too deep or is not a JSON object.
std::optional<bool> trusted(const QString& folder);
// Sets the flag under both keys and rewrites the file when something changed; never overwrites a file
// it cannot parse.
void trust(const QString& folder);
} // namespace ClaudeTrust
