// Installing Claude Code for the user: a command file under the data root that installs it with npm and
// then starts it so the user can sign in, run in a terminal window.
#pragma once

#include <QString>

namespace ClaudeInstall {

QString commandFile(const QString& root);
QString commandText();
// Writes the command file, makes it executable and runs it in a terminal; failures are logged only.
void npmInTerminal(const QString& root);

} // namespace ClaudeInstall
