// The setup window's content against a setup checks model whose rows the test sets: what shows before
// and after the first pass, the rows, their buttons and what those do, "Done", the automatic Pavix CLI
// authorisation, and renders of the four screenshot samples.
#include "ui/setup/SetupView.h"

#include "core/KivConfig.h"
#include "platform/Clipboard.h"
#include "platform/Clock.h"
#include "platform/Opener.h"
#include "setup/SetupChecks.h"
#include "support/QtPrint.h"
#include "support/Recorders.h"
#include "support/TempHome.h"
#include "ui/RenderToPng.h"
#include "ui/setup/SetupButton.h"
#include "ui/setup/SetupChecklistRow.h"
#include "ui/setup/SetupWisp.h"

#include <QFile>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using State = SetupRow::State;
using Fix = SetupRow::Fix;
using Kind = SetupButton::Kind;

// The PNGs are written to the build folder for a person to look at; no test here compares their
// pixels.
const QString renders = QStringLiteral(KIV_BUILD_DIR "/renders");

// The id serves as the title too, and help is left unset, so a missing step's subtitle has to come
// from the view's own text for that id.
SetupRow row(const QString& id, State state, bool required = true, Fix fix = Fix::none(),
             Fix alt = Fix::none()) {
    SetupRow r;
    r.id = id;
    r.title = id;
    r.state = state;
    r.required = required;
    r.fix = fix;
    r.alt = alt;
    return r;
}

// A host without a CLI, so the authorisation fix ends at once without running anything.
SetupChecks::Services quiet(SetupSimulation* simulation) {
    SetupChecks::Services services;
    services.host = [] {
        PavixHost host = PavixHost::current();
        host.cliName = "pavix-none-here";
        host.label = "Nowhere";
        return host;
    };
    // Replaces the shell with one fixed result whatever the command, so what is installed on the
    // machine cannot change a test.
    services.shell = [](const QString&, double) { return ShellResult{1, {}, {}, false}; };
    services.simulation = simulation;
    return services;
}

class SetupViewTest : public testing::Test {
protected:
    SetupViewTest() : checks(quiet(&off)) {
        Opener::setShared(&opener);
        Clipboard::setShared(&clipboard);
        // The config file outlives a single test, so one left by an earlier test would be read by
        // this one.
        QFile::remove(KivConfig::url());
    }
    // The recorders are members and die after this body has run, so the shared pointers to them
    // are cleared first. The wait that follows is bounded: 50 rounds of 20 ms, about a second,
    // after which the model goes in any case.
    ~SetupViewTest() override {
        Opener::setShared(nullptr);
        Clipboard::setShared(nullptr);
        // Let a fix started in the background come back before the model goes.
        for (int i = 0; i < 50 && !checks.fixing().isEmpty(); ++i)
            QTest::qWait(20);
    }

    // The schedule is replaced before show(), so delayed work is collected from the start and
    // nothing waits on a real timer. The delay at an index of delays belongs to the block at the
    // same index of pending, and a block runs only when a test calls it.
    std::unique_ptr<SetupView> view(std::function<void()> close = {}) {
        auto made = std::make_unique<SetupView>(checks, std::move(close));
        made->setSchedule([this](double seconds, std::function<void()> block) {
            delays << seconds;
            pending.push_back(std::move(block));
        });
        made->show();
        return made;
    }
    static QStringList titles(const SetupView& v) {
        QStringList result;
        for (const SetupChecklistRow* r : v.rows())
            result << r->row().id;
        return result;
    }

    // Has to stay above checks: the constructor hands its address to checks, and members are
    // destroyed in reverse order, so the simulation is still there when checks goes.
    SetupSimulation off{""};
    SetupChecks checks;
    RecordingOpener opener;
    RecordingClipboard clipboard;
    QList<double> delays;
    std::vector<std::function<void()>> pending;
};

// An empty list and the untouched skeleton both count as "no pass yet". One changed row is enough
// to end the spinner, even a row that is not listed, and the two listed rows then appear while
// they still say that they are being checked. An empty list brings the spinner back.
TEST_F(SetupViewTest, SpinsUntilTheFirstPassIsPublished) {
    auto v = view();
    EXPECT_TRUE(v->showsChecking()) << "no rows";
    checks.setRows(SetupChecks::skeleton());
    EXPECT_TRUE(v->showsChecking()) << "the skeleton";
    EXPECT_TRUE(v->rows().isEmpty()) << "never an empty card";
    SetupRows rows = SetupChecks::skeleton();
    rows[1].state = State::Ok; // only the voice row, which is not listed, is done
    checks.setRows(rows);
    EXPECT_FALSE(v->showsChecking());
    EXPECT_EQ(titles(*v), QStringList({"cli", "claude"}));
    for (const SetupChecklistRow* r : v->rows())
        EXPECT_EQ(r->subtitle()->text(), QString::fromUtf8("Checking\xe2\x80\xa6"));
    checks.setRows({});
    EXPECT_TRUE(v->showsChecking());
}

