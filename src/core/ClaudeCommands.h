// Every command line the app gives Claude Code, in one place: attaching to or resuming the agent's
// session, stopping an agent, and whether the `claude` command is there at all.
#pragma once

#include <QString>

namespace ClaudeCommands {

// Agent ids come from a file another program writes. One that is empty, starts with "-" (it would read
// as an option), holds control characters or runs past 200 characters is never put on a command line.
bool isSafeId(const QString& id);

// "claude attach ID", "claude --resume SESSION" and "claude stop ID", the id quoted for the shell.
QString attach(const QString& id);
QString resume(const QString& sessionId);
QString stop(const QString& id);

// Runs "claude stop ID" through the login shell off the calling thread, output to the null device;
// not waited for and its outcome not looked at. An unsafe id is logged and not run. False when the
// command was not started for that reason.
bool runStop(const QString& id);

// An executable named "claude" on the merged search path.
bool present();

} // namespace ClaudeCommands
