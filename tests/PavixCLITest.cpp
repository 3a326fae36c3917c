/*
 * Tests the rules around running and installing the Pavix command-line tool. Two tables drive pure
 * decisions: whether a build's CLI may run, and whether a failed run counts as refused. The
 * install tests pass a recording shell runner to installInto and compare the exact command strings
 * and limits, and one test runs the real shell inside a temporary folder. The last group works
 * through files under the data root, where a recorded answer and the agent's status together
 * decide what asked, answer and mayRun return.
 */
#include "core/PavixCLI.h"

#include "core/KivConfig.h"
#include "core/KivHome.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

// Text that doesn't parse to an object gives an empty object and no error, so a typo in a table
// row would behave like a row without keys.
QJsonObject json(const char* text) {
    return QJsonDocument::fromJson(text).object();
}

// The name must be one PavixHost::named knows, because its result is dereferenced unchecked.
// Filling in appURL is what makes the build count as found: the rows foundWithoutAnswer and
// notFoundAgentInCall differ in nothing else, yet expect opposite results.
PavixHost build(const char* env, bool found) {
    PavixHost host = *PavixHost::named(env);
    if (found) host.appURL = "/opt/" + host.processName + ".app";
    return host;
}

struct GateCase {
    const char* name;
    const char* asked; // the build asked about
    const char* current;
    bool currentFound;
    // JSON source for the recorded answers. Production uses the bare key "pavixCLI"; staging uses
    // "pavixCLI.staging".
    const char* config;
    // JSON source for the agent's status; a non-empty string under "call" means the agent is in a
    // call.
    const char* status;
    bool mayRun;
    // GoogleTest finds this by argument-dependent lookup and prints the case name in a failure
    // instead of the struct's raw bytes.
    friend void PrintTo(const GateCase& c, std::ostream* os) { *os << c.name; }
};

class GateTest : public testing::TestWithParam<GateCase> {};

// mayRunGiven receives the config, the current build and the status as arguments, so the rows need
// no files.
TEST_P(GateTest, MayRun) {
    const GateCase& c = GetParam();
    EXPECT_EQ(
        PavixCLI::mayRunGiven(c.asked, json(c.config), build(c.current, c.currentFound), json(c.status)),
        c.mayRun);
}

// When the build asked about is the current one, a string under its key lets it run, even "denied"
// or "later"; the value true is no string and counts as no answer. Without an answer, a call in
// progress helps only if the build's application wasn't found. When another build is asked about,
// its own key must say "allowed", and the status is ignored. So "denied" for staging gives true
// while staging is current, but false while production is.
INSTANTIATE_TEST_SUITE_P(
    PavixCLI, GateTest,
    testing::Values(
        GateCase{"currentAllowed", "prod", "prod", true, R"({"pavixCLI":"allowed"})", "{}", true},
        GateCase{"currentDeniedStillAnswered", "prod", "prod", false, R"({"pavixCLI":"denied"})", "{}", true},
        GateCase{"currentAnyText", "prod", "prod", true, R"({"pavixCLI":"later"})", "{}", true},
        GateCase{"currentNotAString", "prod", "prod", true, R"({"pavixCLI":true})", R"({"call":"c1"})",
                 false},
        GateCase{"foundWithoutAnswer", "prod", "prod", true, "{}", R"({"call":"c1"})", false},
        GateCase{"notFoundAgentInCall", "prod", "prod", false, "{}", R"({"call":"c1"})", true},
        GateCase{"notFoundEmptyCall", "prod", "prod", false, "{}", R"({"call":""})", false},
        GateCase{"notFoundCallNotString", "prod", "prod", false, "{}", R"({"call":7})", false},
        GateCase{"notFoundNoStatus", "prod", "prod", false, "{}", "{}", false},
        GateCase{"otherAllowed", "staging", "prod", false, R"({"pavixCLI.staging":"allowed"})", "{}", true},
        GateCase{"otherDenied", "staging", "prod", false,
                 R"({"pavixCLI":"denied","pavixCLI.staging":"denied"})", "{}", false},
        GateCase{"otherIgnoresStatus", "staging", "prod", false, "{}", R"({"call":"c1"})", false},
        GateCase{"stagingCurrentReadsItsKey", "staging", "staging", true, R"({"pavixCLI.staging":"denied"})",
                 "{}", true},
        GateCase{"prodFromStagingNeedsAllowed", "prod", "staging", true, R"({"pavixCLI":"denied"})", "{}",
                 false},
        GateCase{"prodFromStagingAllowed", "prod", "staging", true, R"({"pavixCLI":"allowed"})", "{}", true}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
    const char* name;
    const char* out;
    const char* err;
    bool refused;
    friend void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }
};

class RefusedTest : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedTest, Refused) {
    const RefusedCase& c = GetParam();
    // The run has failed with status 1 in these rows, so the verdict rests on the two output texts
    // alone.
    EXPECT_EQ(PavixCLI::refused({1, c.out, c.err, false}), c.refused);
}

