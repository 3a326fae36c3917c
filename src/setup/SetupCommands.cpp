/*
 * Builds shell command lines as strings and runs nothing itself; the caller hands them to its
 * shell.
 */
#include "setup/SetupCommands.h"

#include "text/ShellQuote.h"

namespace SetupCommands {

using ShellQuote::quote;

namespace {
QString quotedList(const QStringList& words) {
    QStringList quoted;
    for (const QString& word : words)
        quoted << quote(word);
    return quoted.join(' ');
}
} // namespace

QString processRunning(const QString& name) {
    return "/usr/bin/pgrep -x " + quote(name) + " >/dev/null";
}

QString hostName() {
    return QStringLiteral("hostname -s");
}

QString gitStatus(const QString& wiki, const QStringList& files) {
    const QString w = quote(wiki);
    // Outside a repository the left side is empty, so the comparison fails and no status is
    // printed. CDPATH is emptied because cd could otherwise print a path ahead of pwd's.
    return "[ \"$(git -C " + w + " rev-parse --show-toplevel 2>/dev/null)\" = \"$(CDPATH= cd -- " + w +
           " 2>/dev/null && pwd -P)\" ] && git -C " + w + " status --porcelain -- " + quotedList(files);
}

QString gitCommit(const QString& wiki, const QStringList& files, const QString& message) {
    const QString w = quote(wiki);
    const QString f = quotedList(files);
    // Naming the files again after -- keeps other staged changes out of the commit.
    return "git -C " + w + " add -- " + f + " && git -C " + w + " commit -q -m " + quote(message) + " -- " +
           f;
}

QString initWiki(const QString& script, const QString& wiki) {
    return quote(script) + ' ' + quote(wiki);
}

QString learn(const QString& script) {
    return quote(script);
}

} // namespace SetupCommands
