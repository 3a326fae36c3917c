// A new user's first live launch: the setup window opens by itself and walks through the Pavix CLI
// (against the simulated Pavix build: allowed by itself, then its CLI server turned on through a Pavix
// deep link), Claude Code (a fake that is installed but signed in only later, noticed by the sign-in
// watch) and the wiki (which cannot be created at first), and closes on Done, running the learn script.
#include "app/App.h"
#include "core/KivConfig.h"
#include "core/KivHome.h"
#include "core/PavixCLI.h"
#include "core/PavixHost.h"
#include "model/PreviewModel.h"
#include "platform/Bundle.h"
#include "platform/Clipboard.h"
#include "platform/Environment.h"
#include "platform/Opener.h"
#include "setup/SetupChecks.h"
#include "support/Fakes.h"
#include "support/Recorders.h"
#include "support/SimulatedPavix.h"
#include "support/TempHome.h"
#include "support/Wait.h"
#include "ui/setup/SetupButton.h"
#include "ui/setup/SetupChecklistRow.h"
#include "ui/setup/SetupView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QUrlQuery>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

using State = SetupRow::State;

QWidget* setupWindow() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->windowTitle() == "Bring your agent into Pavix") return window;
    return nullptr;
}

SetupView* setupView() {
    QWidget* window = setupWindow();
    return window ? window->findChild<SetupView*>() : nullptr;
}

const SetupChecklistRow* listed(const QString& id) {
    SetupView* view = setupView();
    if (!view) return nullptr;
    for (const SetupChecklistRow* row : view->rows())
        if (row->row().id == id) return row;
    return nullptr;
}

State stateOf(const QString& id) {
    const SetupChecklistRow* row = listed(id);
    return row ? row->row().state : State::Checking;
}

SetupButton* buttonOf(const QString& id, const QString& title) {
    const SetupChecklistRow* row = listed(id);
    if (!row) return nullptr;
    for (SetupButton* button : row->buttons())
        if (button->text() == title) return button;
    return nullptr;
}

