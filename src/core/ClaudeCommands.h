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

// What the setup checks ask of Claude Code: whether the command is there, its version, its sign-in
// state, the MCP servers it has connected for a folder (listed in that folder), and the command the
// user runs to sign in.
QString commandPath();
QString version();
QString authStatus();
QString mcpList(const QString& folder);
inline constexpr char authLogin[] = "claude auth login";
// Whether its sign-in state says signed in.
bool signedIn(const QString& authStatusOutput);

// Installing Claude Code with npm, and whether npm is there to do it.
QString npmPresent();
inline constexpr char npmInstall[] = "npm install -g @anthropic-ai/claude-code";

} // namespace ClaudeCommands
