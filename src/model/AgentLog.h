// The user's own way to the background agent: open it in a terminal, attached to the running session
// or resuming the ended one in the agent's folder, and stop it.
#pragma once

#include "core/AgentRecords.h"

#include <QString>
#include <optional>

namespace AgentLog {

// The command file's three lines: the login shell, "cd" into the agent's folder, and "exec" of
// "claude attach ID" while the agent runs, else "claude --resume SESSION". None for an id that must
// not reach a command line.
std::optional<QString> commandFileText(const AgentInfo& info, bool running);

// Writes `text` atomically to `path` and makes it executable (0755). False when the file could not be
// written, so a caller never runs whatever an older file held.
bool writeCommandFile(const QString& path, const QString& text);

// "open-agent.command" under the data root.
QString commandFilePath(const QString& root);

// Writes the command file and runs it in a terminal. Does nothing without an identity; the terminal is
// not started when the file could not be written. True when the terminal was started.
bool openInTerminal(const QString& root, const std::optional<AgentInfo>& info, bool running);

// Asks Claude Code to stop the running agent; nothing without an identity or while it is not running.
// agent.json is left for the agent side. True when the stop command was started.
bool stop(const std::optional<AgentInfo>& info, bool running);

} // namespace AgentLog
