/*
 * Turns a listing of servers into known services and merges those services into a Markdown table
 * on a page. servers runs the listing and parse reads it, connectedServices picks the services
 * that a connected server matches, and adding writes their rows, using present to skip those
 * already named. The page is passed in and returned as text, so saving it is up to the caller.
 * matches and connectedServices keep the order of the services table, while adding keeps the order
 * of its argument.
 */
#include "setup/Routing.h"

#include "core/ClaudeCommands.h"
#include "core/KivConfig.h"
#include "setup/MarkdownCell.h"
#include "setup/WikiSections.h"
#include "text/TextChars.h"

#include <algorithm>

namespace Routing {

namespace {

const QString heading = QStringLiteral("## Research routing");
const QString codebase = QStringLiteral("**The codebase**");
const QString oldIntro =
    QStringLiteral("Written by the setup-call-agent skill from the MCP servers connected on this machine,");
const QString newIntro = QStringLiteral(
    "Kiv's Set up window adds a row for each MCP server Claude Code has connected that it recognises,");
// Shorter than the old intro, and absent from the new one, so a line that has been reworded is not
// found again on the next run.
const QString introMark = QStringLiteral("Written by the setup-call-agent skill");

// Gives, for example, "| Written docs and specs | **Notion** — pages and databases |". present
// searches for the two asterisks followed by the name, so changing this form would make written
// rows go unrecognised and be added again.
QString row(const Service& service) {
    return "| " + service.question + " | **" + service.name + QStringLiteral("** \u2014 ") + service.answer +
           " |";
}

} // namespace

// Built on first use and then shared by reference. Ids must be unique, because present and adding
// tell services apart by id alone.
const QList<Service>& services() {
    static const QList<Service> table{
        {"slack",
         "Slack",
         {"slack"},
         "What a customer or teammate actually said",
         "search channels; verbatim quotes are the highest-value thing on record"},
        {"linear",
         "Linear",
         {"linear"},
         "Project state, ownership, who declared what",
         "including the fields that are revealing when empty"},
        {"jira", "Jira", {"jira", "atlassian"}, "Project state, ownership", "tickets and their owners"},
        {"github",
         "GitHub",
         {"github"},
         "PRs, reviews, what merged when",
         "pull requests, reviews and commits"},
        {"posthog",
         "PostHog",
         {"posthog"},
         "Usage and adoption of a feature",
         "check what is already instrumented before concluding the data doesn't exist"},
        {"mixpanel", "Mixpanel", {"mixpanel"}, "Usage and adoption of a feature", "events and funnels"},
        {"amplitude", "Amplitude", {"amplitude"}, "Usage and adoption of a feature", "events and funnels"},
        {"sentry",
         "Sentry",
         {"sentry"},
         "Errors and crashes, what broke for a user",
         "issues and stack traces"},
        {"betterstack",
         "BetterStack",
         {"betterstack", "better stack"},
         "Logs for a specific user or call",
         "search the logs"},
        {"datadog", "Datadog", {"datadog"}, "Logs for a specific user or call", "search the logs"},
        {"helpscout",
         "Help Scout",
         {"helpscout", "help scout"},
         "What a customer reported, in their own words",
         "support conversations"},
        {"zendesk",
         "Zendesk",
         {"zendesk"},
         "What a customer reported, in their own words",
         "support tickets"},
        {"notion", "Notion", {"notion"}, "Written docs and specs", "pages and databases"},
        {"confluence", "Confluence", {"confluence"}, "Written docs and specs", "pages"},
        {"drive",
         "Google Drive",
         {"google drive", "drive"},
         "Shared docs, sheets and slides",
         "search files"},
        {"calendar", "Calendar", {"calendar"}, "Who is meeting whom, and when", "events and attendees"},
    };
    return table;
}

QList<Service> Server::matches() const {
    QString plain = name;
    // sizeof counts the array's closing zero, so one less is the length of the prefix, here 10.
    // The prefix is compared before lowering and must match in case.
    if (plain.startsWith(QLatin1String(webPrefix))) plain = plain.mid(qsizetype(sizeof webPrefix - 1));
    plain = plain.toLower();
    QList<Service> found;
    for (const Service& service : services()) {
        for (const QString& term : service.match) {
            if (plain.contains(term)) {
                found << service;
                // One hit is enough: "google drive" contains both of Google Drive's terms and
                // would otherwise be added twice. The outer loop goes on, since one name may stand
                // for several services.
                break;
            }
        }
    }
    return found;
}

std::optional<QList<Server>> servers(const QString& folder, const SetupShell& shell) {
    const ShellResult result = shell(ClaudeCommands::mcpList(folder), listLimit);
    if (result.status != 0 && result.out.isEmpty()) return std::nullopt;
    return parse(result.out);
}

QList<Server> parse(const QString& output) {
    QList<Server> found;
    for (const QString& line : output.split('\n')) {
        if (line.startsWith('[')) continue;
        // The space matters: a name may hold colons itself, so "plugin:a:b: command" yields
        // "plugin:a:b". Lines without this pair are not server lines.
        const qsizetype colon = line.indexOf(QLatin1String(": "));
        if (colon < 0) continue;
        const QString name = TextChars::trimmedSpacesAndTabs(QStringView(line).left(colon)).toString();
        if (name.isEmpty() || name.startsWith(QLatin1String("Checking"))) continue;
        // A server counts as failed unless its line says otherwise. The check mark is tested
        // first, so it wins over "auth" on the same line.
        Server server{name, Server::State::Failed};
        if (line.contains(QStringLiteral("\u2714")))
            server.state = Server::State::Connected;
        else if (line.toLower().contains(QLatin1String("auth")))
            server.state = Server::State::NeedsAuth;
        found << server;
    }
    return found;
}

QSet<QString> present(const QString& page) {
    // A page without the section counts as empty text and so names no service. Name and body are
    // both lowered, and the closing asterisks are not compared, so "**Slack (internal)**" counts
    // as Slack.
    const QString body = WikiSections::body(page, heading).value_or(QString()).toLower();
    QSet<QString> found;
    for (const Service& service : services())
        if (body.contains("**" + service.name.toLower())) found.insert(service.id);
    return found;
}

// Works on the page as a list of lines: first the path on the codebase row, then the new rows,
// last the intro sentence. Without the heading, or without a table line under it, the page is left
// alone.
std::optional<QString> adding(const QString& page, const QList<Service>& add, const QString& project) {
    QStringList lines = page.split('\n');
    qsizetype start = -1;
    for (qsizetype i = 0; i < lines.size() && start < 0; ++i)
        if (lines[i].startsWith(heading)) start = i;
    if (start < 0) return std::nullopt;
    qsizetype end = start + 1;
    // A "### " line does not start with "## ", so subsections stay inside the section.
    while (end < lines.size() && !lines[end].startsWith(QLatin1String("## ")))
        ++end;
    QList<qsizetype> table;
    for (qsizetype i = start + 1; i < end; ++i)
        if (lines[i].startsWith('|')) table << i;
    if (table.isEmpty()) return std::nullopt;

    bool changed = false;
    for (const qsizetype i : table) {
        if (!lines[i].contains(codebase)) continue;
        // A parenthesis already after the label is kept, even if it names another folder, so a
        // second run does not add another path.
        if (!lines[i].contains(codebase + " (")) {
            const QString path = MarkdownCell::code(KivConfig::tilde(project));
            lines[i].replace(lines[i].indexOf(codebase), codebase.size(), codebase + " (" + path + ')');
            changed = true;
        }
        break;
    }

    // Taken once, before the rows are made, so `add` should hold each service just once.
    const QSet<QString> named = present(page);
    QStringList rows;
    for (const Service& service : add)
        if (!named.contains(service.id)) rows << row(service);
    for (qsizetype k = 0; k < rows.size(); ++k)
        lines.insert(table.last() + 1 + k, rows[k]);
    // The section has grown by these rows; without this the intro search would stop short of its
    // last lines.
    end += rows.size();
    changed = changed || !rows.isEmpty();

    for (qsizetype i = start + 1; i < end; ++i) {
        if (!lines[i].contains(introMark)) continue;
        // Swaps the opening clause and keeps the rest of the line.
        lines[i].replace(oldIntro, newIntro);
        return lines.join('\n');
    }
    if (!changed) return std::nullopt;
    return lines.join('\n');
}

QList<Service> connectedServices(const QList<Server>& servers) {
    QList<Service> found;
    // Going through the services, not the servers, gives table order and a single entry even when
    // two connected servers stand for the same service.
    for (const Service& service : services()) {
        const bool stood = std::any_of(servers.begin(), servers.end(), [&](const Server& server) {
            return server.state == Server::State::Connected && server.matches().contains(service);
        });
        if (stood) found << service;
    }
    return found;
}

} // namespace Routing