TEST_F(SetupViewTest, DoneLightsUpOnceNoRequiredStepIsMissing) {
    bool closed = false;
    auto v = view([&] { closed = true; });
    // Claude is missing here and Ok in the second list, while the wiki stays missing in both. Only
    // claude can therefore be what turns the button from Secondary to Primary.
    checks.setRows(
        {row("cli", State::Ok), row("claude", State::Missing), row("wiki", State::Missing, false)});
    EXPECT_EQ(v->doneButton()->kind(), Kind::Secondary);
    EXPECT_EQ(titles(*v), QStringList({"cli", "claude", "wiki"}));
    checks.setRows({row("cli", State::Ok), row("claude", State::Ok), row("wiki", State::Missing, false)});
    EXPECT_EQ(v->doneButton()->kind(), Kind::Primary) << "the optional wiki row does not count";
    EXPECT_FALSE(v->doneButton()->small());
    v->doneButton()->click();
    EXPECT_TRUE(closed);
}

TEST_F(SetupViewTest, OnlyTheWikiRowIsOptional) {
    auto v = view();
    checks.setRows({row("cli", State::Missing, true, Fix::run("Install", "installCLI")),
                    row("claude", State::Ok), row("wiki", State::Missing, false, Fix::run("Retry", "wiki"))});
    const auto rows = v->rows();
    ASSERT_EQ(rows.size(), 3);
    // Looks through all labels below the row for the exact text, so the check does not depend on
    // where in the row the badge sits.
    auto hasBadge = [](const SetupChecklistRow* r) {
        for (const QLabel* label : r->findChildren<QLabel*>())
            if (label->text() == "Optional") return true;
        return false;
    };
    EXPECT_FALSE(hasBadge(rows[0]));
    EXPECT_TRUE(hasBadge(rows[2]));
    EXPECT_EQ(rows[0]->subtitle()->text(), "Lets your agent follow your calls.") << "no help: the reason";
    ASSERT_EQ(rows[1]->buttons().size(), 0) << "a done row without actions";
    ASSERT_EQ(rows[0]->buttons().size(), 1);
    EXPECT_EQ(rows[0]->buttons()[0]->kind(), Kind::Primary);
    EXPECT_TRUE(rows[0]->buttons()[0]->small());
}

TEST_F(SetupViewTest, ButtonsOpenCopyAndShowArrowsForWebLinks) {
    auto v = view();
    checks.setRows(
        {row("cli", State::Missing, true, Fix::open("Open Pavix", "pavix://preferences/integrations"),
             Fix::copy("Copy", "ln -s pavix")),
         row("claude", State::Missing, true, Fix::none(), Fix::open("Website", "https://claude.example/x"))});
    const auto rows = v->rows();
    ASSERT_EQ(rows[0]->buttons().size(), 2);
    // The main action comes last: the alt, Copy, is button 0 and the fix, Open Pavix, is button 1,
    // although the row was built with the fix first. Picking buttons by index relies on this
    // order.
    SetupButton* copy = rows[0]->buttons()[0];
    SetupButton* pavix = rows[0]->buttons()[1];
    EXPECT_EQ(copy->kind(), Kind::Secondary);
    EXPECT_FALSE(pavix->external()) << "a Pavix deep link shows no arrow";
    ASSERT_EQ(rows[1]->buttons().size(), 1) << "the alt alone, as the primary";
    SetupButton* website = rows[1]->buttons()[0];
    EXPECT_TRUE(website->external());
    EXPECT_EQ(website->kind(), Kind::Primary);

    // Copy must reach only the clipboard; the opener's count of two further down would show a
    // stray link. The website is clicked before Pavix, so it is opened[0].
    copy->click();
    EXPECT_EQ(clipboard.texts, QStringList({"ln -s pavix"}));
    website->click();
    pavix->click();
    ASSERT_EQ(opener.opened.size(), 2);
    EXPECT_EQ(opener.opened[0], QUrl("https://claude.example/x"));
    // No visible setup window: the link goes without a position, to the build's own scheme.
    EXPECT_EQ(opener.opened[1].toString(), PavixHost::current().scheme + "://preferences/integrations");
    SetupView::open("not a url at all");
    EXPECT_EQ(opener.opened.size(), 2) << "a text that does not parse is dropped";
}

