/*
 * Turns lists of setup rows into what the checklist shows and compares the results: which steps
 * are listed, whether setup is ready, each subtitle and the buttons. The rows are built by hand
 * with only the fields a rule looks at, so no shell or background pass is involved. A row's fix
 * and alt become a primary and a secondary action, and a simulation then replaces these with ticks
 * for the steps it covers. The tests share no state and can run in any order.
 */
#include "setup/SetupChecklist.h"

#include "setup/SetupSimulation.h"
#include "support/QtPrint.h"
#include "support/SetupRowPrint.h"

#include <gtest/gtest.h>

namespace {

using State = SetupRow::State;
using Fix = SetupRow::Fix;
using Action = SetupChecklist::Action;
using Kind = SetupChecklist::Action::Kind;

// Builds a required row without fixes unless told otherwise. The text fields stay empty, so a test
// that needs detail or help sets them itself.
SetupRow row(const QString& id, State state, bool required = true, Fix fix = Fix::none(),
             Fix alt = Fix::none()) {
    SetupRow r;
    r.id = id;
    r.state = state;
    r.required = required;
    r.fix = fix;
    r.alt = alt;
    return r;
}

// Keeps the order of the rows, so comparing the result checks the order as well as the choice.
QStringList ids(const SetupRows& rows) {
    QStringList result;
    for (const SetupRow& r : rows)
        result << r.id;
    return result;
}

TEST(SetupChecklist, StepsOfEachId) {
    // A Step is compared as a whole: its symbol, its title and its reason, in that order.
    EXPECT_EQ(SetupChecklist::step("cli"),
              (SetupChecklist::Step{"terminal", "Install Pavix CLI", "Lets your agent follow your calls."}));
    EXPECT_EQ(SetupChecklist::step("claude").title, "Install Claude Code");
    EXPECT_EQ(SetupChecklist::step("wiki").symbol, "books.vertical");
    EXPECT_EQ(SetupChecklist::step("model").why, "Transcribes calls on this computer.");
    // An id without a step of its own still gets one: a plain circle, the id as title and no
    // reason.
    EXPECT_EQ(SetupChecklist::step("voice"), (SetupChecklist::Step{"circle", "voice", ""}));
}

TEST(SetupChecklist, ListsThreeStepsInTheRowsOrder) {
    // Only claude, cli and wiki have a place in the list. The model row is left out although it is
    // in the Warn state, and claude stays before cli because the rows came that way.
    SetupRows rows{row("voice", State::Ok), row("claude", State::Ok), row("model", State::Warn),
                   row("cli", State::Missing), row("project", State::Ok)};
    EXPECT_EQ(ids(SetupChecklist::stepRows(rows)), QStringList({"claude", "cli"})) << "no wiki row: two rows";
    rows << row("wiki", State::Missing, false);
    EXPECT_EQ(ids(SetupChecklist::stepRows(rows)), QStringList({"claude", "cli", "wiki"}));
}

TEST(SetupChecklist, FirstCheckLooksAtEveryRow) {
    // An empty list counts as the first check too, so nothing is reported before any row exists.
    EXPECT_TRUE(SetupChecklist::firstCheck({}));
    SetupRows skeleton{row("cli", State::Checking), row("voice", State::Checking),
                       row("claude", State::Checking)};
    EXPECT_TRUE(SetupChecklist::firstCheck(skeleton));
    skeleton[1].state = State::Ok; // only an unlisted row has left checking
    EXPECT_FALSE(SetupChecklist::firstCheck(skeleton));
}

TEST(SetupChecklist, ReadyWhenNoRequiredRowIsMissing) {
    SetupRows rows{row("cli", State::Ok), row("claude", State::Missing)};
    EXPECT_FALSE(SetupChecklist::ready(rows));
    rows[1].state = State::Ok;
    EXPECT_TRUE(SetupChecklist::ready(rows));
    // Neither addition blocks: wiki is missing but optional, and voice is required but only warns.
    rows << row("wiki", State::Missing, false) << row("voice", State::Warn);
    EXPECT_TRUE(SetupChecklist::ready(rows)) << "an optional missing row never counts";
    rows[0].state = State::Checking;
    EXPECT_TRUE(SetupChecklist::ready(rows)) << "checking is not missing";
    // An empty list is ready and, by the test above, also in its first check, so ready alone does
    // not tell that a pass has ended.
    EXPECT_TRUE(SetupChecklist::ready({}));
}

TEST(SetupChecklist, Subtitles) {
    SetupRow cli = row("cli", State::Ok);
    cli.detail = "Connected to Pavix.";
    cli.help = "Install, then click Allow in Pavix's alert.";
    EXPECT_EQ(SetupChecklist::subtitle(cli, {}), "Connected to Pavix.");
    cli.state = State::Checking;
    EXPECT_EQ(SetupChecklist::subtitle(cli, {}), QString::fromUtf8("Checking\xe2\x80\xa6"));
    // Waiting texts are keyed by row id. The one for cli takes the place of the general checking
    // text, and the one for model is ignored.
    EXPECT_EQ(SetupChecklist::subtitle(cli, {{"cli", "Waiting for you"}, {"model", "other"}}),
              "Waiting for you");
    cli.state = State::Missing;
    // The waiting text counts only while the row is checking. A missing row shows its help
    // instead, and without help the reason from its step.
    EXPECT_EQ(SetupChecklist::subtitle(cli, {{"cli", "Waiting"}}),
              "Install, then click Allow in Pavix's alert.");
    cli.help.clear();
    EXPECT_EQ(SetupChecklist::subtitle(cli, {}), "Lets your agent follow your calls.");
    // The detail set at the top is still there, but a warning without help shows the step's reason
    // and not that detail.
    cli.state = State::Warn;
    EXPECT_EQ(SetupChecklist::subtitle(cli, {}), "Lets your agent follow your calls.");
}

// One row of the table below. An empty optional means that no button is expected. The name becomes
// part of the test's name, so it must be unique and made of letters, digits and underscores.
struct ActionCase {
    const char* name;
    Fix fix;
    Fix alt;
    std::optional<Action> primary;
    std::optional<Action> secondary;
};

// Each case runs as its own test on a missing, required cli row, so the results differ only
// through fix and alt.
class RowActions : public testing::TestWithParam<ActionCase> {};

TEST_P(RowActions, MapFixesToButtons) {
    const SetupSimulation off("");
    const auto actions =
        SetupChecklist::actions(row("cli", State::Missing, true, GetParam().fix, GetParam().alt), off);
    EXPECT_EQ(actions.primary, GetParam().primary);
    EXPECT_EQ(actions.secondary, GetParam().secondary);
}

// The first flag of an Action marks a web address: http and https set it, a pavix link does not.
// The second marks an action that came from alt, and it stays set when the alt moves to first
// place for want of a fix. The last field is what the button acts on; it is empty for the folder
// chooser, which has nothing to carry.
INSTANTIATE_TEST_SUITE_P(
    Kinds, RowActions,
    testing::Values(
        ActionCase{"RunAndWebsite", Fix::run("Install", "installCLI"),
                   Fix::open("Website", "https://x.example"),
                   Action{Kind::Fix, "Install", false, false, "installCLI"},
                   Action{Kind::Open, "Website", true, true, "https://x.example"}},
        ActionCase{"PavixLinkIsNotExternal", Fix::open("Open Pavix", "pavix://preferences/integrations"),
                   Fix::none(),
                   Action{Kind::Open, "Open Pavix", false, false, "pavix://preferences/integrations"},
                   std::nullopt},
        ActionCase{"PlainWebIsExternal", Fix::open("Docs", "http://x.example"), Fix::copy("Copy", "npm i"),
                   Action{Kind::Open, "Docs", true, false, "http://x.example"},
                   Action{Kind::Copy, "Copy", false, true, "npm i"}},
        ActionCase{"NoFixMovesTheAltFirst", Fix::none(), Fix::open("Setup guide", "https://docs.example"),
                   Action{Kind::Open, "Setup guide", true, true, "https://docs.example"}, std::nullopt},
        ActionCase{"Folder", Fix::chooseFolder("Choose…"), Fix::run("Trust", "trust"),
                   Action{Kind::ChooseFolder, "Choose…", false, false, ""},
                   Action{Kind::Fix, "Trust", false, true, "trust"}},
        ActionCase{"Nothing", Fix::none(), Fix::none(), std::nullopt, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SetupChecklist, SimulatedStepsTickThemselvesOff) {
    const SetupSimulation simulation("cli,claude,project");
    const auto cli = SetupChecklist::actions(
        row("cli", State::Missing, true, Fix::run("Allow", "auth"), Fix::open("Help", "https://h.example")),
        simulation);
    // The command auth is dropped from the action, so a simulated button has nothing real left to
    // run.
    EXPECT_EQ(cli.primary, (Action{Kind::Tick, "Allow", false, false, ""}));
    EXPECT_EQ(cli.secondary, (Action{Kind::Tick, "Help", true, true, ""})) << "an open fix keeps its arrow";
    const auto none = SetupChecklist::actions(
        row("claude", State::Missing, true, Fix::none(), Fix::open("Website", "https://w.example")),
        simulation);
    // For a real step without a fix the alt would move to first place. Here a Done button is made
    // up instead, so that the step can still be ticked off.
    EXPECT_EQ(none.primary, (Action{Kind::Tick, "Done", false, false, ""})) << "no swap of the alt";
    EXPECT_EQ(none.secondary, (Action{Kind::Tick, "Website", true, true, ""}));
    EXPECT_EQ(SetupChecklist::actions(row("claude", State::Ok, true, Fix::run("x", "y")), simulation),
              SetupChecklist::Actions{})
        << "a ticked step has no buttons";
    // project is named in the simulation and still gets its real action, unlike the run and open
    // fixes above.
    const auto folder = SetupChecklist::actions(
        row("project", State::Missing, false, Fix::chooseFolder("Choose…")), simulation);
    EXPECT_EQ(folder.primary->kind, Kind::ChooseFolder) << "the folder chooser stays real";
    const auto real =
        SetupChecklist::actions(row("wiki", State::Missing, false, Fix::run("Retry", "wiki")), simulation);
    EXPECT_EQ(real.primary->kind, Kind::Fix) << "a step not simulated acts for real";
}

TEST(SetupChecklist, SimulationCaption) {
    EXPECT_EQ(SetupChecklist::simulationCaption(SetupSimulation("")), std::nullopt);
    EXPECT_EQ(SetupChecklist::simulationCaption(SetupSimulation("1")),
              "Simulation: buttons tick steps off and change nothing in Pavix or on this computer");
    // The names come out in the order of their ids, not in the order given: claude before wiki.
    EXPECT_EQ(SetupChecklist::simulationCaption("wiki,claude", {"wiki", "claude"}),
              "Simulation: Install Claude Code, Your Wiki is pretend; the rest is real");
    // The ids are put in order as cli, pavix, project. The last two have no step title here, so
    // they appear under their own ids.
    EXPECT_EQ(SetupChecklist::simulationCaption(SetupSimulation("project,pavix,cli")),
              "Simulation: Install Pavix CLI, pavix, project is pretend; the rest is real");
}

TEST(SetupChecklist, AuthorisationIsDueOnlyForTheAuthFixOfAMissingCli) {
    // The whole row is returned, wherever it stands in the list. Each case below breaks one
    // condition: another command, a row that is already checking, an open instead of a run, and no
    // rows.
    const SetupRow waiting = row("cli", State::Missing, true, Fix::run("Allow", "auth"));
    EXPECT_EQ(SetupChecklist::authDue({row("claude", State::Missing), waiting}), waiting);
    EXPECT_EQ(SetupChecklist::authDue({row("cli", State::Missing, true, Fix::run("Install", "installCLI"))}),
              std::nullopt);
    EXPECT_EQ(SetupChecklist::authDue({row("cli", State::Checking, true, Fix::run("Allow", "auth"))}),
              std::nullopt);
    EXPECT_EQ(SetupChecklist::authDue({row("cli", State::Missing, true, Fix::open("Allow", "auth"))}),
              std::nullopt);
    EXPECT_EQ(SetupChecklist::authDue({}), std::nullopt);
}

} // namespace
