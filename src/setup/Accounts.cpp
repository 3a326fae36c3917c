/*
 * Finds out which account each runnable CLI is signed in to and writes those accounts into a
 * Markdown table. discover() walks the builds and for each takes the kept answer, or runs the CLI
 * and has parse() read its JSON. fill() compares the accounts with what ids() reads from the page
 * and edits the page line by line. The cache is shared by the whole process, so it is touched only
 * under its mutex.
 */
#include "setup/Accounts.h"

#include "core/JsonRead.h"
#include "core/PavixCLI.h"
#include "core/PavixCommands.h"
#include "core/PavixHost.h"
#include "setup/MarkdownCell.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <map>
#include <mutex>

namespace Accounts {

namespace {

std::mutex cacheLock;
std::map<QString, Who>& cache() {
    static std::map<QString, Who> kept;
    return kept;
}

const QString identityHeading = QStringLiteral("## Identity");

bool isTableLine(const QString& line) {
    return line.startsWith('|');
}

// The table lines of the identity section, in page order.
QStringList identityLines(const QString& page) {
    QStringList found;
    bool inside = false;
    for (const QString& line : page.split('\n')) {
        // A prefix match, so "## Identity & accounts" opens the section too. It must come before
        // the test for "## ", which would match the same line and close the section.
        if (line.startsWith(identityHeading))
            inside = true;
        else if (line.startsWith(QLatin1String("## ")))
            inside = false;
        else if (inside && isTableLine(line))
            found << line;
    }
    return found;
}

// The lock is dropped while the CLI runs, since that can take seconds; two callers may then both
// ask, and the later answer replaces the earlier. Failures are not kept, so the next call tries
// again.
std::optional<Who> lookUp(const Build& build, const SetupShell& shell) {
    {
        std::lock_guard lock(cacheLock);
        if (const auto kept = cache().find(build.env); kept != cache().end()) return kept->second;
    }
    const auto path = PavixHost::cliPath(build.cli);
    if (!path) return std::nullopt;
    const auto who = parse(build, shell(PavixCommands::whoami(*path), whoamiLimit));
    if (!who) return std::nullopt;
    std::lock_guard lock(cacheLock);
    cache()[build.env] = *who;
    return who;
}

QString idText(const QJsonValue& id) {
    if (id.isString()) return id.toString();
    if (id.isDouble()) {
        // Below 2^53 a double holds whole numbers exactly, so 42 prints as "42". Other numbers
        // print with 17 significant digits, enough to read back the same double.
        const double value = id.toDouble();
        // Whole numbers print in decimal digits, as a JSON reader prints them.
        if (std::fabs(value) < 9007199254740992.0 && value == std::trunc(value))
            return QString::number(qint64(value));
        return QString::number(value, 'g', 17);
    }
    if (id.isBool()) return id.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (id.isNull()) return QStringLiteral("null");
    return QString::fromUtf8(
        QJsonDocument(id.isObject() ? QJsonDocument(id.toObject()) : QJsonDocument(id.toArray()))
            .toJson(QJsonDocument::Compact));
}

QString stringAt(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

} // namespace

const QList<Build>& envs() {
    static const QList<Build> builds = [] {
        QList<Build> list;
        for (const PavixHost& host : PavixHost::all())
            list << Build{host.env, host.cliName, host.label};
        return list;
    }();
    return builds;
}

QList<Build> clis() {
    QList<Build> found;
    for (const Build& build : envs())
        if (PavixHost::cliPath(build.cli) && PavixCLI::mayRun(build.env)) found << build;
    return found;
}

QList<Who> discover(const SetupShell& shell) {
    QList<Who> found;
    for (const Build& build : clis())
        if (auto who = lookUp(build, shell)) found << *who;
    return found;
}

std::optional<Who> parse(const Build& build, const ShellResult& result) {
    if (result.status != 0 || result.timedOut) return std::nullopt;
    const auto answer = JsonRead::object(result.out.toUtf8());
    if (!answer) return std::nullopt;
    const QJsonObject& object = *answer;
    if (!object.contains(QLatin1String("id"))) return std::nullopt;
    // Who takes the label before the CLI name, while Build holds them the other way round; all are
    // strings, so a swap here would still compile.
    Who who{build.env, build.label, build.cli, idText(object.value("id")), stringAt(object, "email"), {}};
    who.name = stringAt(object, "short_name");
    if (!object.value("short_name").isString()) who.name = stringAt(object, "full_name");
    return who;
}

QMap<QString, QStringList> ids(const QString& page) {
    QMap<QString, QStringList> found;
    for (const QString& line : identityLines(page)) {
        const QStringList cells = MarkdownCell::fields(line);
        // A line "| a | b |" splits into "", "a", "b" and "", so the label is at 1 and the id at
        // 2.
        if (cells.size() <= 2) continue;
        const QString& id = cells[2];
        // Passes over rows still without an id, the header row and the row of dashes.
        if (id.isEmpty() || id == QLatin1String("user_id") || id.startsWith('-')) continue;
        found[cells[1]] << id;
    }
    return found;
}

std::optional<QString> fill(const QString& page, const QList<Who>& accounts, const QString& machine) {
    QStringList lines = page.split('\n');
    const QMap<QString, QStringList> listed = ids(page);
    bool changed = false;
    for (const Who& who : accounts) {
        // The page holds escaped text and fields() leaves the backslashes in, so the account must
        // be escaped before it is compared.
        const QString label = MarkdownCell::text(who.label);
        const QString id = MarkdownCell::text(who.id);
        if (listed.value(label).contains(id)) continue;
        // Positions are looked up afresh for each account, because a row inserted for an earlier
        // one moves the lines below it.
        qsizetype head = -1;
        for (qsizetype i = 0; i < lines.size() && head < 0; ++i)
            if (lines[i].startsWith(identityHeading)) head = i;
        if (head < 0) return std::nullopt;
        QList<qsizetype> table;
        for (qsizetype i = head + 1; i < lines.size() && !lines[i].startsWith(QLatin1String("## ")); ++i)
            if (isTableLine(lines[i])) table << i;
        if (table.isEmpty()) continue;
        const QString row = "| " + label + " | " + id + " | " + MarkdownCell::text(who.email) + " | CLI " +
                            MarkdownCell::code(who.cli) + " |";
        // A row with this label but no id is a slot to fill. Otherwise the new row goes after the
        // last table line: with the table at indexes 5 to 7 it is inserted at 8.
        auto empty = std::find_if(table.begin(), table.end(), [&](qsizetype i) {
            const QStringList cells = MarkdownCell::fields(lines[i]);
            return cells.size() > 2 && cells[1] == label && cells[2].isEmpty();
        });
        if (empty != table.end())
            lines[*empty] = row;
        else
            lines.insert(table.last() + 1, row);
        changed = true;
    }
    if (!machine.isEmpty()) {
        const QString marker = QStringLiteral("**") + QLatin1String(machineMarker) + QStringLiteral("**");
        // Only the first line with the bold marker is changed; its asterisks stay, so the name is
        // bold as well.
        for (QString& line : lines) {
            if (!line.contains(marker)) continue;
            line.replace(QLatin1String(machineMarker), MarkdownCell::text(machine));
            return lines.join('\n');
        }
    }
    if (!changed) return std::nullopt;
    return lines.join('\n');
}

void forgetForTesting() {
    std::lock_guard lock(cacheLock);
    cache().clear();
}

} // namespace Accounts
