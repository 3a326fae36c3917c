// The Pavix accounts the user is signed in to, one per build whose CLI the companion may run (each CLI
// asked `whoami`), and the identity table of the wiki page filled with them and the machine's name.
#pragma once

#include "setup/SetupShell.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace Accounts {

struct Who {
    QString env;
    QString label;
    QString cli;
    QString id;
    QString email;
    QString name; // short name, else full name; kept, never written into the page
    bool operator==(const Who&) const = default;
};

struct Build {
    QString env;
    QString cli;
    QString label;
};

// Every Pavix build in order (production, staging, development).
const QList<Build>& envs();
// The builds whose CLI is found and which the companion may run.
QList<Build> clis();
// One look-up per build of clis(), in order; failed look-ups are left out. Successful ones are kept for
// the life of the process.
QList<Who> discover(const SetupShell& shell);
// The account in a `whoami --format json` answer; none unless it exited 0 with an object holding "id".
std::optional<Who> parse(const Build& build, const ShellResult& result);

// The ids listed in the identity table, by build label.
QMap<QString, QStringList> ids(const QString& page);
// The page with missing accounts filled into (or added to) the identity table and the machine marker
// replaced by `machine`; none when nothing changed.
std::optional<QString> fill(const QString& page, const QList<Who>& accounts, const QString& machine);

inline constexpr double whoamiLimit = 6;
inline constexpr char machineMarker[] = "<this machine>";

// Forgets the kept look-ups, so a test starts afresh.
void forgetForTesting();

} // namespace Accounts
