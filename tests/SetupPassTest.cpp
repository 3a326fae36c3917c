// A whole pass of the setup checks on a fresh machine: the simulated Pavix build, fake Claude Code, the
// real stand-in wiki script and real git. The pass creates the wiki, writes and commits the user's page,
// downloads the transcript model and fills the research routing.
#include "core/KivConfig.h"
#include "core/KivHome.h"
#include "core/PavixHost.h"
#include "platform/Bundle.h"
#include "platform/Environment.h"
#include "setup/SetupChecks.h"
#include "support/Fakes.h"
#include "support/GitRepo.h"
#include "support/QtPrint.h"
#include "support/ScriptedShell.h"
#include "support/SetupRowPrint.h"
#include "support/SimulatedPavix.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QDate>
#include <QFile>
#include <gtest/gtest.h>

namespace {

using State = SetupRow::State;

// Services are replaced only where the outcome must be known: the shell's answers, the host's
// socket and the `claude` command. The order of the setup matters, because the environment and the
// installed application have to be in place before the host is first asked for.
TEST(SetupPass, AFreshMachineGetsItsWikiPageAndModel) {
    TempHome home;
    Bundle::setMainForTesting(KIV_BUNDLE_DIR);
    Environment::set("KIV_HOST", "prod");
    Environment::set("PAVIX_SIM_DOWNLOAD_STEP", "0.02");
    // The build is resolved once per process, after its application is installed.
    const QString problem = SimulatedPavix::install(
        home, Environment::value("KIV_HOME"),
        R"({"user": {"id": 4242, "short_name": "Sam", "email": "sam@example.org"}, "timeline": []})");
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    ASSERT_TRUE(PavixHost::current().isEmbedded());
    PavixHost::linkCLI();

    FakeCli claude = FakeCli::claude(home);
    claude.setAnswer({"auth", "status"}, R"({"loggedIn": true, "authMethod": "claude.ai"})");
    // One server is connected and one has failed, so the page can show that only the first gets a
    // row.
    claude.setAnswer({"mcp", "list"},
                     "Checking MCP server health\xe2\x80\xa6\n\n"
                     "claude.ai Slack: https://mcp.slack.com/sse (SSE) - \xe2\x9c\x94 Connected\n"
                     "github: npx github-mcp - \xe2\x9c\x97 Failed to connect\n");
    // The fake folder goes in front so that its `claude` is found first; the old PATH stays behind
    // it for real tools such as git.
    Environment::set("PATH", home.file("bin") + ':' + Environment::value("PATH"));

    ScriptedShell shell;
    shell.answer("/usr/bin/pgrep -x 'Pavix'", 0); // Pavix runs
    shell.answer("hostname -s", 0, "kiv-box");
    PavixHost host = PavixHost::current();
    // An empty file at the socket's path; without one the CLI row would say that the CLI Server is
    // off.
    host.socket = home.write("pavix.sock", "");
    SetupChecks::Services services;
    services.shell = shell.runner();
    // Captures a copy of the host, including the changed socket path.
    services.host = [host] { return host; };
    SetupChecks checks(services);

    checks.run();
    const QString wiki = WikiHome::root();
    ASSERT_TRUE(waitFor(
        [&] {
            const SetupRow* model = SetupRowList::find(checks.rows(), "model");
            // The end of the run is not enough: the server list and the model download are awaited
            // too, since the checks below read what both produce.
            return !checks.running() && checks.mcpServers() && model && model->state == State::Ok;
        },
        60));

    const SetupRows& rows = checks.rows();
    // Must stop the test on a mismatch, because the next lines index rows 0 to 4.
    ASSERT_EQ(rows.size(), 5) << "no wiki row: the wiki was created";
    EXPECT_EQ(rows[0].detail, "Connected to Pavix.");
    EXPECT_EQ(rows[1].detail, "Microphone and speech recognition allowed.");
    EXPECT_EQ(rows[2].detail, "parakeet-tdt-v2");
    EXPECT_EQ(rows[3].detail, "Version 2.1.0, signed in.");
    EXPECT_EQ(rows[4].detail, "Using Kiv's own folder until you choose one.");
    EXPECT_EQ(checks.missingRequired(), 0);
    EXPECT_EQ(checks.modelDownload()->progress, 1.0);

    const QString page = QString::fromUtf8(readFile(wiki + "/me.md"));
    EXPECT_TRUE(page.contains("| Production | 4242 | sam@example.org | CLI `pavix` |")) << page.toStdString();
    EXPECT_TRUE(page.contains("**kiv-box**"));
    // Derived from the mail address: the domain example.org gives the name Example.
    EXPECT_TRUE(page.contains("- Works at Example (example.org)."));
    EXPECT_TRUE(page.contains("- Cards are short: one fact each, with where it came from."));
    EXPECT_TRUE(page.contains("**Slack**"));
    EXPECT_FALSE(page.contains("**GitHub**")) << "a failed server adds no row";
    EXPECT_TRUE(page.contains("**The codebase** (`" + KivConfig::tilde(KivConfig::workspace()) + "`)"));

    const QString day = '[' + QDate::currentDate().toString(Qt::ISODate) + "] setup | ";
    // git log lists the newest commit first, so the order of work reads from the bottom: wiki
    // created, accounts, defaults, routing.
    EXPECT_EQ(GitRepo::run(wiki, {"log", "--format=%s"}).split('\n'),
              (QStringList{day + "research routing", day + "me.md defaults", day + "me.md accounts",
                           day + "wiki created"}));
    // Empty output means that nothing is left modified or untracked in the wiki.
    EXPECT_EQ(GitRepo::run(wiki, {"status", "--porcelain"}), QString());

    // Another pass finds nothing more to write.
    checks.run();
    // The model is already there, so the end of the run is enough to wait for this time.
    ASSERT_TRUE(waitFor([&] { return !checks.running(); }, 30));
    EXPECT_EQ(GitRepo::run(wiki, {"log", "--format=%s"}).split('\n').size(), 4);
}

} // namespace
