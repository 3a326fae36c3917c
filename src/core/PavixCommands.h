// Every Pavix CLI command line the companion runs, in one place: argument lists for the CLI run directly,
// and command lines for the login shell with each path and value quoted as one word.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

namespace PavixCommands {

// The call event stream the call watcher follows (run directly).
QStringList followCalls();
// One call's transcript stream (run directly).
QStringList followCall(const QString& call);

// Shell command lines; `cli` is the CLI's absolute path.
QString callShow(const QString& cli);
QString stateRaw(const QString& cli);
QString captureStart(const QString& cli, const QString& call);
QString state(const QString& cli);
QString whoami(const QString& cli);

// Argument lists for the CLI run directly.
QStringList shareCard(const QString& postID, const QString& call);
QStringList stateJSON();
QStringList mute();
QStringList unmute();
QStringList callID();
QStringList modelDownload(const QString& model);

// Command lines for the login shell that run the application's scripts; `script` is the script's path.
// The recap of the last `seconds` of a call; `env` and `call` name it when a call is known.
QString recap(const QString& script, int seconds, const std::optional<std::pair<QString, QString>>& source);
// The call's transcript, or with "--title" its title.
QString transcript(const QString& script, const QStringList& arguments);

} // namespace PavixCommands
