/*
 * Tests how a simulated setup reads its setting into step ids and then lays those steps over the
 * real setup rows. The parameterised cases cover the reading; the other tests send the rows of
 * realRows() through simulate() and compare what comes back. Progress is kept in the
 * SetupSimulation object: markDone() and chooseProject() change it and the next simulate() call
 * shows the change. The calls therefore have to come in that order, and each test builds a
 * simulation of its own.
 */
#include "setup/SetupSimulation.h"

#include "core/KivHome.h"
#include "setup/SetupProbe.h"
#include "support/QtPrint.h"
#include "support/SetupRowPrint.h"

#include <gtest/gtest.h>

namespace {

using State = SetupRow::State;
using Fix = SetupRow::Fix;

struct SettingCase {
    const char* name;
    const char* setting;
    bool simulating;
    QStringList ids;
    friend void PrintTo(const SettingCase& c, std::ostream* os) { *os << c.name; }
};

// Only the whole setting "1" stands for all the steps. Inside a list it is one more unknown name,
// so "1,cli" gives just cli. "CLI" matches no step, yet simulating() is still true: an empty id
// list does not mean that the simulation is off.
const SettingCase settingCases[] = {
    {"empty", "", false, {}},
    {"zero", "0", false, {}},
    {"one", "1", true, {"pavix", "cli", "voice", "model", "claude", "project"}},
    {"listWithBlanksAndUnknownNames", " \tcli , ,claude,wiki", true, {"cli", "claude"}},
    {"capitalsAreNotNames", "CLI", true, {}},
    {"oneInAList", "1,cli", true, {"cli"}},
    {"orderIsTheStepsOrder", "project,pavix", true, {"pavix", "project"}},
};

class SettingTest : public testing::TestWithParam<SettingCase> {};

TEST_P(SettingTest, ReadsTheSetting) {
    const SetupSimulation simulation(QString::fromUtf8(GetParam().setting));
    EXPECT_EQ(simulation.simulating(), GetParam().simulating);
    EXPECT_EQ(simulation.ids(), GetParam().ids);
}

INSTANTIATE_TEST_SUITE_P(Simulation, SettingTest, testing::ValuesIn(settingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each skeleton row becomes Ok with the detail "real " plus its id, so a test can tell by the text
// whether simulate() replaced a row or passed it through.
SetupRows realRows() {
    SetupRows rows = SetupProbe::skeleton();
    for (SetupRow& row : rows)
        row.set(State::Ok, "real " + row.id, {}, Fix::none());
    rows << SetupRow{"wiki", "Your wiki", State::Missing, "real wiki", {}, Fix::none(), Fix::none(), false};
    return rows;
}

const SetupRow* find(const SetupRows& rows, const char* id) {
    return SetupRowList::find(rows, QString::fromLatin1(id));
}

TEST(Simulation, SimulatedRowsAskForActionAndTheRestStayReal) {
    const SetupSimulation simulation("1");
    const SetupRows rows = simulation.simulate(realRows());
    ASSERT_EQ(rows.size(), 6);
    // The whole row is compared, so a change to its wording, button or required flag fails here
    // too. The real row went in as Ok with "real cli", which shows that the state is replaced and
    // not merged.
    EXPECT_EQ(*find(rows, "cli"), (SetupRow{"cli", "Pavix CLI installed and allowed", State::Missing,
                                            "Installed. Pavix still needs your permission.",
                                            "Click Allow in Pavix's alert. It only asks once.",
                                            Fix::run("Allow", "auth"), Fix::none(), true}));
    EXPECT_EQ(find(rows, "voice")->fix, Fix::run("Allow", "voice"));
    EXPECT_EQ(find(rows, "model")->detail,
              "No local Whisper model yet; Pavix downloads one when Capture first runs.");
    EXPECT_EQ(
        find(rows, "model")->help,
        QString::fromUtf8(
            "In Pavix: click your avatar \xe2\x86\x92 Settings (Ctrl+,) \xe2\x86\x92 Capture "
            "\xe2\x86\x92 Local Whisper Model \xe2\x86\x92 Choose\xe2\x80\xa6 (Turbo is recommended)."));
    EXPECT_EQ(find(rows, "claude")->fix, Fix::run("npm install", "brewClaude"));
    EXPECT_EQ(find(rows, "claude")->alt.kind, Fix::Kind::Open);
    EXPECT_EQ(find(rows, "project")->detail, "Using Kiv's own folder until you choose one.");
    EXPECT_EQ(find(rows, "wiki")->detail, "real wiki") << "the wiki is never simulated";
}

TEST(Simulation, TickedStepsStayDoneAndTheProjectShowsItsFolder) {
    SetupSimulation simulation("cli,project");
    simulation.markDone({"cli"});
    // Marking the same step a second time must change nothing; the row below is expected to be
    // plainly done.
    simulation.markDone({"cli"});
    SetupRows rows = simulation.simulate(realRows());
    EXPECT_EQ(*find(rows, "cli"), (SetupRow{"cli",
                                            "Pavix CLI installed and allowed",
                                            State::Ok,
                                            "Done (simulated)",
                                            {},
                                            Fix::none(),
                                            Fix::none(),
                                            true}));
    // The setting names only cli and project, so voice keeps its real text.
    EXPECT_EQ(find(rows, "voice")->detail, "real voice");

    // The folder lies under the home folder because the detail is expected in its short form: home
    // plus "/Code" is shown as "~/Code".
    const QString folder = KivHome::home() + "/Code";
    simulation.chooseProject(folder);
    rows = simulation.simulate(realRows());
    EXPECT_EQ(find(rows, "project")->detail, "~/Code: Claude Code needs to trust this folder.");
    EXPECT_EQ(find(rows, "project")->fix, Fix::run("Trust", "trust"));
    EXPECT_EQ(find(rows, "project")->alt, Fix::chooseFolder(QString::fromUtf8("Choose\xe2\x80\xa6")));
    simulation.markDone({"project"});
    EXPECT_EQ(find(simulation.simulate(realRows()), "project")->detail, "~/Code (simulated)");
}

// Without a chooseProject() call there is no folder to name, and the detail falls back to the home
// folder, "~".
TEST(Simulation, ProjectDoneWithoutAFolderShowsTheHomeSign) {
    SetupSimulation simulation("project");
    simulation.markDone({"project"});
    EXPECT_EQ(find(simulation.simulate(realRows()), "project")->detail, "~ (simulated)");
}

} // namespace