TEST_F(SetupViewTest, FixButtonsRunTheModelsFixAndTheFolderChooserSetsTheProject) {
    auto v = view();
    const QString folder = TempHome::processHome() + "/projects";
    QDir().mkpath(folder);
    // Counts the calls so that the same chooser can play both outcomes: the first call returns the
    // folder, later ones return nothing, as a cancelled dialog would.
    int asked = 0;
    v->setChooseFolder([&](QWidget*) -> std::optional<QString> {
        ++asked;
        return asked == 1 ? std::optional(folder) : std::nullopt;
    });
    checks.setRows({row("cli", State::Missing, true, Fix::run("Allow", "auth")), row("claude", State::Ok),
                    row("project", State::Missing, false, Fix::chooseFolder("Choose…"))});
    // Checked straight after the click, without a wait: the host has no CLI, so the fix ends soon
    // and its entry would be gone again.
    v->rows()[0]->buttons()[0]->click();
    EXPECT_TRUE(checks.fixing().contains("auth"));
    // The two collections use different keys: fixing() holds the name of the action, "auth", while
    // waiting() is looked up by the id of the row, "cli".
    EXPECT_EQ(checks.waiting().value("cli"),
              QString::fromUtf8("Waiting for you to click Allow in Pavix's alert\xe2\x80\xa6"));
    // The project row is not listed; its action is carried out the same way.
    const SetupRow project = row("project", State::Missing, false, Fix::chooseFolder("Choose…"));
    // The primary action can be dereferenced because this row has a fix; a row without any action
    // would have none.
    v->perform(project, *SetupChecklist::actions(project, off).primary);
    EXPECT_EQ(KivConfig::string("project"), folder);
    // Clears the folder stored by the first choice. Otherwise the last check could not tell a
    // cancelled dialog from one that chose the same folder again.
    QFile::remove(KivConfig::url());
    v->perform(project, *SetupChecklist::actions(project, off).primary);
    EXPECT_EQ(KivConfig::string("project"), std::nullopt) << "cancelled: nothing changes";
}

TEST_F(SetupViewTest, AsksPavixForPermissionOnceByItself) {
    auto v = view();
    EXPECT_FALSE(v->askedPavix());
    checks.setRows(
        {row("cli", State::Missing, true, Fix::run("Install", "installCLI")), row("claude", State::Ok)});
    EXPECT_TRUE(pending.empty()) << "the CLI is not installed yet";
    // The fix decides: a missing cli row that offers "installCLI" schedules nothing, while one
    // that offers "auth" schedules the request 0.8 s later.
    const SetupRow waiting = row("cli", State::Missing, true, Fix::run("Allow", "auth"));
    checks.setRows({waiting, row("claude", State::Ok)});
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(delays, QList<double>({0.8}));
    // The flag is set when the request is scheduled, not when it runs. That is what keeps the next
    // setRows() call, with the same waiting row, from adding a second block.
    EXPECT_TRUE(v->askedPavix());
    checks.setRows({waiting, row("claude", State::Missing)});
    EXPECT_EQ(pending.size(), 1u) << "at most once per view";
    EXPECT_TRUE(checks.fixing().isEmpty());
    // Runs the delayed block by hand; until now no fix had started.
    pending[0]();
    EXPECT_TRUE(checks.fixing().contains("auth"));
}

TEST_F(SetupViewTest, SimulationCaption) {
    SetupSimulation simulation("1");
    SetupChecks simulated(quiet(&simulation));
    SetupView shown(simulated);
    // isHidden() is asked because this view is never shown: isVisible() would be false for the
    // caption in either case.
    EXPECT_FALSE(shown.caption()->isHidden());
    EXPECT_EQ(shown.caption()->text(),
              "Simulation: buttons tick steps off and change nothing in Pavix or on this computer");
    EXPECT_TRUE(view()->caption()->isHidden()) << "no simulation, no caption";
}

TEST_F(SetupViewTest, RendersTheFourSamples) {
    // The clock stands still, so the pictures do not depend on the moment at which the test runs.
    // It is declared outside the loop because each view and the orb keep using it.
    const ManualClock clock(978'307'200'000 + 400);
    for (const QString state : {"done", "waiting", "todo", "other"}) {
        // A model of its own for each sample, so no rows carry over from the sample before.
        SetupChecks sampled(quiet(&off));
        sampled.sample(state);
        SetupView shown(sampled);
        shown.setClock(&clock);
        const QImage image = RenderToPng::render(shown, 1);
        EXPECT_EQ(image.size(), QSize(600, 390));
        ASSERT_TRUE(RenderToPng::save(shown, renders + "/setup-" + state + ".png"));
        EXPECT_EQ(shown.rows().size(), 2) << state.toStdString();
    }
    // The orb, four times as fine, to look at its panes.
    SetupWisp wisp;
    wisp.setClock(&clock);
    ASSERT_TRUE(RenderToPng::save(wisp, renders + "/setup-wisp@4x.png", 4));
    ASSERT_TRUE(RenderToPng::save(wisp, renders + "/setup-wisp@10x.png", 10));
}

} // namespace
