/*
 * Asks the launcher script for its command as JSON and turns the answer into text for reading.
 * load() runs the script and passes its output to parse(), which shortens only the folder; the
 * arguments stay as given until display() passes each through quote(), and that through tilde().
 * The result is not meant for a shell, as double quotes inside an argument are not escaped.
 */
#include "setup/AgentLaunch.h"

#include "core/KivConfig.h"
#include "core/KivHome.h"
#include "text/ShellQuote.h"
#include "text/TextChars.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr double printLimit = 15;
constexpr qsizetype longest = 140;

// Characters that continue a file name: a home folder followed or preceded by one of them is part of a
// longer name, not the home folder.
bool continuesName(QChar c) {
    return c.isLetterOrNumber() || c == '.' || c == '_' || c == '-' || c == '~' || c == '+' || c == '@';
}

} // namespace

QString AgentLaunch::tilde(const QString& text, const QString& home) {
    // "/" alone would turn every separator into "~".
    QString base = home;
    while (base.size() > 1 && base.endsWith('/'))
        base.chop(1);
    // An empty home must stop here as well: it would match at every position and the loop might
    // never move on.
    if (base.size() < 2) return text;
    QString result;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(base, from);
        if (at < 0) break;
        const qsizetype end = at + base.size();
        // With the home "/home/al", "cd /home/al/x" matches at 3 and ends at 11 before a "/",
        // giving "cd ~/x". In "/home/alice" the "i" after the match continues the name, so the
        // text is kept.
        const bool startsComponent = at == 0 || (!continuesName(text[at - 1]) && text[at - 1] != '/');
        const bool endsComponent = end == text.size() || text[end] == '/' || !continuesName(text[end]);
        if (startsComponent && endsComponent) {
            result += text.mid(from, at - from) + '~';
            from = end;
        } else {
            // A refused match moves on by one character, not by its whole length, so that a match
            // overlapping it is still found.
            result += text.mid(from, at + 1 - from);
            from = at + 1;
        }
    }
    return result + text.mid(from);
}

QString AgentLaunch::quote(const QString& argument, const QString& home) {
    QString t = tilde(argument, home);
    if (!t.contains(' ') && !t.contains('(')) return t;
    if (TextChars::characterCount(t) > longest) t = TextChars::firstCharacters(t, longest) + QChar(0x2026);
    return '"' + t + '"';
}

QString AgentLaunch::display(const QString& home) const {
    QStringList lines;
    for (qsizetype i = 0; i < command.size(); ++i) {
        QString line = quote(command[i], home);
        // The value is consumed together with its option. An element that itself starts with "--"
        // is taken as the next option, so "--verbose --model x" becomes two lines.
        if (command[i].startsWith(QLatin1String("--")) && i + 1 < command.size() &&
            !command[i + 1].startsWith(QLatin1String("--")))
            line += ' ' + quote(command[++i], home);
        lines << line;
    }
    return lines.join(QStringLiteral(" \\\n  "));
}

QString AgentLaunch::display() const {
    return display(KivConfig::home());
}

std::optional<AgentLaunch> AgentLaunch::parse(const QString& output, const QString& home) {
    const QJsonDocument document = QJsonDocument::fromJson(output.toUtf8());
    if (!document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue command = object.value(QLatin1String("command"));
    if (!command.isArray()) return std::nullopt;
    AgentLaunch launch;
    for (const QJsonValue& element : command.toArray()) {
        // One element that is not a string rejects the whole answer, since leaving it out would
        // show a different command.
        if (!element.isString()) return std::nullopt;
        launch.command << element.toString();
    }
    const QJsonValue cwd = object.value(QLatin1String("cwd"));
    launch.cwd = tilde(cwd.isString() ? cwd.toString() : QString(), home);
    return launch;
}

std::optional<AgentLaunch> AgentLaunch::load(const SetupShell& shell) {
    Scripts::linkBin();
    const QString command = ShellQuote::quote(Scripts::bin() + "/kiv-agent") + " --print-command";
    return parse(shell(command, printLimit).out, KivConfig::home());
}
