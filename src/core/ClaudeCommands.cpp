/*
 * Builds the shell command lines for the claude CLI and a check for npm. Most functions only
 * return text for a caller to run; runStop also queues its command on a background thread, and
 * present() looks the executable up in the search path.
 */
#include "core/ClaudeCommands.h"

#include "core/ShellPath.h"
#include "core/ShellRunner.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "text/ShellQuote.h"

namespace ClaudeCommands {

namespace {
const Log agentLog("call-agent");
// A stop that hangs is ended by the runner rather than holding a pool thread for good.
constexpr double stopLimitSeconds = 30.0;
} // namespace

bool isSafeId(const QString& id) {
    // Quoting keeps an id in one piece for the shell, but the CLI could still read a leading dash
    // as an option.
    if (id.isEmpty() || id.size() > 200 || id.startsWith('-')) return false;
    for (const QChar c : id) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            return false;
    }
    return true;
}

QString attach(const QString& id) {
    return "claude attach " + ShellQuote::quote(id);
}
QString resume(const QString& sessionId) {
    return "claude --resume " + ShellQuote::quote(sessionId);
}
QString stop(const QString& id) {
    return "claude stop " + ShellQuote::quote(id);
}

bool runStop(const QString& id) {
    if (!isSafeId(id)) {
        agentLog.error("not stopping an agent whose id is not usable (%{public}lld characters)",
                       qint64(id.size()));
        return false;
    }
    const QString command = stop(id) + " >/dev/null 2>&1";
    Dispatch::global(Dispatch::QoS::Utility).async([command] {
        ShellRunner::run(command, stopLimitSeconds);
    });
    // True means the stop was queued, not that it succeeded; its outcome is not reported.
    return true;
}

bool present() {
    return ShellPath::find("claude").has_value();
}

QString commandPath() {
    return QStringLiteral("command -v claude");
}
QString version() {
    return QStringLiteral("claude --version");
}
QString authStatus() {
    return QStringLiteral("claude auth status");
}
QString mcpList(const QString& folder) {
    // The "--" keeps a folder name starting with a dash from being read as an option, and "&&"
    // skips the listing when the folder cannot be entered.
    return "cd -- " + ShellQuote::quote(folder) + " && claude mcp list";
}

bool signedIn(const QString& output) {
    // Matches the text in two spacings without parsing it; any other output counts as signed out.
    return output.contains(QLatin1String("\"loggedIn\": true")) ||
           output.contains(QLatin1String("\"loggedIn\":true"));
}

QString npmPresent() {
    return QStringLiteral("command -v npm");
}

} // namespace ClaudeCommands
