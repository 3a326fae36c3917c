/*
 * Drives the setup model with a scripted shell, a fake Pavix CLI and temporary folders, mostly to
 * see what happens when its background jobs overlap. A pass started by run() publishes new rows
 * when it ends; a fix, a download or a sign-in probe runs beside it and may lead to a further
 * pass. The tests start a job, wait until its flag clears, then read the rows or count the
 * commands the shell was given. Answers with a delay keep one job open long enough for another to
 * meet it. The config, the trust file and the CLI's folder are shared between tests, so the
 * fixture clears them before and after each one.
 */
#include "setup/SetupChecks.h"

#include "core/ClaudeTrust.h"
#include "core/KivConfig.h"
#include "core/KivHome.h"
#include "core/PavixHost.h"
#include "platform/Bundle.h"
#include "platform/Environment.h"
#include "setup/SetupProbe.h"
#include "support/Fakes.h"
#include "support/GitRepo.h"
#include "support/QtPrint.h"
#include "support/ScriptedShell.h"
#include "support/SetupRowPrint.h"
#include "support/TempHome.h"
#include "support/Wait.h"
#include "text/ShellQuote.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <mutex>

namespace {

using State = SetupRow::State;
using Fix = SetupRow::Fix;

// A Pavix CLI that answers `state` and runs `capture` (the model download) as the test says, recording
// each download in a file beside itself.
void writeCli(const QString& capture) {
    const QString path = PavixHost::linkDir() + "/pavix";
    QDir().mkpath(PavixHost::linkDir());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The arguments are written down before the test's own commands run, so a download that fails
    // is recorded as well. The exit code of those commands becomes that of the CLI.
    file.write(("#!/bin/sh\ncase \"$1\" in\nstate) echo '{}' ;;\ncapture) echo \"$*\" >> \"$0.downloads\"\n" +
                capture + "\n;;\nesac\n")
                   .toUtf8());
    file.close();
    // The file is started as a program, so it needs the execute permission besides read and write.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Each start of a download adds one line, so the number of newlines is the number of starts.
int downloads() {
    const QByteArray text = readFile(PavixHost::linkDir() + "/pavix.downloads");
    return int(text.count('\n'));
}

class ChecksTest : public testing::Test {
protected:
    ChecksTest() {
        clean();
        // With AGENTS.md in place a pass does not need the slow wiki script; the test that wants
        // that script to run removes the file.
        temp.write("wiki/AGENTS.md", "# wiki\n");
        host = PavixHost::current();
        // Only the socket is replaced. Writing a file at this path is then enough to make Pavix
        // look present.
        host.socket = temp.file("pavix.sock");
    }
    // Nothing of a model may still run in the background when the test ends.
    ~ChecksTest() override {
        // One round is not enough, since a job that ends can start another: a fix leads to a pass,
        // and a pass can start a download or a listing. The 200 ms let such a follower begin, and
        // the second round waits for it.
        for (const auto& checks : made)
            waitFor([&] { return idle(*checks); }, 20);
        QTest::qWait(200);
        for (const auto& checks : made)
            waitFor([&] { return idle(*checks); }, 20);
        // The models go first, while the shell, the simulations and the lock that their services
        // refer to still exist, and before the shared files are removed.
        made.clear();
        clean();
    }
    // Five kinds of work have their own flags, and the model is at rest only when none is set. A
    // download record may remain after its end, so its running flag is what counts.
    static bool idle(const SetupChecks& checks) {
        return !checks.running() && !checks.mcpLoading() && checks.fixing().isEmpty() && !checks.probing() &&
               !(checks.modelDownload() && checks.modelDownload()->running);
    }
    void clean() {
        QDir(PavixHost::linkDir()).removeRecursively();
        QFile::remove(KivConfig::url());
        QFile::remove(ClaudeTrust::configPath());
    }

    // The fixture owns the model and the simulation it points to; the caller gets a plain pointer
    // that is good until the test ends. The vectors hold unique_ptr, so adding a second model
    // moves the owners but not the objects.
    SetupChecks* make(const QString& simulate = {}) {
        simulations.push_back(std::make_unique<SetupSimulation>(simulate));
        SetupSimulation* simulation = simulations.back().get();
        SetupChecks::Services services;
        services.stopAgent = [this](const QString& id) {
            // The callback may come from a background thread, so the list is guarded here and in
            // stoppedAgents().
            std::lock_guard lock(stoppedLock);
            stopped << id;
        };
        services.shell = shell.runner();
        // The host is copied when the model is made; changes to the fixture's host after that do
        // not reach the model.
        services.host = [h = host] { return h; };
        services.models = temp.file("models");
        services.wiki = temp.file("wiki");
        services.simulation = simulation;
        services.root = temp.file("root");
        made.push_back(std::make_unique<SetupChecks>(services));
        return made.back().get();
    }
    // Pavix runs, the CLI is allowed and answers: the cli row is ok and the model row offers the download.
    void workingCli(const QString& capture = "exit 0") {
        // Exit code 0 is how pgrep reports that it found a process.
        shell.answer("/usr/bin/pgrep", 0);
        KivConfig::set("pavixCLI", QJsonValue("allowed"));
        temp.write("pavix.sock", "");
        writeCli(capture);
    }
    // Waits for passes only; a fix, a download or a listing may still be going on. It returns at
    // once if no pass has started, so run() has to come first.
    static bool settle(SetupChecks& checks, double seconds = 20) {
        return waitFor([&] { return !checks.running(); }, seconds);
    }
    // An unknown id gives an empty row, so the test fails on a comparison instead of on a null
    // pointer. Take a copy before anything that may replace the rows, as the auth test does.
    static const SetupRow& row(const SetupChecks& checks, const char* id) {
        static const SetupRow none;
        const SetupRow* found = SetupRowList::find(checks.rows(), QString::fromLatin1(id));
        return found ? *found : none;
    }
    QStringList stoppedAgents() {
        std::lock_guard lock(stoppedLock);
        return stopped;
    }

    TempHome temp;
    ScriptedShell shell = ScriptedShell::setUpMachine(false);
    PavixHost host;
    std::vector<std::unique_ptr<SetupSimulation>> simulations;
    std::vector<std::unique_ptr<SetupChecks>> made;
    std::mutex stoppedLock;
    QStringList stopped;
};

TEST_F(ChecksTest, APassShowsTheSkeletonThenPublishesInTheBackground) {
    auto checks = make();
    // The spy is connected before run(), so that no publication can be missed and the count of 1
    // is exact.
    QSignalSpy published(checks, &SetupChecks::lastRunChanged);
    checks->run();
    EXPECT_TRUE(checks->running());
    // The skeleton is in place as soon as run() returns; the results can come only later, while
    // the test waits.
    EXPECT_EQ(checks->rows(), SetupChecks::skeleton());
    ASSERT_TRUE(settle(*checks));
    EXPECT_EQ(published.count(), 1);
    EXPECT_TRUE(checks->lastRun());
    EXPECT_EQ(row(*checks, "cli").detail, "No `pavix` command on this computer.");
    EXPECT_EQ(checks->missingRequired(), 1) << "claude is signed in, warn and ok rows are not missing";
}

TEST_F(ChecksTest, RunsAskedDuringAPassBecomeOneMorePass) {
    // The delay of half a second keeps the first pass busy while the other two requests arrive.
    // Each pass looks for claude once, so this command counts the passes: three requests give two.
    shell.answer("command -v claude", {0, "/opt/claude", "", false}, 0.5);
    auto checks = make();
    checks->run();
    checks->run();
    checks->run();
    ASSERT_TRUE(waitFor([&] { return shell.count("command -v claude") == 2 && !checks->running(); }));
    // Leaves time for a wrong third pass to show itself before the count is taken again.
    QTest::qWait(300);
    EXPECT_EQ(shell.count("command -v claude"), 2) << "one pass in flight, one more after it";
}

TEST_F(ChecksTest, AuthFixWaitsWithItsTextKeepsTheRowCheckingAndRunsOnce) {
    shell.answer("/usr/bin/pgrep", 0);
    temp.write("pavix.sock", "");
    writeCli("exit 0");
    // The CLI takes a full second to answer, which is how long the fix stays waiting in this test.
    shell.answer("'" + PavixHost::linkDir() + "/pavix' state", {0, "{}", "", false}, 1.0);
    auto checks = make();
    checks->run();
    ASSERT_TRUE(settle(*checks));
    // This is a copy on purpose: the model's own row changes to checking as soon as the fix
    // starts.
    const SetupRow cli = row(*checks, "cli");
    ASSERT_EQ(cli.fix, Fix::run("Allow", "auth"));
    int fronts = 0;
    checks->bringToFront = [&] { ++fronts; };

    checks->fix(cli, false);
    // The second request must be dropped because auth is already among the running fixes.
    checks->fix(cli, false);
    EXPECT_TRUE(checks->fixing().contains("auth"));
    EXPECT_EQ(checks->waiting().value("cli"),
              QString::fromUtf8("Waiting for you to click Allow in Pavix's alert\xe2\x80\xa6"));
    EXPECT_EQ(row(*checks, "cli").state, State::Checking);

    checks->run(); // a pass published while the fix waits keeps the row checking
    // Asking for the running fix as well makes sure that this pass ended while the fix was still
    // waiting.
    ASSERT_TRUE(waitFor([&] { return !checks->running() && checks->fixing().contains("auth"); }));
    EXPECT_EQ(row(*checks, "cli").state, State::Checking);

    ASSERT_TRUE(waitFor([&] { return checks->fixing().isEmpty() && !checks->running(); }));
    ASSERT_TRUE(settle(*checks));
    // The two passes before permission do not ask for the state, as the CLI is not yet allowed.
    // That leaves one call by the fix and one by the pass that follows it.
    EXPECT_EQ(shell.count("'" + PavixHost::linkDir() + "/pavix' state"), 2) << "the fix once, then the pass";
    EXPECT_EQ(KivConfig::string("pavixCLI"), QString("allowed"));
    EXPECT_FALSE(checks->waiting().contains("cli"));
    EXPECT_EQ(row(*checks, "cli").detail, "Connected to Pavix.");
    // Two requests, but the app comes to the front once, for the one fix that ran.
    EXPECT_EQ(fronts, 1);
}

TEST_F(ChecksTest, AFixEndingDuringAPassIsNotShownWithThatPassesOlderRow) {
    // The pass looks at the cli row early, then spends a second on the wiki; the fix ends meanwhile.
    shell.answer("/usr/bin/pgrep", 0);
    temp.write("pavix.sock", "");
    writeCli("exit 0");
    // Without this file the pass has to run the wiki script, which is scripted to take a second.
    // The fix needs only 0.3 seconds and so ends while the pass still holds the old cli row.
    QFile::remove(temp.file("wiki/AGENTS.md"));
    shell.answer("'" + Scripts::bin(), {0, "", "", false}, 1.0);
    shell.answer("'" + PavixHost::linkDir() + "/pavix' state", {0, "{}", "", false}, 0.3);
    auto checks = make();
    checks->run();
    QStringList shown;
    QObject listening; // the connection ends with the test body, before the model does
    // Each publication is recorded, because the wrong row might be shown only for a moment and be
    // gone by the end of the test.
    QObject::connect(checks, &SetupChecks::rowsChanged, &listening, [&] {
        shown << QString::number(int(row(*checks, "cli").state)) + ' ' + row(*checks, "cli").detail;
    });
    // The row is built by hand, since the first pass has not yet published one that offers this
    // fix.
    checks->fix(SetupRow{"cli", {}, State::Missing, {}, {}, Fix::run("Allow", "auth"), Fix::none(), true},
                false);
    ASSERT_TRUE(waitFor([&] {
        // The second run of the wiki script belongs to the pass that follows the fix, so the
        // overtaken pass is over by then.
        return checks->fixing().isEmpty() && !checks->running() && shell.count("'" + Scripts::bin()) == 2;
    }));
    ASSERT_TRUE(settle(*checks));
    EXPECT_FALSE(shown.contains(QString::number(int(State::Missing)) +
                                " Installed. Pavix still needs your permission."))
        << shown.join('|').toStdString();
    EXPECT_EQ(row(*checks, "cli").detail, "Connected to Pavix.");
}

TEST_F(ChecksTest, DownloadFixStartsTheDownloadDirectlyAndReportsProgress) {
    // The number is cut in two on purpose: 0.4 arrives first and 2 follows after 0.3 seconds. The
    // reader must keep the unfinished line until its newline comes, and then gets 0.42, shown as
    // 42%.
    workingCli(
        R"(printf '{"id":"p","name":"Parakeet v2","progress":0.4'; sleep 0.3; printf '2}\n{"id":"p"}\n'; sleep 0.3)");
    auto checks = make();
    QStringList texts;
    QObject listening; // the connection ends with the test body, before the model does
    QObject::connect(checks, &SetupChecks::waitingChanged, &listening,
                     [&] { texts << checks->waiting().value("model"); });
    // The test asks only for a pass; the download starts by itself because the CLI works and there
    // is no model.
    checks->run();
    ASSERT_TRUE(waitFor([&] { return checks->modelDownload() && !checks->modelDownload()->running; }));
    // The first text uses the plain name, as the CLI has not yet sent the full one.
    EXPECT_EQ(texts.value(0), QString::fromUtf8("Downloading Parakeet\xe2\x80\xa6"));
    EXPECT_TRUE(texts.contains(QString::fromUtf8("Downloading Parakeet v2\xe2\x80\xa6 42%")))
        << texts.join('|').toStdString();
    EXPECT_EQ(texts.last(), QString()) << "the waiting text goes with the download";
    EXPECT_EQ(checks->modelDownload()->name, "Parakeet v2");
    EXPECT_EQ(checks->modelDownload()->failure, std::nullopt);
    // The whole file is compared, so this checks the exact arguments and also that there was just
    // one start.
    EXPECT_EQ(readFile(PavixHost::linkDir() + "/pavix.downloads"),
              "capture model download parakeet --wait --format json\n");

    const SetupRow model = row(*checks, "model");
    ASSERT_TRUE(settle(*checks));
    checks->fix(row(*checks, "model"), false);
    EXPECT_TRUE(checks->fixing().isEmpty()) << "the download keeps its own state";
    EXPECT_TRUE(checks->modelDownload()->running);
    ASSERT_TRUE(waitFor([&] { return !checks->modelDownload()->running; }));
    // One start came from the first pass and one from the fix.
    EXPECT_EQ(downloads(), 2);
}

TEST_F(ChecksTest, AFailedDownloadShowsItsMessageAndIsNotRetriedByItself) {
    // The failure arrives in two places, an error record on standard output and a line on standard
    // error. The message joins them with the line from standard error first.
    workingCli(
        R"(printf '{"id":"p","progress":0.5}\n{"error":"disk full"}\n'; echo "capture failed" >&2; exit 3)");
    auto checks = make();
    checks->run();
    ASSERT_TRUE(waitFor([&] { return checks->modelDownload() && checks->modelDownload()->failure; }));
    EXPECT_EQ(*checks->modelDownload()->failure, "Couldn't download Parakeet: capture failed disk full");
    // The failure is known before the row shows it, so the test waits for the pass that turns the
    // row into a warning.
    ASSERT_TRUE(waitFor([&] { return !checks->running() && row(*checks, "model").state == State::Warn; }));
    EXPECT_EQ(row(*checks, "model").detail, "Couldn't download Parakeet: capture failed disk full");
    // The model is still missing, so this pass would start the download again if the earlier
    // failure did not hold it back.
    checks->run();
    ASSERT_TRUE(settle(*checks));
    EXPECT_EQ(downloads(), 1) << "no second automatic start";
}

TEST_F(ChecksTest, ACliWithoutTheCommandSwitchesTheAutomaticDownloadOff) {
    // A CLI that does not know the command is not treated as a failed download: the record is
    // cleared, the row keeps its usual text and a flag stops further automatic starts.
    workingCli(R"(echo 'Error: unknown command "model" for "pavix capture"' >&2; exit 1)");
    auto checks = make();
    checks->run();
    ASSERT_TRUE(waitFor([&] { return checks->modelDownloadUnsupported() && !checks->running(); }));
    EXPECT_EQ(checks->modelDownload(), std::nullopt);
    EXPECT_EQ(row(*checks, "model").detail,
              "No transcript model yet. Kiv downloads Parakeet once the CLI is on.");
    EXPECT_EQ(downloads(), 1);
}

TEST_F(ChecksTest, ADownloadThatCannotStartSaysSo) {
    workingCli("exit 0");
    QFile::remove(PavixHost::linkDir() + "/pavix");
    temp.write("kiv-missing-interpreter", "");
    const QString cli = PavixHost::linkDir() + "/pavix";
    QFile file(cli);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file exists and is executable, but its interpreter does not exist, so the start itself
    // fails and there is no exit code or output to read.
    file.write("#!/nonexistent/interpreter\n");
    file.close();
    QFile::setPermissions(cli, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    auto checks = make();
    checks->startModelDownload();
    ASSERT_TRUE(checks->modelDownload());
    // No wait is needed: the failure is already recorded when startModelDownload() returns.
    ASSERT_TRUE(checks->modelDownload()->failure);
    EXPECT_TRUE(checks->modelDownload()->failure->startsWith("Couldn't ask Pavix to download Parakeet: "));
    EXPECT_FALSE(checks->modelDownload()->running);
    EXPECT_TRUE(checks->running()) << "a pass shows it";
    settle(*checks);
}

TEST_F(ChecksTest, SetProjectStoresRestartsTheParkedAgentAndChecksAgain) {
    // The parked agent is looked up in the root folder given to the model, and its id is what the
    // stop callback receives.
    temp.write("root/agent.json", R"({"id": "agent-7"})");
    auto checks = make();
    checks->run();
    ASSERT_TRUE(settle(*checks));
    QDir().mkpath(temp.file("code"));
    checks->setProject(temp.file("code"));
    EXPECT_EQ(KivConfig::string("project"), temp.file("code"));
    // The row changes at once, before the new pass has looked at the folder, so the old result is
    // not shown for the new project.
    EXPECT_EQ(row(*checks, "project").state, State::Checking);
    ASSERT_TRUE(waitFor([&] {
        return checks->lastRun() && !checks->running() && row(*checks, "project").state != State::Checking;
    }));
    EXPECT_EQ(stoppedAgents(), QStringList{"agent-7"});
    // The row shows the path in the short form that tilde() makes, while the config holds the full
    // one.
    EXPECT_EQ(row(*checks, "project").detail, KivConfig::tilde(temp.file("code")));
}

TEST_F(ChecksTest, SampleWaitingShowsTheWaitingCliAndADoneClaude) {
    auto checks = make();
    // sample() fills in fixed rows and waiting texts without starting a pass, so nothing here
    // depends on the shell.
    checks->sample("waiting");
    ASSERT_EQ(checks->rows().size(), 2);
    EXPECT_EQ(checks->rows()[0], (SetupRow{"cli",
                                           {},
                                           State::Checking,
                                           {},
                                           "Install, then click Allow in Pavix's alert.",
                                           Fix::run("Install", "installCLI"),
                                           Fix::none(),
                                           true}));
    EXPECT_EQ(
        checks->rows()[1],
        (SetupRow{"claude", {}, State::Ok, "Version 2.1.4, signed in.", {}, Fix::none(), Fix::none(), true}));
    EXPECT_EQ(checks->waiting().value("cli"),
              QString::fromUtf8("Waiting for you to click Allow in Pavix's alert\xe2\x80\xa6"));
    EXPECT_FALSE(checks->running());
    checks->sample("todo");
    EXPECT_EQ(checks->rows()[1].fix, Fix::run("npm install", "brewClaude"));
    EXPECT_EQ(checks->rows()[1].alt, Fix::open("Website", "https://www.anthropic.com/claude-code"));
    // A name that is not known still gives rows, with cli missing and claude done.
    checks->sample("other");
    EXPECT_EQ(checks->rows()[0].state, State::Missing);
    EXPECT_EQ(checks->rows()[1].state, State::Ok);
}

TEST_F(ChecksTest, SimulatedFixTicksTheStepOffAndAPassFollows) {
    auto checks = make("cli");
    checks->run();
    ASSERT_TRUE(settle(*checks));
    // No CLI was written in this test, so the row shows the simulated state and not that of the
    // machine.
    EXPECT_EQ(row(*checks, "cli").detail, "Installed. Pavix still needs your permission.");
    checks->fix(row(*checks, "cli"), false);
    // The tick does not count as a running fix; the pass that follows it brings the new text.
    EXPECT_TRUE(checks->fixing().isEmpty());
    ASSERT_TRUE(
        waitFor([&] { return row(*checks, "cli").detail == "Done (simulated)" && !checks->running(); }, 5));
    EXPECT_EQ(checks->mcpServers(), std::nullopt) << "no listing while simulating";
}

TEST_F(ChecksTest, ListingFillsTheRoutingOfItsFolderOnly) {
    GitRepo repo(temp.file("wiki"));
    repo.commitFile("me.md", readFile(KIV_SOURCE_DIR "/resources/wiki-template/me.md"), "template");
    QDir().mkpath(temp.file("old"));
    QDir().mkpath(temp.file("new"));
    KivConfig::set("project", QJsonValue(temp.file("old")));
    // The answer matches by the start of the command and so serves both folders. Its delay keeps
    // the listing for the old folder open while the project changes.
    shell.answer("cd -- ", {0, "slack: x - \xe2\x9c\x94 Connected", "", false}, 0.5);
    auto checks = make();
    checks->loadMCP(true);
    EXPECT_TRUE(checks->mcpLoading());
    // The listing in flight now belongs to the wrong folder. Its result must be dropped and a new
    // listing made, or the page would name the old project.
    checks->setProject(temp.file("new"));
    ASSERT_TRUE(waitFor([&] { return checks->mcpServers().has_value() && !checks->mcpLoading(); }));
    // The line that begins with slack and ends in a check mark and Connected becomes one connected
    // server; the page then writes its name as Slack.
    EXPECT_EQ(*checks->mcpServers(), (QList<Routing::Server>{{"slack", Routing::Server::State::Connected}}));
    const QString page = QString::fromUtf8(readFile(temp.file("wiki/me.md")));
    EXPECT_TRUE(page.contains("(`" + KivConfig::tilde(temp.file("new")) + "`)")) << page.toStdString();
    EXPECT_FALSE(page.contains(KivConfig::tilde(temp.file("old"))));
    EXPECT_TRUE(page.contains("**Slack**"));
    EXPECT_EQ(shell.count("cd -- " + ShellQuote::quote(temp.file("new"))), 1);
    settle(*checks);
}

TEST_F(ChecksTest, TwoPublishesStartOneListing) {
    temp.write("wiki/me.md", "# Me\n");
    // The listing takes 0.3 seconds, so a later pass may publish while it runs or after it has
    // ended. Neither case may start another.
    shell.answer("cd -- ", {0, "", "", false}, 0.3);
    auto checks = make();
    checks->run();
    ASSERT_TRUE(settle(*checks));
    checks->run();
    ASSERT_TRUE(settle(*checks));
    // An empty listing still sets a value, an empty list, and that is how the model tells it from
    // no listing at all.
    ASSERT_TRUE(waitFor([&] { return checks->mcpServers().has_value(); }));
    checks->run();
    ASSERT_TRUE(settle(*checks));
    EXPECT_EQ(shell.count("cd -- "), 1) << "a successful listing, even an empty one, is not repeated";
}

TEST_F(ChecksTest, SignInWatchProbesOnlyAMissingClaudeOneAtATime) {
    TempHome bin;
    FakeCli::claude(bin);
    const QString path = Environment::value("PATH");
    // The fake claude is put in front of the old path so that it is found first; the old value is
    // set again at the end.
    Environment::set("PATH", bin.file("bin") + ':' + path);
    auto checks = make();
    checks->run();
    ASSERT_TRUE(settle(*checks));
    checks->watchClaude();
    EXPECT_FALSE(checks->probing()) << "claude is signed in: no probe";

    // The delay keeps the probe open long enough for the second watchClaude() call to find it
    // running.
    shell.answer("claude auth status", {0, R"({"loggedIn": false})", "", false}, 0.3);
    checks->run();
    ASSERT_TRUE(settle(*checks));
    ASSERT_EQ(row(*checks, "claude").state, State::Missing);
    // The passes use the same command as the probe, so the test counts from here instead of from
    // zero.
    const int before = shell.count("claude auth status");
    checks->watchClaude();
    checks->watchClaude();
    EXPECT_TRUE(checks->probing());
    ASSERT_TRUE(waitFor([&] { return !checks->probing(); }));
    EXPECT_EQ(shell.count("claude auth status"), before + 1);
    EXPECT_FALSE(checks->running()) << "not signed in: no pass";

    shell.answer("claude auth status", 0, R"({"loggedIn": true})");
    checks->watchClaude();
    ASSERT_TRUE(waitFor([&] { return !checks->probing(); }));
    // The pass has to be under way by the time the probe reports its end, so there is no gap in
    // which the row stays missing.
    EXPECT_TRUE(checks->running()) << "signed in: a pass shows it";
    ASSERT_TRUE(settle(*checks));
    EXPECT_EQ(row(*checks, "claude").state, State::Ok);
    Environment::set("PATH", path);
}

TEST_F(ChecksTest, DoneRecordsSetupAndRunsTheLearnScriptUnlessSimulating) {
    Bundle::setMainForTesting(KIV_BUNDLE_DIR);
    // An old file would make both checks below meaningless, since its existence is the only sign
    // that the script ran.
    QFile::remove(KivHome::root() + "/learn.jsonl");
    EXPECT_FALSE(SetupChecks::completed());
    // Simulating still records that setup is done; only the learn script is left out.
    make("cli")->markCompleted();
    EXPECT_TRUE(SetupChecks::completed());
    QTest::qWait(300);
    EXPECT_FALSE(QFile::exists(KivHome::root() + "/learn.jsonl"));
    // The same call without a simulation must bring the file, which shows that its absence above
    // was not for lack of time or of the bundle.
    make()->markCompleted();
    EXPECT_TRUE(waitFor([] { return QFile::exists(KivHome::root() + "/learn.jsonl"); }));
}

} // namespace
