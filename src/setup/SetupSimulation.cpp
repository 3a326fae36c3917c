/*
 * Replaces chosen checklist rows with staged ones, so the setup steps can be walked through
 * without touching the machine. The setting is parsed once in the constructor and fixes which ids
 * are simulated. After that only the ticked-off ids and the chosen folder change, and both are
 * guarded by one mutex. simulate() copies that state and builds a new list, taking each row from
 * the input, from pretend() or from a ticked form.
 */
#include "setup/SetupSimulation.h"

#include "core/KivConfig.h"
#include "platform/Environment.h"
#include "setup/SetupProbe.h"
#include "text/TextChars.h"

using State = SetupRow::State;
using Fix = SetupRow::Fix;
namespace Texts = SetupProbe::Texts;

// An empty setting or "0" turns simulation off, "1" selects every step, and anything else is a
// comma-separated list of step ids. For " cli,foo" the item is trimmed to "cli" and "foo" is
// ignored.
SetupSimulation::SetupSimulation(const QString& setting)
    : setting_(setting), simulating_(!setting.isEmpty() && setting != QLatin1String("0")) {
    if (!simulating_) return;
    if (setting == QLatin1String("1")) {
        ids_ = steps();
        return;
    }
    QSet<QString> named;
    for (const QString& item : setting.split(',', Qt::SkipEmptyParts))
        named.insert(TextChars::trimmedSpacesAndTabs(item).toString());
    // Walking steps() instead of the setting gives the fixed order and drops duplicates and
    // unknown names.
    for (const QString& step : steps())
        if (named.contains(step)) ids_ << step;
}

SetupSimulation& SetupSimulation::shared() {
    static SetupSimulation simulation(Environment::value("KIV_SETUP_SIMULATE"));
    return simulation;
}

const QStringList& SetupSimulation::steps() {
    static const QStringList ids{"pavix", "cli", "voice", "model", "claude", "project"};
    return ids;
}

SetupRows SetupSimulation::simulate(const SetupRows& rows) const {
    QSet<QString> done;
    std::optional<QString> project;
    {
        // The lock covers just the two copies, so rows are built without blocking markDone() or
        // chooseProject(), and one pass sees one consistent state.
        std::lock_guard lock(lock_);
        done = done_;
        project = project_;
    }
    SetupRows result;
    for (const SetupRow& row : rows) {
        if (!simulates(row.id)) {
            result << row;
            continue;
        }
        if (!done.contains(row.id)) {
            result << pretend(row, project);
            continue;
        }
        SetupRow ticked = row;
        const QString detail =
            row.id == QLatin1String("project")
                ? (project ? KivConfig::tilde(*project) : QStringLiteral("~")) + " (simulated)"
                : QStringLiteral("Done (simulated)");
        ticked.set(State::Ok, detail, {}, Fix::none());
        // set() leaves `alt` alone, so the real row's second button has to be cleared separately.
        ticked.alt = Fix::none();
        result << ticked;
    }
    return result;
}

SetupRow SetupSimulation::pretend(const SetupRow& real, const std::optional<QString>& project) const {
    SetupRow row = real;
    row.alt = Fix::none();
    if (row.id == QLatin1String("cli")) {
        row.set(State::Missing, Texts::cliNeedsPermission(), Texts::cliNeedsPermissionHelp(),
                Fix::run("Allow", "auth"));
    } else if (row.id == QLatin1String("voice")) {
        row.set(State::Warn, Texts::voiceNotAsked(), {}, Fix::run("Allow", "voice"));
    } else if (row.id == QLatin1String("model")) {
        row.set(State::Warn, "No local Whisper model yet; Pavix downloads one when Capture first runs.",
                QString::fromUtf8("In Pavix: click your avatar \xe2\x86\x92 Settings (Ctrl+,)") +
                    QString::fromUtf8(" \xe2\x86\x92 Capture \xe2\x86\x92 Local Whisper Model \xe2\x86\x92 "
                                      "Choose\xe2\x80\xa6 (Turbo is recommended)."),
                Fix::none());
    } else if (row.id == QLatin1String("claude")) {
        row.set(State::Missing, Texts::noClaude(), Texts::claudeInstallHelp(),
                Fix::run(Texts::npmInstall(), "brewClaude"));
        row.alt = Fix::open("Website", QLatin1String(Texts::setupPage));
    } else if (row.id == QLatin1String("project") && !project) {
        // The project step has two stages: with no folder it offers the chooser, and once
        // chooseProject() has stored one it asks for trust. Choosing alone does not tick the row
        // off; that takes markDone().
        row.set(State::Warn, Texts::ownFolder(), {}, Fix::chooseFolder(Texts::choose()));
    } else if (row.id == QLatin1String("project")) {
        row.set(State::Warn, Texts::trustDetail(KivConfig::tilde(*project)), Texts::trustHelp(),
                Fix::run("Trust", "trust"));
        row.alt = Fix::chooseFolder(Texts::choose());
    }
    return row;
}

void SetupSimulation::markDone(const QStringList& ids) {
    std::lock_guard lock(lock_);
    for (const QString& id : ids)
        done_.insert(id);
}

void SetupSimulation::chooseProject(const QString& folder) {
    std::lock_guard lock(lock_);
    project_ = folder;
}
