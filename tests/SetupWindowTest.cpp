// The setup window's controller on the offscreen platform: one window for the life of the process,
// checks each time it is shown and when it becomes active after a while, "Done", and the launch-time
// decision with the 4 s steps run by the test.
#include "ui/setup/SetupWindow.h"

#include "core/KivConfig.h"
#include "setup/SetupChecks.h"
#include "support/ScriptedShell.h"
#include "support/TempHome.h"
#include "support/Wait.h"
#include "ui/setup/SetupButton.h"
#include "ui/setup/SetupView.h"

#include <QApplication>
#include <QFile>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

using State = SetupRow::State;

// Runs the window's controller with a scripted shell, a temporary folder and delays that the tests
// fire by hand. make() builds a chain in which the window uses the checks and the checks use the
// simulation, so teardown has to go the other way round.
class SetupWindowTest : public testing::Test {
protected:
    SetupWindowTest() {
        QFile::remove(KivConfig::url());
        temp.write("wiki/AGENTS.md", "# wiki\n");
    }
    // A pass or fix may still be running in the background, so each model gets up to 20 s to
    // finish before anything is destroyed. The windows go before the checks they refer to; the
    // simulations are members declared earlier and go last.
    ~SetupWindowTest() override {
        for (auto& checks : made)
            waitFor([&] { return !checks->running() && checks->fixing().isEmpty(); }, 20);
        windows.clear();
        made.clear();
        QFile::remove(KivConfig::url());
    }

    // Each object is held by a unique_ptr, so the references and pointers handed out here stay
    // valid when a later make() call grows the vectors.
    SetupWindow& make(const QString& simulate = {}) {
        simulations.push_back(std::make_unique<SetupSimulation>(simulate));
        SetupChecks::Services services;
        services.shell = shell.runner();
        PavixHost host = PavixHost::current();
        // The socket, models, wiki and root are all looked for in the temporary folder, so a Pavix
        // or a wiki on the machine does not affect the rows.
        host.socket = temp.file("pavix.sock");
        services.host = [host] { return host; };
        services.models = temp.file("models");
        services.wiki = temp.file("wiki");
        services.root = temp.file("root");
        services.simulation = simulations.back().get();
        made.push_back(std::make_unique<SetupChecks>(services));
        windows.push_back(std::make_unique<SetupWindow>(*made.back()));
        SetupWindow& window = *windows.back();
        window.setSchedule([this](double seconds, std::function<void()> block) {
            delays << seconds;
            pending.push_back(std::move(block));
        });
        return window;
    }
    SetupChecks& checks() { return *made.back(); }
    // A block may schedule another one: the 4 s look adds the 8 s look. The list is emptied before
    // the blocks run, so a new block waits for the next runPending() call and is neither run at
    // once nor added to a vector that is being looped over.
    void runPending() {
        auto blocks = std::move(pending);
        pending.clear();
        for (auto& block : blocks)
            block();
    }
    // Waits for the pass only, not for fixes. False means that the pass was still running after 20
    // s.
    bool settle() {
        return waitFor([&] { return !checks().running(); }, 20);
    }

    TempHome temp;
    ScriptedShell shell = ScriptedShell::setUpMachine(false);
    std::vector<std::unique_ptr<SetupSimulation>> simulations;
    std::vector<std::unique_ptr<SetupChecks>> made;
    std::vector<std::unique_ptr<SetupWindow>> windows;
    // Never cleared, so it holds each delay asked for since the test began; {4, 4} is the whole
    // history of two looks.
    QList<double> delays;
    std::vector<std::function<void()>> pending;
};

TEST_F(SetupWindowTest, ShowMakesOneWindowAndChecksEachTime) {
    SetupWindow& setup = make();
    EXPECT_EQ(setup.window(), nullptr) << "made on first use";
    setup.show();
    QWidget* window = setup.window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Bring your agent into Pavix");
    EXPECT_EQ(window->size(), QSize(600, 390));
    EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "not resizable";
    EXPECT_TRUE(checks().running());
    ASSERT_TRUE(settle());
    // This command serves as the counter of passes, since a pass looks for Claude Code with it.
    const int passes = shell.count("command -v claude");
    window->close();
    EXPECT_FALSE(window->isVisible());
    setup.show(QStringLiteral("claude"));
    EXPECT_EQ(setup.window(), window) << "the same window comes back";
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(settle());
    EXPECT_GT(shell.count("command -v claude"), passes) << "a new pass";
    EXPECT_FALSE(setup.view()->rows().isEmpty()) << "the same full checklist whatever the step";
}

TEST_F(SetupWindowTest, AMinimisedWindowIsRestored) {
    SetupWindow& setup = make();
    setup.show();
    ASSERT_TRUE(settle());
    setup.window()->showMinimized();
    setup.show();
    EXPECT_FALSE(setup.window()->isMinimized());
}

