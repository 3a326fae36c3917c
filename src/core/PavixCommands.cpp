/*
 * Builds the CLI and script command lines without running them. Functions returning a QStringList
 * give raw arguments for a process started directly, so nothing in them is quoted; those returning
 * a QString are parsed by a shell, so paths and text values go through ShellQuote. Mixing the two
 * forms would either leave literal quotes in an argument or let the shell split a value.
 */
#include "core/PavixCommands.h"

#include "text/ShellQuote.h"

namespace PavixCommands {

QStringList followCalls() {
    return {"--format", "json", "capture", "follow", "--exclude", "transcript,content"};
}

QStringList followCall(const QString& call) {
    return {"--format", "json", "capture", "follow", call, "--exclude", "events"};
}

QString callShow(const QString& cli) {
    // The redirection drops the CLI's error text, so only its standard output remains;
    // captureStart(), state() and whoami() leave errors visible.
    return ShellQuote::quote(cli) + " --format json call show 2>/dev/null";
}

QString stateRaw(const QString& cli) {
    return ShellQuote::quote(cli) + " state --raw 2>/dev/null";
}

QString captureStart(const QString& cli, const QString& call) {
    return ShellQuote::quote(cli) + " capture start --call " + ShellQuote::quote(call);
}

QString state(const QString& cli) {
    return ShellQuote::quote(cli) + " state --format json";
}

QString whoami(const QString& cli) {
    return ShellQuote::quote(cli) + " whoami --format json";
}

QStringList shareCard(const QString& postID, const QString& call) {
    // "Pavix Kiv" stays one argument despite its space because no shell splits this list.
    return {"call", "cards", "share", "--card", "-", "--id", postID, "--via", "Pavix Kiv", "--call", call};
}

QStringList stateJSON() {
    return {"state", "--format", "json"};
}
QStringList mute() {
    return {"call", "mute"};
}
QStringList unmute() {
    return {"call", "unmute"};
}
QStringList callID() {
    return {"call", "show", "--only", "id"};
}

QStringList modelDownload(const QString& model) {
    return {"capture", "model", "download", model.toLower(), "--wait", "--format", "json"};
}

QString recap(const QString& script, int seconds, const std::optional<std::pair<QString, QString>>& source) {
    // The script's own path is quoted like every value: a data root may hold a quote or a "$".
    QString line = ShellQuote::quote(script) + " --seconds " + QString::number(seconds);
    // The pair adds both options or neither, so a call is not named without its build.
    if (source)
        line += " --env " + ShellQuote::quote(source->first) + " --call " + ShellQuote::quote(source->second);
    return line;
}

QString transcript(const QString& script, const QStringList& arguments) {
    QStringList words{ShellQuote::quote(script)};
    for (const QString& argument : arguments)
        words << ShellQuote::quote(argument);
    return words.join(' ');
}

} // namespace PavixCommands
