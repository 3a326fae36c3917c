/*
 * Opens the agent by writing a small zsh script and running it in a terminal, and stops it through
 * ClaudeCommands. openInTerminal() builds the text, writes the file and starts the terminal in
 * that order, and a failed step ends the chain with false.
 */
#include "model/AgentLog.h"

#include "core/ClaudeCommands.h"
#include "platform/Log.h"
#include "platform/Terminal.h"
#include "text/ShellQuote.h"

#include <QFile>
#include <QSaveFile>

namespace AgentLog {

namespace {
const Log agentLog("call-agent");
}

std::optional<QString> commandFileText(const AgentInfo& info, bool running) {
    // Attaching takes the agent's id, resuming its session id; only the one chosen is checked.
    const QString& id = running ? info.id : info.sessionId;
    if (!ClaudeCommands::isSafeId(id)) return std::nullopt;
    const QString command = running ? ClaudeCommands::attach(id) : ClaudeCommands::resume(id);
    // The folder may hold spaces or quotes and is therefore quoted. "exec" replaces the shell, so
    // none is left waiting behind the agent.
    return "#!/bin/zsh -l\ncd " + ShellQuote::quote(info.cwd) + "\nexec " + command + '\n';
}

QString commandFilePath(const QString& root) {
    return root + "/open-agent.command";
}

bool writeCommandFile(const QString& path, const QString& text) {
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a failed write
    // leaves an older file untouched.
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        agentLog.error("could not write %{public}s: %{public}s", qPrintable(path),
                       qPrintable(file.errorString()));
        return false;
    }
    const auto mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                      QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    // Runs after commit(), when the new file is at `path`. On failure the new text stays there,
    // but the caller does not run it.
    if (!QFile::setPermissions(path, mode)) {
        agentLog.error("could not make %{public}s executable", qPrintable(path));
        return false;
    }
    return true;
}

bool openInTerminal(const QString& root, const std::optional<AgentInfo>& info, bool running) {
    if (!info) return false;
    const auto text = commandFileText(*info, running);
    if (!text) {
        agentLog.error("not opening the agent: its id is not usable on a command line");
        return false;
    }
    const QString path = commandFilePath(root);
    if (!writeCommandFile(path, *text)) return false;
    return Terminal::run(path);
}

bool stop(const std::optional<AgentInfo>& info, bool running) {
    if (!info || !running) return false;
    return ClaudeCommands::runStop(info->id);
}

} // namespace AgentLog