TEST_F(SetupWindowTest, BecomingActiveChecksOnlyAfterThreeSeconds) {
    SetupWindow& setup = make();
    setup.show();
    ASSERT_TRUE(settle());
    QWidget* window = setup.window();
    // Taking the active state away and giving it back is what makes the window become active anew.
    QApplication::setActiveWindow(nullptr);
    QApplication::setActiveWindow(window);
    EXPECT_FALSE(checks().running()) << "within 3 s of the last pass";
    // Just over the three seconds, so the next activation is allowed to start a pass.
    QTest::qWait(3100);
    const int passes = shell.count("command -v claude");
    QApplication::setActiveWindow(nullptr);
    QApplication::setActiveWindow(window);
    EXPECT_TRUE(checks().running()) << "more than 3 s after the last pass";
    // The window becomes active again in the middle of a pass. The short wait after settling gives
    // a wrongly queued second pass time to start before the passes are counted.
    QApplication::setActiveWindow(nullptr);
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(settle());
    QTest::qWait(100);
    ASSERT_TRUE(settle());
    EXPECT_EQ(shell.count("command -v claude"), passes + 1) << "while a pass runs, none is added";
}

TEST_F(SetupWindowTest, DoneCompletesSetupClosesAndLearns) {
    SetupWindow& setup = make();
    setup.show();
    ASSERT_TRUE(settle());
    EXPECT_FALSE(SetupChecks::completed());
    setup.view()->doneButton()->click();
    EXPECT_TRUE(SetupChecks::completed());
    EXPECT_FALSE(setup.window()->isVisible());
    // The learn script is started after the click, so the test waits until it is the newest
    // command in the shell's record.
    EXPECT_TRUE(
        waitFor([&] { return shell.count("'") > 0 && shell.commands().last().contains("kiv-learn"); }, 10));
}

TEST_F(SetupWindowTest, DoneInTheSimulationStartsNoLearning) {
    SetupWindow& setup = make("1");
    setup.show();
    ASSERT_TRUE(settle());
    setup.done();
    EXPECT_TRUE(SetupChecks::completed());
    // That something does not start can only be seen after giving it time to start. Completion is
    // still recorded, as the line above checks.
    QTest::qWait(300);
    for (const QString& command : shell.commands())
        EXPECT_FALSE(command.contains("kiv-learn")) << command.toStdString();
}

// The constructor removed the config, so setup was never completed. The window then opens without
// a delayed look, which is why nothing is pending.
TEST_F(SetupWindowTest, ANewUserSeesTheWindowAtOnce) {
    SetupWindow& setup = make();
    setup.showIfNeeded();
    ASSERT_NE(setup.window(), nullptr);
    EXPECT_TRUE(setup.window()->isVisible());
    EXPECT_TRUE(pending.empty());
}

TEST_F(SetupWindowTest, AfterSetupTheWindowOpensOnlyForAMissingRequiredStep) {
    // Has to be stored before showIfNeeded(), which otherwise treats the user as new and opens the
    // window at once.
    KivConfig::set("setupCompleted", QJsonValue(true));
    SetupWindow& setup = make();
    setup.showIfNeeded();
    EXPECT_EQ(setup.window(), nullptr);
    ASSERT_TRUE(settle());
    EXPECT_EQ(delays, QList<double>({4}));
    SetupRow cli{"cli", {}, State::Ok, {}, {}, {}, {}, true};
    SetupRow claude{"claude", {}, State::Ok, {}, {}, {}, {}, true};
    // The rows are set only after the real pass has settled, since its results would replace them,
    // and before runPending(), which is when the decision is made.
    checks().setRows({cli, claude});
    runPending();
    EXPECT_EQ(setup.window(), nullptr) << "both required steps there: checked, never shown";

    // Asking again starts a fresh pass and a fresh delay. This time one missing required step is
    // enough to open the window.
    setup.showIfNeeded();
    ASSERT_TRUE(settle());
    claude.state = State::Missing;
    checks().setRows({cli, claude});
    runPending();
    ASSERT_NE(setup.window(), nullptr);
    EXPECT_TRUE(setup.window()->isVisible());
}

TEST_F(SetupWindowTest, APassLongerThanEightSecondsShowsNothing) {
    KivConfig::set("setupCompleted", QJsonValue(true));
    shell.answer("command -v claude", {1, {}, {}, false}, 1.5); // a slow pass
    SetupWindow& setup = make();
    setup.showIfNeeded();
    ASSERT_TRUE(checks().running());
    // Neither delay is really waited for. Both looks run within moments, while the slow answer of
    // 1.5 s keeps the pass going.
    runPending(); // 4 s: still running, once more 4 s later
    EXPECT_EQ(delays, QList<double>({4, 4}));
    runPending(); // 8 s: still running
    EXPECT_EQ(setup.window(), nullptr);
    ASSERT_TRUE(settle());
    EXPECT_GT(checks().missingRequired(), 0) << "Claude Code is missing, yet nothing opened";
    EXPECT_TRUE(pending.empty());
}

// Differs from the test above only in when the pass ends: here it settles between the two looks,
// so the second one finds a finished pass with a missing step and opens the window.
TEST_F(SetupWindowTest, TheSecondLookShowsTheWindowWhenThePassEndedMissingAStep) {
    KivConfig::set("setupCompleted", QJsonValue(true));
    shell.answer("command -v claude", {1, {}, {}, false}, 1.0);
    SetupWindow& setup = make();
    setup.showIfNeeded();
    runPending(); // still running at 4 s
    ASSERT_TRUE(settle());
    ASSERT_GT(checks().missingRequired(), 0);
    runPending(); // 8 s: done, a required step missing
    ASSERT_NE(setup.window(), nullptr);
    EXPECT_TRUE(setup.window()->isVisible());
}

} // namespace
