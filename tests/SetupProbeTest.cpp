/*
 * Runs the setup checks and compares the rows they return, along with what they leave behind in
 * the configuration, the log and the wiki's git history. The fixture starts from a machine where
 * Claude Code is signed in and Pavix runs, but no CLI is installed, no permission is recorded and
 * no socket exists. Each test adds or breaks the pieces it needs and then asks for one row, which
 * runs the whole check again. So a second request in the same test also sees what the first one
 * recorded.
 */
#include "setup/SetupProbe.h"

#include "core/ClaudeTrust.h"
#include "core/KivConfig.h"
#include "core/KivHome.h"
#include "core/PavixHost.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "support/Fakes.h"
#include "support/GitRepo.h"
#include "support/QtPrint.h"
#include "support/ScriptedShell.h"
#include "support/SetupRowPrint.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>
#include <mutex>

namespace {

using State = SetupRow::State;
using Fix = SetupRow::Fix;
using Voice = VoicePermission::State;

// The checks against a scripted shell, fake CLIs in the data root's CLI folder and a temporary socket,
// wiki and models folder. Every command not scripted runs for real.
class SetupProbeTest : public testing::Test {
protected:
    // Cleans first, so that leftovers of an earlier run can't leak in. AGENTS.md keeps the wiki
    // row away, and the socket gets a path but no file: until socket() is called, the CLI Server
    // counts as off.
    void SetUp() override {
        clean();
        temp.write("wiki/AGENTS.md", "# wiki\n");
        host = PavixHost::current();
        host.socket = temp.file("pavix.sock");
    }
    void TearDown() override { clean(); }
    // These paths come from the data root, the workspace and Claude Code's configuration as well
    // as from temp, so they are removed by hand before and after each test. A recorded permission
    // or a trusted folder left here would change the rows of the next test.
    void clean() {
        QDir(PavixHost::linkDir()).removeRecursively();
        QFile::remove(KivConfig::url());
        QFile::remove(KivHome::root() + "/status.json");
        QFile::remove(ClaudeTrust::configPath());
        QDir(KivConfig::workspace()).removeRecursively();
        QDir(temp.file("apps")).removeRecursively();
        QDir(Workspace::dataHome() + "/applications").removeRecursively();
    }

    SetupProbe::Context context() {
        return {host,
                shell.runner(),
                temp.file("wiki"),
                temp.file("models"),
                KivHome::home(),
                [this] { return voice; }};
    }
    SetupRows check() { return SetupProbe::check(context()); }
    // Returns a copy, since the found pointer leads into the local list. An unknown id gives an
    // empty row, which then fails the caller's comparisons instead of crashing.
    SetupRow row(const QString& id) {
        const SetupRows rows = check();
        const SetupRow* found = SetupRowList::find(rows, id);
        return found ? *found : SetupRow{};
    }
    FakeCli installCLI() { return FakeCli::installAt(PavixHost::linkDir() + "/pavix"); }
    // An empty regular file is enough: the fake CLI answers for Pavix, so nothing has to listen on
    // it.
    void socket() { temp.write("pavix.sock", ""); }
    // Records the permission as if Pavix had already been asked; without it the CLI row stops at
    // asking for permission.
    void allow() { KivConfig::set("pavixCLI", QJsonValue("allowed")); }
    // An installed production application carrying its own CLI, found through its desktop entry.
    FakeCli installApp() {
        const QString app = temp.file("apps/Pavix.app");
        QDir().mkpath(app);
        // QFile creates the entry but not its folders, so they have to exist before it is opened.
        QDir().mkpath(Workspace::dataHome() + "/applications");
        QFile entry(Workspace::dataHome() + "/applications/org.pavix.app.desktop");
        entry.open(QIODevice::WriteOnly);
        // Path names the application's folder, the same one that bundledCLI below turns into the
        // place of the CLI.
        entry.write("[Desktop Entry]\nType=Application\nName=Pavix\nPath=" + app.toUtf8() + "\n");
        entry.close();
        return FakeCli::installAt(bundledCLI(app));
    }