TEST(SetupWalkthrough, ANewUserIsWalkedThroughSetupOnTheFirstLiveLaunch) {
    TempHome home;
    const QString root = Environment::value("KIV_HOME");
    Bundle::setMainForTesting(KIV_BUNDLE_DIR);
    Environment::set("KIV_HOST", "prod");
    Environment::set("PAVIX_SIM_DOWNLOAD_STEP", "0.02");
    Environment::set("KIV_AGENT_STEP", "0.2");
    // The wiki's folder cannot be made while a plain file stands where its parent should be.
    const QString blocker = home.write("blocked", "not a folder");
    Environment::set("KIV_WIKI", blocker + "/wiki");
    const QString problem = SimulatedPavix::install(
        home, root,
        R"({"user": {"id": 4242, "short_name": "Sam", "email": "sam@example.org"}, "timeline": []})");
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    // A new user: nothing answered, setup never completed.
    QFile::remove(KivConfig::url());

    FakeCli claude = FakeCli::claude(home);
    Environment::set("PATH", home.file("bin") + ':' + Environment::value("PATH"));
    // Pavix runs: a process of its name.
    QDir().mkpath(home.file("pavix-process"));
    const QString pavix = home.file("pavix-process/Pavix");
    ASSERT_TRUE(QFile::copy("/bin/sleep", pavix));
    QProcess running;
    running.start(pavix, {"600"});
    ASSERT_TRUE(running.waitForStarted());
    // The CLI server's socket appears only once the user turns the server on in Pavix.
    const QString socket = PavixHost::named("prod")->socket;
    // A socket file this test makes goes with it, however the test ends.
    struct Made {
        QString path;
        bool armed = false;
        ~Made() {
            if (armed) QFile::remove(path);
        }
    } made{socket};

    RecordingOpener opener;
    RecordingClipboard clipboard;
    Opener::setShared(&opener);
    Clipboard::setShared(&clipboard);
    {
        AppDelegate delegate({"pavix-kiv", "--live", "--host", "prod"});
        delegate.applicationDidFinishLaunching();
        ASSERT_TRUE(waitFor([] { return setupWindow() && setupWindow()->isVisible(); }, 2))
            << "the setup window opens at once";

        // The first pass: the CLI is installed and only waits for permission, which the view asks for by
        // itself; Claude Code is installed but signed out; the wiki could not be made.
        ASSERT_TRUE(waitFor([] { return listed("wiki") != nullptr; }, 30));
        EXPECT_EQ(stateOf("wiki"), State::Missing);
        EXPECT_TRUE(listed("wiki")->subtitle()->text().contains("could not create"))
            << listed("wiki")->subtitle()->text().toStdString();
        ASSERT_TRUE(waitFor([] { return PavixCLI::answer() == QStringLiteral("allowed"); }, 30))
            << "the CLI authorisation started by itself and Pavix allowed it";

        // Allowed, but the CLI server is off: the row links into Pavix's settings. (The socket's path is
        // the machine's: a simulated Pavix run elsewhere may have turned its server on meanwhile.)
        ASSERT_TRUE(
            waitFor([] { return buttonOf("cli", "Open Integrations") || stateOf("cli") == State::Ok; }, 30));
        if (SetupButton* integrations = buttonOf("cli", "Open Integrations")) {
            EXPECT_FALSE(integrations->external()) << "a Pavix link, not a web page";
            integrations->click();
            ASSERT_EQ(opener.opened.size(), 1);
            const QUrl link = opener.opened.first();
            EXPECT_EQ(link.scheme(), "pavix");
            EXPECT_EQ(link.path(), "/integrations");
            const QRect frame = setupWindow()->frameGeometry();
            const QUrlQuery query(link);
            EXPECT_EQ(query.queryItemValue("left").toInt(), frame.x() + frame.width() + 12);
            EXPECT_EQ(query.queryItemValue("top").toInt(), frame.y());
            // The user turns the server on.
            if (!QFile::exists(socket)) made.armed = QFile(socket).open(QIODevice::WriteOnly);
        }

        // Claude Code: the row offers the sign-in command; once signed in, the watch notices by itself.
        ASSERT_EQ(stateOf("claude"), State::Missing);
        ASSERT_NE(buttonOf("claude", "Copy"), nullptr);
        buttonOf("claude", "Copy")->click();
        EXPECT_EQ(clipboard.texts, QStringList({"claude auth login"}));
        claude.setAnswer({"auth", "status"}, R"({"loggedIn": true, "authMethod": "claude.ai"})");
        ASSERT_TRUE(waitFor([] { return stateOf("claude") == State::Ok; }, 30)) << "the 3 s sign-in watch";

        // The wiki can be made now: the next pass makes it and the step goes away.
        QFile::remove(blocker);
        PreviewModel& model = delegate.model();
        ASSERT_TRUE(waitFor([&] { return !model.setupChecks().running(); }, 30));
        model.setupChecks().run();
        ASSERT_TRUE(waitFor([] { return listed("wiki") == nullptr && stateOf("cli") == State::Ok; }, 30));
        EXPECT_TRUE(QFile::exists(blocker + "/wiki/AGENTS.md"));

        // Everything required is there: Done is lit up, records setup as done and runs kiv-learn.
        SetupButton* done = setupView()->doneButton();
        EXPECT_EQ(done->kind(), SetupButton::Kind::Primary);
        done->click();
        EXPECT_FALSE(setupWindow()->isVisible());
        EXPECT_TRUE(SetupChecks::completed());
        EXPECT_TRUE(waitFor([&] { return QFile::exists(root + "/learn.jsonl"); }, 20)) << "kiv-learn ran";
        ASSERT_TRUE(waitFor([&] { return !model.setupChecks().running(); }, 30));
    }
    Opener::setShared(nullptr);
    Clipboard::setShared(nullptr);
    SimulatedPavix::stopAgent(root);
    running.kill();
    running.waitForFinished();
}

} // namespace
