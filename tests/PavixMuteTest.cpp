/*
 * Tests how a Pavix CLI is picked for muting, how its state output becomes a muted flag, and how a
 * CLI process is run under a time limit. The first two parts replace the services with lambdas
 * that answer from tables, so no process starts. The run tests start real scripts from a temporary
 * folder and check output, logging and termination.
 */
#include "voice/PavixMute.h"

#include "platform/Log.h"
#include "support/Fakes.h"
#include "support/TempHome.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <mutex>

namespace {

// Exactly 36 characters, the length of a UUID in text form, which is what marks the output as a
// call.
const QString call36 = "5a1d2c3b-4e5f-4a6b-8c7d-9e0f1a2b3c4d";

// Builds whose CLIs answer `call show --only id` from a table; each CLI path is "/bin/<cli name>".
struct Builds {
    // A CLI missing from the map behaves like a failed run, because value returns a
    // default-constructed, empty optional.
    QMap<QString, std::optional<QString>> callShow; // CLI name to its answer (none: the run fails)
    QStringList installed;                          // CLI names that exist
    QStringList permitted;                          // builds the gate allows
    QStringList ran;                                // CLIs asked, in order

    // The returned lambdas hold this, so the Builds object must outlive the services. The order of
    // envs matters: with nobody on a call, the first usable build wins.
    PavixMute::Services services(const QString& root) {
        PavixMute::Services s;
        s.envs = {{"prod", "pavix"}, {"staging", "pavix-staging"}, {"dev", "pavix-dev"}};
        s.all = s.envs;
        s.cliPath = [this](const QString& name) -> std::optional<QString> {
            if (!installed.contains(name)) return std::nullopt;
            return "/bin/" + name;
        };
        s.mayRun = [this](const QString& env) { return permitted.contains(env); };
        s.root = root;
        s.run = [this](const QString& cli, const QStringList&) -> std::optional<QString> {
            ran << cli;
            // Drops the five characters of "/bin/", turning "/bin/pavix-dev" back into the table
            // key "pavix-dev".
            return callShow.value(cli.mid(5));
        };
        return s;
    }
};

struct FindRow {
    const char* name;
    const char* agentJSON; // "" for none
    QStringList installed;
    QStringList permitted;
    QMap<QString, std::optional<QString>> callShow;
    std::optional<QString> chosen;
};

class FindCLI : public testing::TestWithParam<FindRow> {};

TEST_P(FindCLI, PrefersTheAgentsBuildThenAPermittedBuildOnACall) {
    const FindRow& row = GetParam();
    TempHome home;
    // Tests the first character, so "" leaves agent.json absent altogether instead of writing an
    // empty file.
    if (*row.agentJSON) home.write("agent.json", row.agentJSON);
    Builds builds{row.callShow, row.installed, row.permitted, {}};
    EXPECT_EQ(PavixMute::findCLI(builds.services(home.path()), Log("private-ask")), row.chosen);
}

// One character short of a call id and, below, one too long. Both are built from call36, which
// must stay defined above them because these globals are initialised in order.
const QString id35 = call36.left(35);
const QString id37 = call36 + "0";

// The agent's build is taken without consulting the gate: staging wins although just prod is
// permitted. If it isn't installed, isn't known or the JSON is broken, the search goes on among
// installed and permitted builds. There the first one on a call wins, else the first one. A call
// is an id of exactly 36 characters after the newline is trimmed. In AGatedBuildIsSkipped, pavix
// is on a call but not permitted, so idle staging is chosen.
INSTANTIATE_TEST_SUITE_P(
    PavixMute, FindCLI,
    testing::Values(FindRow{"AgentsBuildWithoutTheGate",
                            R"({"env":"staging"})",
                            {"pavix", "pavix-staging"},
                            {"prod"},
                            {},
                            "/bin/pavix-staging"},
                    FindRow{"AgentsBuildNotInstalledFallsBack",
                            R"({"env":"staging"})",
                            {"pavix"},
                            {"prod"},
                            {},
                            "/bin/pavix"},
                    FindRow{"AgentJSONUnreadable", R"({"env":)", {"pavix"}, {"prod"}, {}, "/bin/pavix"},
                    FindRow{"AgentNamesNoBuild", R"({"env":"beta"})", {"pavix"}, {"prod"}, {}, "/bin/pavix"},
                    FindRow{"OnlyTheSecondIsOnACall",
                            "",
                            {"pavix", "pavix-staging"},
                            {"prod", "staging"},
                            {{"pavix", "no current call"}, {"pavix-staging", call36 + "\n"}},
                            "/bin/pavix-staging"},
                    FindRow{"NeitherOnACallTakesTheFirst",
                            "",
                            {"pavix", "pavix-staging"},
                            {"prod", "staging"},
                            {{"pavix", ""}, {"pavix-staging", std::nullopt}},
                            "/bin/pavix"},
                    FindRow{"ThirtyFiveCharactersIsNoCall",
                            "",
                            {"pavix", "pavix-staging"},
                            {"prod", "staging"},
                            {{"pavix", ""}, {"pavix-staging", id35}},
                            "/bin/pavix"},
                    FindRow{"ThirtySevenCharactersIsNoCall",
                            "",
                            {"pavix", "pavix-staging"},
                            {"prod", "staging"},
                            {{"pavix", ""}, {"pavix-staging", id37}},
                            "/bin/pavix"},
                    FindRow{"AGatedBuildIsSkipped",
                            "",
                            {"pavix", "pavix-staging"},
                            {"staging"},
                            {{"pavix", call36}, {"pavix-staging", ""}},
                            "/bin/pavix-staging"},
                    FindRow{"ABuildWithoutItsCLIIsNeverChosen",
                            "",
                            {"pavix-dev"},
                            {"prod", "staging", "dev"},
                            {{"pavix-dev", ""}},
                            "/bin/pavix-dev"},
                    FindRow{"NothingPermitted", "", {"pavix"}, {}, {}, std::nullopt}),
    [](const testing::TestParamInfo<FindRow>& info) { return info.param.name; });

struct MutedRow {
    const char* name;
    std::optional<QString> output;
    // Three outcomes: muted, not muted, and nothing when the state can't be told.
    std::optional<bool> muted;
};

class MicMuted : public testing::TestWithParam<MutedRow> {};

TEST_P(MicMuted, ReadsTheCallsMutedFlag) {
    PavixMute::Services services;
    // The lambda returns a value, so it must use EXPECT_EQ; ASSERT_EQ works only in functions
    // returning void. GetParam is static and needs no capture.
    services.run = [](const QString&, const QStringList& arguments) -> std::optional<QString> {
        EXPECT_EQ(arguments, (QStringList{"state", "--format", "json"}));
        return GetParam().output;
    };
    EXPECT_EQ(PavixMute::micMuted(services, "/bin/pavix"), GetParam().muted);
}

// The flag counts only as a real boolean inside the call object. A null call, the string "yes",
// text that isn't JSON and a failed run give nothing, so callers can't mistake an unknown state
// for an open microphone.
INSTANTIATE_TEST_SUITE_P(PavixMute, MicMuted,
                         testing::Values(MutedRow{"Muted", R"({"call":{"id":"c","muted":true}})", true},
                                         MutedRow{"NotMuted", R"({"call":{"muted":false}})", false},
                                         MutedRow{"NoCall", R"({"call":null})", std::nullopt},
                                         MutedRow{"MutedNotABool", R"({"call":{"muted":"yes"}})",
                                                  std::nullopt},
                                         MutedRow{"Garbage", "Error: not signed in", std::nullopt},
                                         MutedRow{"RunFailed", std::nullopt, std::nullopt}),
                         [](const testing::TestParamInfo<MutedRow>& info) { return info.param.name; });

TEST(PavixMuteRun, ReturnsTheOutputOfASuccessfulRunAndNothingForAFailedOne) {
    TempHome home;
    FakeCli cli = FakeCli::install(home, "pavix");
    cli.setAnswer({"call", "mute"}, "muted\n");
    // Exit status 3 with a message on the error stream: this run must return nothing and leave a
    // log line.
    cli.setAnswer({"call", "unmute"}, FakeCli::Answer{"", 3, "not on a call\n"});
    QStringList logged;
    // The sink writes into the local list by reference, so it has to be reset before the test
    // returns.
    Log::setSink([&](const QString&, Log::Level, const QString& message) { logged << message; });
    EXPECT_EQ(PavixMute::run(cli.path(), {"call", "mute"}, Log("private-ask")), "muted\n");
    EXPECT_EQ(PavixMute::run(cli.path(), {"call", "unmute"}, Log("private-ask")), std::nullopt);
    // A program that can't be started ends like one that failed, with no value.
    EXPECT_EQ(PavixMute::run(home.file("bin/missing"), {"call", "mute"}, Log("private-ask")), std::nullopt);
    Log::setSink(nullptr);
    // The line keeps its shape, but its values are masked, even the exit status.
    EXPECT_TRUE(logged.contains("<private> <private>: exit <private> <private>"))
        << logged.join('\n').toStdString();
}

TEST(PavixMuteRun, AHangingCLIIsStoppedAtTheLimitAndCountsAsFailed) {
    TempHome home;
    FakeCli cli = FakeCli::install(home, "pavix");
    // The 30 makes the fake hang far beyond the limit of 0.4 passed below.
    cli.setAnswer({"call", "mute"}, FakeCli::Answer{"muted\n", 0, "", 30});
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(PavixMute::run(cli.path(), {"call", "mute"}, Log("private-ask"), 0.4, 0.2), std::nullopt);
    // Measured in milliseconds: 0.4 of limit plus 0.2 of grace fits well within 3000, waiting for
    // the fake to finish would not.
    EXPECT_LT(elapsed.elapsed(), 3000);
}

TEST(PavixMuteRun, ACLIThatIgnoresSIGTERMIsKilledAfterTheGrace) {
    TempHome home;
    const QString pidFile = home.file("pid");
    // The empty trap makes the shell ignore SIGTERM, and the loop never ends, so only SIGKILL can
    // stop it. It records its own process id first, letting the test check that very process. The
    // path stands in single quotes and must not contain one.
    const QString script = home.write(
        "bin/stubborn",
        ("#!/bin/sh\ntrap '' TERM\necho $$ > '" + pidFile + "'\nwhile :; do sleep 0.05; done\n").toUtf8(),
        true);
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(PavixMute::run(script, {"call", "mute"}, Log("private-ask"), 0.4, 0.2), std::nullopt);
    EXPECT_LT(elapsed.elapsed(), 3000);
    const pid_t pid = readFile(pidFile).trimmed().toInt();
    // toInt gives 0 for missing or unreadable text; stopping here keeps the next check from
    // waiting on a process id that means nothing.
    ASSERT_GT(pid, 0);
    // run returning isn't proof enough that the script has ended, so the process itself is watched
    // until it disappears.
    EXPECT_TRUE(waitUntilGone(pid, 3)) << "the stubborn CLI was killed";
}

} // namespace
