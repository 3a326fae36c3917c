// The command lines the setup checks give the login shell besides the Pavix CLI's and Claude Code's
// (PavixCommands, ClaudeCommands): git for the wiki, the process and host-name queries, and the
// application's own wiki and learn scripts. Every path and value is quoted as one word.
#pragma once

#include <QString>
#include <QStringList>

namespace SetupCommands {

// Whether a process of exactly that name runs (exit status 0); Linux pgrep has no -q.
QString processRunning(const QString& name);
// The machine's short host name.
QString hostName();

// Prints the changes git sees in the files, only when the wiki folder is the top of its own repository
// (resolved paths compared), so that a folder inside another checkout never reads as changed.
QString gitStatus(const QString& wiki, const QStringList& files);
// Stages and commits exactly those files with the message.
QString gitCommit(const QString& wiki, const QStringList& files, const QString& message);

// The application's wiki initialisation script with the wiki folder as its one argument, and its
// learn script without arguments.
QString initWiki(const QString& script, const QString& wiki);
QString learn(const QString& script);

} // namespace SetupCommands