    TempHome temp;
    // Comes with answers for a finished machine, such as Claude Code 2.1.4 signed in. A test calls
    // answer again to replace one of them.
    ScriptedShell shell = ScriptedShell::setUpMachine(true);
    PavixHost host;
    Voice voice{Voice::Kind::Allowed, {}};
};

TEST_F(SetupProbeTest, RowsComeInTheSkeletonsOrderWithTheirFixedTitles) {
    const SetupRows rows = check();
    QStringList ids, titles;
    for (const SetupRow& r : rows) {
        ids << r.id;
        titles << r.title;
    }
    // Five rows, as the wiki row is added only when the wiki is missing. The CLI and Claude Code
    // are required; voice is not.
    EXPECT_EQ(ids, (QStringList{"cli", "voice", "model", "claude", "project"}));
    EXPECT_EQ(titles.first(), "Pavix CLI installed and allowed");
    EXPECT_TRUE(rows[0].required && rows[3].required && !rows[1].required);
}

TEST_F(SetupProbeTest, CliA_NothingInstalled) {
    // The values stand in the order id, title, state, detail, help, fix, alt, required.
    EXPECT_EQ(row("cli"),
              (SetupRow{"cli", "Pavix CLI installed and allowed", State::Missing,
                        "No `pavix` command on this computer.", "Install, then click Allow in Pavix's alert.",
                        Fix::run("Install", "installCLI"), Fix::none(), true}));
}

TEST_F(SetupProbeTest, CliB_InstalledButPavixNotRunningAsksNothing) {
    FakeCli cli = installCLI();
    // pgrep exits with 1 when no process matches. Permission and socket are both set, so the
    // process alone decides this row.
    shell.answer("/usr/bin/pgrep", 1);
    allow();
    socket();
    const SetupRow r = row("cli");
    EXPECT_EQ(r.detail, "Installed. Open Pavix to give it permission.");
    EXPECT_EQ(r.fix, Fix::none());
    EXPECT_TRUE(cli.calls().isEmpty()) << "no state query";
}

// The socket exists but no answer is recorded in pavixCLI, and that alone leads to the Allow
// button.
TEST_F(SetupProbeTest, CliC_NotAskedYet) {
    installCLI();
    socket();
    const SetupRow r = row("cli");
    EXPECT_EQ(r.state, State::Missing);
    EXPECT_EQ(r.detail, "Installed. Pavix still needs your permission.");
    EXPECT_EQ(r.help, "Click Allow in Pavix's alert. It only asks once.");
    EXPECT_EQ(r.fix, Fix::run("Allow", "auth"));
}

// The reverse of the case before: permission is recorded, but there is no file at the socket's
// path.
TEST_F(SetupProbeTest, CliD_SocketMissing) {
    installCLI();
    allow();
    const SetupRow r = row("cli");
    EXPECT_EQ(r.detail, "Pavix's CLI Server is off. Was Deny clicked?");
    EXPECT_EQ(r.help,
              QString::fromUtf8(
                  "Turn it back on in Pavix: Settings \xe2\x86\x92 Integrations \xe2\x86\x92 CLI Server."));
    EXPECT_EQ(r.fix, Fix::open("Open Integrations", "pavix://preferences/integrations"));
}

TEST_F(SetupProbeTest, CliE_ConnectedRecordsTheAnswerOnce) {
    FakeCli cli = installCLI();
    // The answer is matched by its leading arguments; the real call also carries --format json, as
    // checked below.
    cli.setAnswer({"state"}, R"({"app": "running"})");
    socket();
    QFile status(KivHome::root() + "/status.json");
    ASSERT_TRUE(status.open(QIODevice::WriteOnly));
    status.write(R"({"call": "c-1"})");
    status.close();
    const SetupRow r = row("cli");
    EXPECT_EQ(r.state, State::Ok);
    EXPECT_EQ(r.detail, "Connected to Pavix.");
    EXPECT_EQ(cli.calls().value(0), (QStringList{"state", "--format", "json"}));
    // allow() was not called here, so the value comes from the check itself. This shows that a
    // missing record does not always stop the query: status.json with a call in it is what differs
    // from the case that has not been asked yet.
    EXPECT_EQ(KivConfig::string("pavixCLI"), QString("allowed"));

    const QDateTime written = QFileInfo(KivConfig::url()).lastModified();
    // Long enough for a second write to get a later modification time, so that equal times prove
    // there was none.
    QThread::msleep(20);
    row("cli");
    EXPECT_EQ(QFileInfo(KivConfig::url()).lastModified(), written) << "allowed already recorded";
}

TEST_F(SetupProbeTest, CliE_TheApplicationsOwnCliCountsWithoutOneOnTheSearchFolders) {
    // installCLI() is left out on purpose: the link folder was cleaned, so only the application's
    // CLI can answer.
    FakeCli cli = installApp();
    cli.setAnswer({"state"}, "{}");
    allow();
    socket();
    EXPECT_EQ(row("cli").detail, "Connected to Pavix.");
}

TEST_F(SetupProbeTest, CliF_AnAlertPavixIsStillShowing) {
    FakeCli cli = installCLI();
    // Output {} and exit code 0 would count as connected; the last value holds the answer back
    // until the query times out.
    cli.setAnswer({"state"}, {"{}", 0, "", 8});
    allow();
    socket();
    const SetupRow r = row("cli");
    EXPECT_EQ(r.detail, QString::fromUtf8("Pavix is waiting for you to answer its \xe2\x80\x9c"
                                          "Authorize Pavix CLI\xe2\x80\x9d alert."));
    EXPECT_EQ(r.help, "Click Allow in Pavix's alert.");
    EXPECT_EQ(KivConfig::string("pavixCLI"), QString("allowed")) << "a time-out records nothing";
}

TEST_F(SetupProbeTest, CliG_RefusedRecordsDenied) {
    FakeCli cli = installCLI();
    // The values are output, exit code and error text. The 401 makes this a refusal, which
    // overwrites the recorded "allowed"; other failures leave the record alone.
    cli.setAnswer({"state"}, {"", 1, "error: 401 Unauthorized"});
    allow();
    socket();
    const SetupRow r = row("cli");
    EXPECT_EQ(r.detail, "Pavix refused the CLI. Was Deny clicked?");
    EXPECT_EQ(r.fix, Fix::open("Open Integrations", "pavix://preferences/integrations"));
    EXPECT_EQ(KivConfig::string("pavixCLI"), QString("denied"));
}

TEST_F(SetupProbeTest, CliH_OtherFailuresShowTheirErrorOrAPlainText) {
    FakeCli cli = installCLI();
    allow();
    socket();
    // Longer than the row shows: the error text is cut to its first 120 characters.
    const QByteArray long300 = QByteArray(300, 'e');
    cli.setAnswer({"state"}, {"", 2, long300});
    SetupRow r = row("cli");
    EXPECT_EQ(r.detail, QString(120, 'e'));
    EXPECT_EQ(r.help, "Check that Pavix is signed in and its CLI Server is on.");
    // Exit code 0 is not enough, the output must be JSON too. There is no error text to show here,
    // so the row falls back to a fixed sentence.
    cli.setAnswer({"state"}, {"ok, not json", 0, ""});
    EXPECT_EQ(row("cli").detail, "The CLI could not reach Pavix.");
    EXPECT_EQ(KivConfig::string("pavixCLI"), QString("allowed")) << "nothing recorded";
}

TEST_F(SetupProbeTest, ModelRowFromTheModelsFolder) {
    // The name shown is the file name without "ggml-" and ".bin", giving "medium". The text file
    // beside it is ignored.
    temp.write("models/ggml-medium.bin", "x");
    temp.write("models/notes.txt", "x");
    EXPECT_EQ(row("model"), (SetupRow{"model",
                                      "Transcript model downloaded",
                                      State::Ok,
                                      "medium",
                                      {},
                                      Fix::none(),
                                      Fix::none(),
                                      false}));
}

// A missing model is a warning, since the row is not required. The same empty folder is checked
// twice: without a CLI the row explains how to choose a model in Pavix and has no button, and with
// a connected CLI the help is empty and a download is offered.
TEST_F(SetupProbeTest, ModelRowWithoutAModelOffersTheDownloadOnlyOnceTheCliWorks) {
    SetupRow r = row("model");
    EXPECT_EQ(r.state, State::Warn);
    EXPECT_EQ(r.detail, "No local transcript model yet. Kiv downloads one once the CLI is on.");
    EXPECT_EQ(r.help,
              QString::fromUtf8("Or In Pavix: click your avatar \xe2\x86\x92 Settings (Ctrl+,) \xe2\x86\x92 "
                                "Capture \xe2\x86\x92 Transcription model \xe2\x86\x92 Choose\xe2\x80\xa6."));
    EXPECT_EQ(r.fix, Fix::none());

    FakeCli cli = installCLI();
    cli.setAnswer({"state"}, "{}");
    allow();
    socket();
    r = row("model");
    EXPECT_EQ(r.detail, "No transcript model yet. Kiv downloads Parakeet once the CLI is on.");
    EXPECT_EQ(r.help, QString());
    EXPECT_EQ(r.fix, Fix::run("Download", "model"));
}

// One permission state and the voice row expected for it.
struct VoiceCase {
    const char* name;
    Voice voice;
    State state;
    const char* detail;
    const char* help;
    Fix fix;
    // GoogleTest finds this through the argument's type and prints the case's name instead of its
    // raw bytes.
    friend void PrintTo(const VoiceCase& c, std::ostream* os) { *os << c.name; }
};

// Only Allowed gives Ok; the rest warn, because typed asks work without a microphone. Denied
// carries the name of the refused permission, which ends the settings link unchanged and appears
// in the help text in readable form, "SpeechRecognition" as "Speech Recognition".
const VoiceCase voiceCases[] = {
    {"allowed",
     {Voice::Kind::Allowed, {}},
     State::Ok,
     "Microphone and speech recognition allowed.",
     "",
     Fix::none()},
    {"notAsked",
     {Voice::Kind::NotAsked, {}},
     State::Warn,
     "Push to talk needs your microphone and speech recognition. The desktop asks once for each.",
     "",
     Fix::run("Allow", "voice")},
    {"unavailable",
     {Voice::Kind::Unavailable, {}},
     State::Warn,
     "This build can't ask for the microphone. Typed asks still work.",
     "",
     Fix::none()},
    {"microphoneDenied",
     {Voice::Kind::Denied, "Microphone"},
     State::Warn,
     "The desktop has push to talk turned off for Pavix.",
     "Turn on Pavix in the desktop's settings \xe2\x86\x92 Privacy & Security \xe2\x86\x92 Microphone.",
     Fix::open("Open Settings", "x-desktop-settings:privacy/Microphone")},
    {"speechDenied",
     {Voice::Kind::Denied, "SpeechRecognition"},
     State::Warn,
     "The desktop has push to talk turned off for Pavix.",
     "Turn on Pavix in the desktop's settings \xe2\x86\x92 Privacy & Security \xe2\x86\x92 Speech "
     "Recognition.",
     Fix::open("Open Settings", "x-desktop-settings:privacy/SpeechRecognition")},
};

// Takes WithParamInterface rather than TestWithParam, which would bring in testing::Test a second
// time beside the fixture's own base.
class VoiceRowTest : public SetupProbeTest, public testing::WithParamInterface<VoiceCase> {};

TEST_P(VoiceRowTest, FollowsThePermissionState) {
    voice = GetParam().voice;
    const SetupRow r = row("voice");
    EXPECT_EQ(r.state, GetParam().state);
    EXPECT_EQ(r.detail, QString::fromUtf8(GetParam().detail));
    EXPECT_EQ(r.help, QString::fromUtf8(GetParam().help));
    EXPECT_EQ(r.fix, GetParam().fix);
}

// The case names become part of the test names, so they may hold only letters, digits and
// underscores and must differ from each other.
INSTANTIATE_TEST_SUITE_P(Probe, VoiceRowTest, testing::ValuesIn(voiceCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SetupProbeTest, ClaudeSignedInOrNot) {
    EXPECT_EQ(row("claude").detail, "Version 2.1.4, signed in.");
    // The version is the text before the first space: "2.1.4 (Claude Code)" gives 2.1.4, and empty
    // output gives an empty version without turning the row into a failure.
    shell.answer("claude --version", 0, "");
    shell.answer("claude auth status", 0, R"({"loggedIn":true})");
    EXPECT_EQ(row("claude").detail, "Version , signed in.") << "no space counts, no version is empty";

    shell.answer("claude --version", 0, "2.1.4 (Claude Code)");
    // Output and error text contradict each other on purpose: the "true" in the error text must
    // not count as signed in.
    shell.answer("claude auth status", 1, R"({"loggedIn": false})", R"({"loggedIn": true})");
    const SetupRow r = row("claude");
    EXPECT_EQ(r.state, State::Missing);
    EXPECT_EQ(r.detail, "Claude Code 2.1.4 is installed but not signed in.");
    EXPECT_EQ(r.help, "Run `claude auth login` in Terminal.");
    EXPECT_EQ(r.fix, Fix::copy("Copy", "claude auth login"));
}

TEST_F(SetupProbeTest, ClaudeAbsentWithOrWithoutNpm) {
    // Fails the lookup itself, so the version is never asked for, as the count below confirms.
    shell.answer("command -v claude", 1);
    SetupRow r = row("claude");
    EXPECT_EQ(r,
              (SetupRow{"claude", "Claude Code installed and signed in", State::Missing,
                        "No `claude` command on this computer.",
                        "Install it, then sign in when it first runs.", Fix::run("npm install", "brewClaude"),
                        Fix::open("Website", "https://docs.anthropic.com/en/docs/claude-code/setup"), true}));
    EXPECT_EQ(shell.count("claude --version"), 0);

    // With npm the row offers to run the install and keeps the website as the second button.
    // Without npm the website moves up to be the main button and the second one disappears.
    shell.answer("command -v npm", 1);
    r = row("claude");
    EXPECT_EQ(r.help, "Install it, then run `claude` in Terminal to sign in.");
    EXPECT_EQ(r.fix, Fix::open("Install", "https://docs.anthropic.com/en/docs/claude-code/setup"));
    EXPECT_EQ(r.alt, Fix::none());

    // Success with no path printed is treated like a failed lookup.
    shell.answer("command -v claude", 0, "");
    EXPECT_EQ(row("claude").detail, "No `claude` command on this computer.")
        << "an empty answer is no claude";
}

// Walks one row through its states in order; each step builds on the configuration the previous
// one left.
TEST_F(SetupProbeTest, ProjectRowCases) {
    SetupRow r = row("project");
    EXPECT_EQ(r.detail, "Using Kiv's own folder until you choose one.");
    EXPECT_EQ(r.fix, Fix::chooseFolder(QString::fromUtf8("Choose\xe2\x80\xa6")));

    // A link to the home folder is the home folder; Claude Code's trust is not consulted.
    ASSERT_TRUE(QFile::link(KivHome::home(), temp.file("home-link")));
    KivConfig::set("project", QJsonValue(temp.file("home-link")));
    r = row("project");
    EXPECT_EQ(r.state, State::Missing);
    EXPECT_EQ(r.detail, "Claude Code can't trust your home folder, so the agent can't start there.");
    EXPECT_EQ(r.help, "Choose the folder your code lives in, like ~/Code.");

    // A real folder below the home folder is accepted, and its path is shown with ~ in place of
    // the home folder.
    const QString code = KivHome::home() + "/Code";
    QDir().mkpath(code);
    KivConfig::set("project", QJsonValue(code));
    r = row("project");
    EXPECT_EQ(r.state, State::Ok) << "no Claude Code configuration: no answer counts as fine";
    EXPECT_EQ(r.detail, "~/Code");
    EXPECT_EQ(r.alt, Fix::chooseFolder(QString::fromUtf8("Choose\xe2\x80\xa6")));

    QFile config(ClaudeTrust::configPath());
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    // The configuration now exists but does not list the folder, which is a clear "not trusted"
    // and gives a warning, unlike the absent file above.
    config.write("{}");
    config.close();
    r = row("project");
    EXPECT_EQ(r.state, State::Warn);
    EXPECT_EQ(r.detail, "~/Code: Claude Code needs to trust this folder.");
    EXPECT_EQ(r.help, "The agent reads and runs code here. Trust it only if it's yours.");
    EXPECT_EQ(r.fix, Fix::run("Trust", "trust"));
    // clean() does not name this folder, so the test removes it itself.
    QDir(code).removeRecursively();
}

TEST_F(SetupProbeTest, WikiRowOnlyWhenItCouldNotBeCreated) {
    QFile::remove(temp.file("wiki/AGENTS.md"));
    QStringList logged;
    std::mutex logLock;
    // The sink may be called from another thread, hence the mutex around the list. It holds
    // references to locals of this test, so it has to be unset before they go out of scope.
    Log::setSink([&](const QString&, Log::Level, const QString& message) {
        std::lock_guard lock(logLock);
        logged << message;
    });
    // The quote stays open because the script's name follows the folder in the real command. The
    // row's help must show the error text "no disk" and not the output.
    shell.answer("'" + Scripts::bin(), 1, "out text", "no disk");
    SetupRows rows = check();
    ASSERT_EQ(rows.size(), 6);
    EXPECT_EQ(rows.last(),
              (SetupRow{"wiki", "Your wiki", State::Missing,
                        "Kiv couldn't create its wiki in " + KivConfig::tilde(temp.file("wiki")) + '.',
                        "no disk", Fix::none(), Fix::none(), false}));
    {
        // The lock ends with this block. Held over the next check, it would block the sink as soon
        // as something is logged.
        std::lock_guard lock(logLock);
        EXPECT_TRUE(logged.contains("Kiv: init-wiki.sh failed: no disk")) << logged.join('\n').toStdString();
        logged.clear();
    }
    // Success is judged by AGENTS.md, not by the exit code: the row stays, but there is no error
    // text to put in its help.
    shell.answer("'" + Scripts::bin(), 0);
    rows = check();
    EXPECT_EQ(rows.last().help, QString()) << "exit 0 without AGENTS.md";
    Log::setSink(nullptr);
    // QStringList::contains compares whole entries, so this looks for exactly the line that an
    // empty error text would produce.
    EXPECT_FALSE(logged.contains("Kiv: init-wiki.sh failed: "));
}

TEST_F(SetupProbeTest, IdentityAndDefaultsAreWrittenAndCommittedOnlyWhenThePageNeedsThem) {
    GitRepo repo(temp.file("wiki"));
    repo.commitFile("AGENTS.md", "# wiki\n", "agents");
    // Starts from the shipped template, so the test also notices when the template and the code
    // that fills it no longer fit together.
    repo.commitFile("me.md", readFile(KIV_SOURCE_DIR "/resources/wiki-template/me.md"), "template");
    FakeCli cli = installCLI();
    cli.setAnswer({"state"}, "{}");
    // The id and mail address fill the accounts row. The domain acme.io also gives the default
    // line "Works at Acme", and the machine's name, box, comes from the scripted shell.
    cli.setAnswer({"whoami"}, R"({"id": 42, "email": "sam@acme.io"})");
    allow();
    socket();
    EXPECT_EQ(check().size(), 5) << "no wiki row while AGENTS.md exists";
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    // Newest first: accounts were committed before defaults, each as its own commit on top of the
    // two made here.
    EXPECT_EQ(repo.log(), (QStringList{"[" + today + "] setup | me.md defaults",
                                       "[" + today + "] setup | me.md accounts", "template", "agents"}));
    const QString page = QString::fromUtf8(readFile(temp.file("wiki/me.md")));
    EXPECT_TRUE(page.contains("| Production | 42 | sam@acme.io | CLI `pavix` |"));
    EXPECT_TRUE(page.contains("**box**"));
    EXPECT_TRUE(page.contains("- Works at Acme (acme.io)."));
    check();
    EXPECT_EQ(repo.log().size(), 4) << "a second pass finds nothing to change";
    EXPECT_EQ(repo.status(), QString());
}

TEST_F(SetupProbeTest, FillRoutingWritesConnectedServicesAndCommits) {
    GitRepo repo(temp.file("wiki"));
    repo.commitFile("me.md", readFile(KIV_SOURCE_DIR "/resources/wiki-template/me.md"), "template");
    // Called directly with a real shell, as the commit needs git. Only the connected server may
    // reach the page, and "claude.ai Slack" appears there as plain Slack; the one that still needs
    // signing in is left out.
    SetupProbe::fillRouting({{"claude.ai Slack", Routing::Server::State::Connected},
                             {"notion", Routing::Server::State::NeedsAuth}},
                            KivHome::home() + "/Code", temp.file("wiki"), ShellRunner::run);
    const QString page = QString::fromUtf8(readFile(temp.file("wiki/me.md")));
    EXPECT_TRUE(page.contains("**Slack**"));
    EXPECT_FALSE(page.contains("**Notion**"));
    EXPECT_TRUE(page.contains("(`~/Code`)"));
    EXPECT_EQ(repo.log().first(),
              "[" + QDate::currentDate().toString(Qt::ISODate) + "] setup | research routing");
}

} // namespace
