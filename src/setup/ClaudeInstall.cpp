/*
 * Writes a shell script to disk, marks it executable and hands it to a terminal. The order
 * matters, since the permissions are set on the file that the finished write has put in place.
 */
#include "setup/ClaudeInstall.h"

#include "core/ClaudeCommands.h"
#include "platform/Log.h"
#include "platform/Terminal.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace ClaudeInstall {

namespace {
const Log installLog("setup");
}

QString commandFile(const QString& root) {
    return root + "/install-claude.command";
}

QString commandText() {
    // Claude starts only if npm succeeds, and exec puts it in place of the shell.
    return QStringLiteral(
               "#!/bin/zsh -l\n"
               "# Written by Pavix Kiv's setup window: install Claude Code with npm, then sign in.\n") +
           QLatin1String(ClaudeCommands::npmInstall) + " && exec claude\n";
}

void npmInTerminal(const QString& root) {
    const QString path = commandFile(root);
    QDir().mkpath(root);
    QSaveFile file(path);
    // QSaveFile writes to a temporary file that commit() renames into place, so a failed write
    // leaves an earlier script whole.
    if (!file.open(QIODevice::WriteOnly) || file.write(commandText().toUtf8()) < 0 || !file.commit())
        installLog.error("could not write %{public}s", qPrintable(path));
    const auto mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                      QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    if (!QFile::setPermissions(path, mode))
        installLog.error("could not make %{public}s executable", qPrintable(path));
    // A failed write still tries the terminal, which then fails on its own.
    Terminal::run(path);
}

} // namespace ClaudeInstall
