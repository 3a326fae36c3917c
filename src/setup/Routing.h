// The research-routing table of the wiki page: the MCP servers Claude Code has connected for the agent's
// project folder, the known research services they stand for, and the rows, codebase path and intro
// sentence written into the section.
#pragma once

#include "setup/SetupShell.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace Routing {

struct Service {
    QString id;
    QString name;      // written in bold in the row, and searched for in the page
    QStringList match; // lower-case terms a server's lower-cased name may contain
    QString question;  // first cell
    QString answer;    // after the bold name in the second cell
    bool operator==(const Service&) const = default;
};

// The sixteen known research services, in table order.
const QList<Service>& services();

struct Server {
    enum class State { Connected, NeedsAuth, Failed };
    QString name;
    State state = State::Failed;
    bool operator==(const Server&) const = default;
    // The services this server stands for, in table order.
    QList<Service> matches() const;
};

// Lists the servers with `claude mcp list` in the folder (90 s limit); none when the listing failed
// without output, else whatever servers the output names (possibly none).
std::optional<QList<Server>> servers(const QString& folder, const SetupShell& shell);
// The server lines of a listing, in order.
QList<Server> parse(const QString& output);
// The ids of the services the routing section already names in bold.
QSet<QString> present(const QString& page);
// The page with the section completed: the project folder on the codebase row, one row per service not
// named yet, and the intro sentence reworded; none when the page has no routing table or nothing changed.
std::optional<QString> adding(const QString& page, const QList<Service>& add, const QString& project);
// Every service, in table order, that at least one connected server stands for.
QList<Service> connectedServices(const QList<Server>& servers);

// Claude Code names the connectors synced from the user's web account with the web application's host
// and a space before their own name.
inline constexpr char webPrefix[] = "claude.ai ";
inline constexpr double listLimit = 90;

} // namespace Routing
