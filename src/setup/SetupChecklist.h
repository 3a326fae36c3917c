// How the setup window presents the checks: the three steps it lists and their titles, symbols and
// reasons, the row subtitles, when setup is ready, which buttons a row has and what each does, the
// simulation's caption, and when the Pavix CLI authorisation starts by itself.
#pragma once

#include "setup/SetupRow.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

class SetupSimulation;

namespace SetupChecklist {

struct Step {
    QString symbol;
    QString title;
    QString why;
    bool operator==(const Step&) const = default;
};
// The presentation of a row id; an id without one is titled with itself.
Step step(const QString& id);

// The listed rows ("cli", "claude", "wiki") in the order of `rows`.
SetupRows stepRows(const SetupRows& rows);
// Before the first pass is published: no rows, or every row still checking.
bool firstCheck(const SetupRows& rows);
// No row, listed or not, is both missing and required.
bool ready(const SetupRows& rows);
// The line under a row's title: its detail when ok, the waiting text (else "Checking…") while checking,
// its help (else the step's reason) when missing or warn.
QString subtitle(const SetupRow& row, const QMap<QString, QString>& waiting);

struct Action {
    enum class Kind {
        Fix,          // the model runs the row's fix (or with `alt`, its second action)
        Open,         // opens `value`: Pavix deep links, else the desktop's handler
        Copy,         // puts `value` on the clipboard
        ChooseFolder, // asks for the agent's project folder
        Tick,         // the simulation marks the row's step done
    };
    Kind kind;
    QString title;
    bool external = false; // leaves for a web page
    bool alt = false;
    QString value;
    bool operator==(const Action&) const = default;
};
struct Actions {
    std::optional<Action> primary;
    std::optional<Action> secondary;
    bool operator==(const Actions&) const = default;
};
// The row's buttons: its fix first and its second action beside it, or the second action alone when
// it has no fix. A simulated step's buttons tick it off instead (a folder chooser stays real).
Actions actions(const SetupRow& row, const SetupSimulation& simulation);

// "Simulation: …" while the simulation is on, naming what is pretend.
std::optional<QString> simulationCaption(const SetupSimulation& simulation);
// The caption for a setting ("1", or a list) and the simulated ids.
QString simulationCaption(const QString& setting, QStringList ids);

// The CLI row when it only waits for Pavix's permission: installed, missing, with the "auth" fix.
std::optional<SetupRow> authDue(const SetupRows& rows);

} // namespace SetupChecklist
