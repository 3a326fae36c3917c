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

} // namespace PavixCommands