// "Not signed in" outranks the 401 that would otherwise mean refused. In notSignedInAcrossStreams
// the phrase exists only once output and error are joined, in that order and ignoring case: "Not
// signed" + " in: 401". Checking the streams separately would see just the 401 and wrongly give
// true.
INSTANTIATE_TEST_SUITE_P(
    PavixCLI, RefusedTest,
    testing::Values(RefusedCase{"unauthorized", "Error: 401 Unauthorized", "", true},
                    RefusedCase{"notSignedInWins", "", "not signed in (401)", false},
                    RefusedCase{"notSignedInAcrossStreams", "Not signed", " in: 401", false},
                    RefusedCase{"nothing", "", "", false},
                    RefusedCase{"noSuchFile", "", "connect: No such file or directory", true},
                    RefusedCase{"connectionRefused", "", "Connection refused", true},
                    RefusedCase{"otherFailure", "timeout", "try again", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The install with a fake shell runner that records each command and answers from a script of statuses.
class InstallTest : public testing::Test {
protected:
    // The lambda is mutable because takeFirst consumes its own copy of the answers. Once they run
    // out, further commands succeed with status 0, so runner({}) means that everything works. It
    // captures this, so it must not outlive the fixture.
    PavixCLI::Shell runner(QList<ShellResult> answers) {
        return [this, answers](const QString& command, double timeout) mutable {
            commands << command;
            limits << timeout;
            return answers.isEmpty() ? ShellResult{0, {}, {}, false} : answers.takeFirst();
        };
    }
    // Builds the smallest bundle that installInto accepts as carrying a CLI. The last argument
    // makes the file executable.
    QString appWithCli(const QString& appName) {
        home.write(appName + "/Contents/SharedSupport/bin/pavix", "#!/bin/sh\necho real cli\n", true);
        return home.file(appName);
    }

    TempHome home;
    // Filled in step with limits: the same index in both lists describes the same run.
    QStringList commands;
    QList<double> limits;
};

// Both failures are found before a shell command is issued, which the empty command list at the
// end proves. The second bundle exists but holds nothing except its Info.plist.
TEST_F(InstallTest, MissingApplicationOrCli) {
    EXPECT_EQ(PavixCLI::installInto(build("prod", false), std::nullopt, "/x", runner({})),
              "Pavix isn't installed.");
    home.write("Empty.app/Contents/Info.plist", "");
    EXPECT_EQ(PavixCLI::installInto(build("staging", false), home.file("Empty.app"), "/x", runner({})),
              "PavixStaging carries no CLI.");
    EXPECT_TRUE(commands.isEmpty());
}

TEST_F(InstallTest, PlainLinkQuotesEveryPath) {
    const QString app = appWithCli("Pa'vix.app");
    EXPECT_EQ(PavixCLI::installInto(build("prod", false), app, "/usr/local/bin", runner({})), std::nullopt);
    ASSERT_EQ(commands.size(), 1);
    // A single quote can't be escaped inside single quotes, so the shell form closes the string,
    // adds \' and opens it again: Pa'vix becomes Pa'\''vix.
    const QString quotedApp = home.path() + "/Pa'\\''vix.app";
    // With -f and -n, ln replaces an existing link itself; without -n, a link to a folder would be
    // followed and the new link made inside it.
    EXPECT_EQ(commands[0], "mkdir -p '/usr/local/bin' && ln -sfn '" + quotedApp +
                               "/Contents/SharedSupport/bin/pavix' '/usr/local/bin/pavix'");
    EXPECT_EQ(limits[0], 10);
}

struct ElevatedCase {
    const char* name;
    int status;
    const char* err;
    std::optional<QString> message;
    friend void PrintTo(const ElevatedCase& c, std::ostream* os) { *os << c.name; }
};

// InstallTest already derives from testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would bring in a second Test base.
class ElevatedTest : public InstallTest, public testing::WithParamInterface<ElevatedCase> {};

TEST_P(ElevatedTest, AFailedPlainLinkAsksForAdministratorRights) {
    const QString app = appWithCli("Pavix.app");
    const ShellResult plain{1, {}, "ln: Permission denied", false};
    const ShellResult elevated{GetParam().status, {}, GetParam().err, false};
    // The first scripted answer fails the plain link, which triggers the second, elevated run; the
    // message depends on that second result.
    EXPECT_EQ(PavixCLI::installInto(build("dev", false), app, "/usr/local/bin", runner({plain, elevated})),
              GetParam().message);
    ASSERT_EQ(commands.size(), 2);
    // The whole first command becomes one argument of sh -c, so its quotes are escaped a second
    // time. The copy is needed because replace edits the string in place.
    EXPECT_EQ(commands[1], "/usr/bin/pkexec /bin/sh -c '" + QString(commands[0]).replace("'", "'\\''") + "'");
    EXPECT_TRUE(commands[0].endsWith("'/usr/local/bin/pavix-dev'"));
    // pkexec may wait for a person to answer its dialog; this run gets 120 where the plain one
    // gets 10.
    EXPECT_EQ(limits[1], 120);
}

// Success gives no message, and a dismissed dialog (status 126) gets its own wording. Other
// failures quote the error text, cut to 120 characters: in longErrorCut the 120 x's stay and the
// trailing y's are dropped.
INSTANTIATE_TEST_SUITE_P(
    PavixCLI, ElevatedTest,
    testing::Values(ElevatedCase{"granted", 0, "", std::nullopt},
                    ElevatedCase{"dismissed", 126,
                                 "Error executing command as another user: Request dismissed",
                                 QString("The install was cancelled.")},
                    ElevatedCase{"failed", 1, "ln: failed to create symbolic link",
                                 QString("Couldn't install the CLI: ln: failed to create symbolic link")},
                    ElevatedCase{"longErrorCut", 127,
                                 "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
                                 "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxyyyy",
                                 "Couldn't install the CLI: " + QString(120, 'x')}),
    [](const auto& info) { return std::string(info.param.name); });

// Through the real shell runner, into a folder of the test's own (never the system's /usr/local/bin).
TEST_F(InstallTest, RealLinkThroughTheLoginShell) {
    // The name carries a quote, a space and $HOME; the link's target matches only if the shell
    // leaves all three untouched.
    const QString app = appWithCli("O'Brien $HOME.app");
    const QString links = home.file("links 'n' things");
    EXPECT_EQ(PavixCLI::installInto(build("staging", false), app, links, ShellRunner::run), std::nullopt);
    const QFileInfo link(links + "/pavix-staging");
    EXPECT_TRUE(link.isSymLink());
    EXPECT_EQ(link.symLinkTarget(), app + "/Contents/SharedSupport/bin/pavix");
    // Again over the existing link: replaced, not nested inside a folder.
    EXPECT_EQ(PavixCLI::installInto(build("staging", false), app, links, ShellRunner::run), std::nullopt);
    EXPECT_TRUE(QFileInfo(links + "/pavix-staging").isSymLink());
}

// The recorded answer and the agent's status as files under the data root, with production current.
class RecordedTest : public testing::Test {
protected:
    // The expectations hold only with production current and not embedded. A failed assertion here
    // skips the test body, though TearDown still runs.
    void SetUp() override {
        ASSERT_EQ(PavixHost::current().env, "prod");
        ASSERT_FALSE(PavixHost::current().isEmbedded());
        clear();
    }
    void TearDown() override { clear(); }
    // Both files sit at paths shared by the tests in this group, so leftovers would change the
    // next result. Removing a file that doesn't exist merely returns false.
    static void clear() {
        QFile::remove(KivConfig::url());
        QFile::remove(status());
    }
    static QString status() { return KivHome::root() + "/status.json"; }
    // WriteOnly truncates, so a call replaces the earlier status. The file closes when the
    // function returns, and the contents are on disk before the caller reads them.
    static void writeStatus(const QByteArray& contents) {
        QDir().mkpath(KivHome::root());
        QFile file(status());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
};

// The status alone makes asked true and lets production run, but it doesn't help staging, which
// needs its own "allowed". An empty call or broken JSON turns asked back to false. The last check
// shows that a call is not stored as an answer.
TEST_F(RecordedTest, AnAgentInACallCountsAsAskedUntilAnAnswerIsRecorded) {
    EXPECT_FALSE(PavixCLI::asked());
    writeStatus(R"({"phase":"listening","call":"c-1"})");
    EXPECT_TRUE(PavixCLI::asked());
    EXPECT_TRUE(PavixCLI::mayRun("prod"));
    EXPECT_FALSE(PavixCLI::mayRun("staging"));
    writeStatus(R"({"call":""})");
    EXPECT_FALSE(PavixCLI::asked());
    writeStatus("{not json");
    EXPECT_FALSE(PavixCLI::asked());
    EXPECT_EQ(PavixCLI::answer(), std::nullopt);
}

// A staging answer is planted first as a witness: it must survive both recording and withdrawing
// the production answer. Recording nullopt withdraws. "denied" still makes asked true, since it is
// an answer.
TEST_F(RecordedTest, RecordWritesAndWithdrawsOnlyTheCurrentBuildsKey) {
    KivConfig::set("pavixCLI.staging", QJsonValue("allowed"));
    PavixCLI::record(QString("denied"));
    EXPECT_EQ(PavixCLI::answer(), "denied");
    EXPECT_TRUE(PavixCLI::asked());
    EXPECT_TRUE(PavixCLI::mayRun("staging"));
    PavixCLI::record(std::nullopt);
    EXPECT_EQ(PavixCLI::answer(), std::nullopt);
    EXPECT_EQ(KivConfig::string("pavixCLI.staging"), "allowed");
    EXPECT_FALSE(PavixCLI::asked());
}

TEST_F(RecordedTest, AHugeStatusFileIsIgnored) {
    // 2 << 20 is 2,097,152 bytes of padding. The JSON is valid and names a call, so its size is
    // the reason it is ignored.
    writeStatus(R"({"call":"c-1","pad":")" + QByteArray(2 << 20, 'x') + "\"}");
    EXPECT_FALSE(PavixCLI::asked());
}

} // namespace
