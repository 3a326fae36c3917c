/*
 * Derives what a setup window shows from a list of check rows, keeping no state and changing no
 * row. step supplies fixed texts by row id, subtitle picks the line that suits a row's state, and
 * actions describes the buttons for the caller to carry out. For a simulated row the real buttons
 * are built first and then turned into ticks. ready and firstCheck judge the whole list they are
 * given, including rows that stepRows would leave out.
 */
#include "setup/SetupChecklist.h"

#include "setup/SetupSimulation.h"

#include <algorithm>

using State = SetupRow::State;
using Fix = SetupRow::Fix;

namespace SetupChecklist {

Step step(const QString& id) {
    if (id == QLatin1String("cli"))
        return {"terminal", "Install Pavix CLI", "Lets your agent follow your calls."};
    if (id == QLatin1String("model"))
        return {"waveform.circle", "Transcript Model", "Transcribes calls on this computer."};
    if (id == QLatin1String("claude"))
        return {"sparkle", "Install Claude Code", "Your agent: one Claude Code session per call."};
    if (id == QLatin1String("wiki"))
        return {"books.vertical", "Your Wiki", "Where the agent keeps what it learns."};
    return {"circle", id, {}};
}

SetupRows stepRows(const SetupRows& rows) {
    SetupRows listed;
    for (const SetupRow& row : rows)
        if (row.id == QLatin1String("cli") || row.id == QLatin1String("claude") ||
            row.id == QLatin1String("wiki"))
            listed << row;
    return listed;
}

bool firstCheck(const SetupRows& rows) {
    return std::all_of(rows.begin(), rows.end(),
                       [](const SetupRow& row) { return row.state == State::Checking; });
}

// Rows that are still checking or only warn do not count against it, so an empty or wholly
// unchecked list is ready too; firstCheck tells that case apart.
bool ready(const SetupRows& rows) {
    return std::none_of(rows.begin(), rows.end(),
                        [](const SetupRow& row) { return row.state == State::Missing && row.required; });
}

QString subtitle(const SetupRow& row, const QMap<QString, QString>& waiting) {
    switch (row.state) {
    case State::Ok:
        return row.detail;
    case State::Checking:
        return waiting.value(row.id, QString::fromUtf8("Checking\xe2\x80\xa6"));
    case State::Missing:
    case State::Warn:
        break;
    }
    // Reached for Missing and Warn alone, as the other states have returned above.
    return row.help.isEmpty() ? step(row.id).why : row.help;
}

namespace {

bool isWebLink(const QString& link) {
    return link.startsWith(QLatin1String("http"));
}

// `alt` does not affect the choice of button; it is carried along so that whoever performs the
// action knows which of the row's two fixes to run. A fix of kind None gives no button.
std::optional<Action> action(const Fix& fix, bool alt) {
    switch (fix.kind) {
    case Fix::Kind::Run:
        return Action{Action::Kind::Fix, fix.title, false, alt, fix.value};
    case Fix::Kind::Open:
        return Action{Action::Kind::Open, fix.title, isWebLink(fix.value), alt, fix.value};
    case Fix::Kind::Copy:
        return Action{Action::Kind::Copy, fix.title, false, alt, fix.value};
    case Fix::Kind::ChooseFolder:
        return Action{Action::Kind::ChooseFolder, fix.title, false, alt, {}};
    case Fix::Kind::None:
        break;
    }
    return std::nullopt;
}

// In the simulation every button ticks the step off, except that a folder chooser stays real.
std::optional<Action> tick(const Fix& fix, bool alt) {
    std::optional<Action> real = action(fix, alt);
    if (!real || real->kind == Action::Kind::ChooseFolder) return real;
    // Only the kind and value change, so the button keeps its real title and marks but has nothing
    // left to run, open or copy.
    real->kind = Action::Kind::Tick;
    real->value.clear();
    return real;
}

} // namespace

Actions actions(const SetupRow& row, const SetupSimulation& simulation) {
    if (simulation.simulating() && simulation.simulates(row.id)) {
        // A simulated step that is done loses its buttons, whereas a real row's buttons do not
        // depend on its state.
        if (row.state == State::Ok) return {};
        Actions simulated;
        // A simulated step without a fix still needs a way to be ticked off, so it gets a "Done"
        // button.
        simulated.primary = row.fix.kind == Fix::Kind::None
                                ? std::optional(Action{Action::Kind::Tick, "Done", false, false, {}})
                                : tick(row.fix, false);
        simulated.secondary = tick(row.alt, true);
        return simulated;
    }
    // The second action moves into the first place but keeps `alt` set, so it still runs as the
    // second action.
    if (row.fix.kind == Fix::Kind::None) return {action(row.alt, true), std::nullopt};
    return {action(row.fix, false), action(row.alt, true)};
}

std::optional<QString> simulationCaption(const SetupSimulation& simulation) {
    if (!simulation.simulating()) return std::nullopt;
    return simulationCaption(simulation.setting(), simulation.ids());
}

QString simulationCaption(const QString& setting, QStringList ids) {
    if (setting == QLatin1String("1"))
        return QStringLiteral(
            "Simulation: buttons tick steps off and change nothing in Pavix or on this computer");
    // Sorted by id, not by title, so the caption does not depend on the order passed in: "wiki"
    // and "cli" give "Install Pavix CLI, Your Wiki".
    std::sort(ids.begin(), ids.end());
    QStringList titles;
    for (const QString& id : ids)
        titles << step(id).title;
    return "Simulation: " + titles.join(", ") + " is pretend; the rest is real";
}

// Each condition must hold: a row in another state, or one whose fix is not the "auth" run, gives
// nothing. The result is a copy, so it may outlive `rows`.
std::optional<SetupRow> authDue(const SetupRows& rows) {
    const SetupRow* cli = SetupRowList::find(rows, QStringLiteral("cli"));
    if (!cli || cli->state != State::Missing) return std::nullopt;
    if (!cli->fix.isRun() || cli->fix.value != QLatin1String("auth")) return std::nullopt;
    return *cli;
}

} // namespace SetupChecklist
