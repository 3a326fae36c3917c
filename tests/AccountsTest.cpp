/*
 * Checks the three steps that put a user's accounts on the profile page: asking each build's CLI,
 * parsing its answer, and writing rows into the identity table. The fill tests compare whole pages
 * as exact text and the parse tests use ready-made shell results, so neither starts a process. The
 * discover test runs real child processes against fake CLIs. Because discover remembers accounts
 * and reads permissions from the configuration file, its fixture resets both around each test.
 */
#include "setup/Accounts.h"

#include "core/KivConfig.h"
#include "core/PavixHost.h"
#include "support/Fakes.h"
#include "support/QtPrint.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

using Accounts::Who;

QString templatePage() {
    return QString::fromUtf8(readFile(KIV_SOURCE_DIR "/resources/wiki-template/me.md"));
}

// Sample accounts that differ in id, and here in e-mail if wanted; the other fields are fixed so
// that the expected rows can be written out in full.
Who production(const QString& id, const QString& email = "sam@acme.io") {
    return {"prod", "Production", "pavix", id, email, "Sam"};
}
Who staging(const QString& id) {
    return {"staging", "Staging", "pavix-staging", id, "sam@acme.io", "Sam"};
}

// Covers both ways a row gets written: the template's blank Production row is completed in place,
// while Staging, which has no row, is added straight after it and before the blank line that ends
// the table.
TEST(AccountsFill, TemplateRowIsCompletedAndANewBuildGoesAfterTheLastRow) {
    const auto page = Accounts::fill(templatePage(), {production("42"), staging("7")}, "");
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->contains("|---|---|---|---|\n"
                               "| Production | 42 | sam@acme.io | CLI `pavix` |\n"
                               "| Staging | 7 | sam@acme.io | CLI `pavix-staging` |\n\n"))
        << page->toStdString();
    EXPECT_FALSE(page->contains("| Production | | | |"));
    // Reads the written page back, so the rows must be in a form that ids can parse as well as
    // look right.
    EXPECT_EQ(Accounts::ids(*page), (QMap<QString, QStringList>{{"Production", {"42"}}, {"Staging", {"7"}}}));
    // A row is recognised by its build and id. The changed e-mail is ignored, which leaves a row
    // the user has edited as it is.
    EXPECT_EQ(Accounts::fill(*page, {production("42", "new@acme.io"), staging("7")}, ""), std::nullopt)
        << "a listed id is not written again, even with another e-mail";
}

struct FillCase {
    const char* name;
    const char* page;
    QList<Who> accounts;
    const char* machine;
    std::optional<const char*> result;
    friend void PrintTo(const FillCase& c, std::ostream* os) { *os << c.name; }
};

// The bold machine marker decides which line is changed: both markers on that first line become
// "box", while a later bold one, or a line with just a plain marker, stays. Rows count as the
// table only inside the identity section, so without a table there no account is added. In the
// last case pipes and backticks get a backslash and the line break is removed, turning "4|2" into
// "4\|2" and keeping "## Owned" inside its cell.
const FillCase fillCases[] = {
    {"headerAndSeparatorOnly",
     "## Identity & accounts\n| build | user_id | email | notes |\n|---|---|---|---|\n",
     {production("1")},
     "",
     "## Identity & accounts\n| build | user_id | email | notes |\n|---|---|---|---|\n"
     "| Production | 1 | sam@acme.io | CLI `pavix` |\n"},
    {"numericLookingIdMatchesItsText",
     "## Identity\n| Production | 42 | a | b |\n",
     {production("42")},
     "",
     std::nullopt},
    {"markerReplacedOnceWithoutAccounts",
     "## Identity & accounts\n- **<this machine>** and <this machine>\n- **<this machine>**\n",
     {},
     "box",
     "## Identity & accounts\n- **box** and box\n- **<this machine>**\n"},
    {"markerWithoutBoldLeftAlone", "## Identity & accounts\n- <this machine>\n", {}, "box", std::nullopt},
    {"noIdentityHeadingGivesNothing",
     "## Other\n| Production | | | |\n- **<this machine>**\n",
     {production("1")},
     "box",
     std::nullopt},
    {"sectionWithoutTableGetsOnlyTheMachine",
     "## Identity & accounts\n- **<this machine>**\n## Next\n| x |\n",
     {production("1")},
     "box",
     "## Identity & accounts\n- **box**\n## Next\n| x |\n"},
    {"rowsOutsideTheSectionAreNotTheTable",
     "## Identity & accounts\ntext\n## Next\n| Production | | |\n",
     {production("1")},
     "",
     std::nullopt},
    {"nothingFoundNothingWritten", "## Identity & accounts\n| Production | | | |\n", {}, "", std::nullopt},
    {"valuesCannotBreakTheTable",
     "## Identity & accounts\n|---|\n",
     {production("4|2", "a|b`c\n## Owned")},
     "host\n## x|",
     "## Identity & accounts\n|---|\n| Production | 4\\|2 | a\\|b\\`c## Owned | CLI `pavix` |\n"},
};

class AccountsFillTable : public testing::TestWithParam<FillCase> {};

TEST_P(AccountsFillTable, FillsAsTheTableSays) {
    const auto page =
        Accounts::fill(QString::fromUtf8(GetParam().page), GetParam().accounts, GetParam().machine);
    // An empty expectation means that fill must report no change, rather than return an identical
    // page.
    if (!GetParam().result)
        EXPECT_EQ(page, std::nullopt);
    else
        EXPECT_EQ(page, QString::fromUtf8(*GetParam().result));
}

INSTANTIATE_TEST_SUITE_P(Accounts, AccountsFillTable, testing::ValuesIn(fillCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Escaping must work in both directions: the id a|b is written with a backslash, and the second
// fill has to recognise that cell as the same id or it would add the row again.
TEST(AccountsFill, EscapedValuesAreFoundAgainAndTheMachineNameIsCleaned) {
    const QString page = QStringLiteral("## Identity & accounts\n|---|\n- Here: **<this machine>**\n");
    const auto once = Accounts::fill(page, {production("a|b")}, "my|box\r\n# Heading");
    ASSERT_TRUE(once);
    EXPECT_TRUE(once->contains("- Here: **my\\|box# Heading**")) << once->toStdString();
    // The one extra line is the account row. The carriage return and line feed inside the machine
    // name must not add another, or "# Heading" would become a heading of the page.
    EXPECT_EQ(once->count('\n'), page.count('\n') + 1) << "no line was added but the row";
    EXPECT_EQ(Accounts::fill(*once, {production("a|b")}, ""), std::nullopt);
}

struct ParseCase {
    const char* name;
    ShellResult result;
    std::optional<Who> who;
    friend void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }
};

// The order differs from Who: here the CLI name comes before the display name, there it comes
// after.
const Accounts::Build prod{"prod", "pavix", "Production"};

// Each result holds the exit code, standard output, standard error and the timed-out flag. A
// numeric id becomes text, so 42 gives "42". The short name is preferred, with the full name used
// when it is absent or null, and an e-mail that is not a string becomes empty. The id is required.
// The "failed" case has a valid id in its output, which shows that a non-zero exit code is enough
// to reject the answer.
const ParseCase parseCases[] = {
    {"numberId",
     {0, R"({"id": 42, "email": "s@a.io", "short_name": "Sam", "full_name": "Sam R"})", {}, false},
     Who{"prod", "Production", "pavix", "42", "s@a.io", "Sam"}},
    {"stringIdFullName",
     {0, R"({"id": "u-7", "full_name": "Sam R"})", {}, false},
     Who{"prod", "Production", "pavix", "u-7", "", "Sam R"}},
    {"emailNotText",
     {0, R"({"id": 1, "email": 5, "short_name": null, "full_name": "F"})", {}, false},
     Who{"prod", "Production", "pavix", "1", "", "F"}},
    {"noId", {0, R"({"email": "s@a.io"})", {}, false}, std::nullopt},
    {"notAnObject", {0, "[1]", {}, false}, std::nullopt},
    {"garbage", {0, "signed in as sam", {}, false}, std::nullopt},
    {"failed", {1, R"({"id": 1})", "not signed in", false}, std::nullopt},
    {"timedOut", {-1, "", "", true}, std::nullopt},
};

class AccountsParse : public testing::TestWithParam<ParseCase> {};

TEST_P(AccountsParse, ReadsTheAccount) {
    EXPECT_EQ(Accounts::parse(prod, GetParam().result), GetParam().who);
}

INSTANTIATE_TEST_SUITE_P(Accounts, AccountsParse, testing::ValuesIn(parseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Real look-ups through the shell runner against fake CLIs in the data root's CLI folder.
class AccountsDiscover : public testing::Test {
protected:
    // Found accounts are remembered for the whole process and permissions live in a file, so
    // leftovers from another test could hide a look-up or allow one.
    void SetUp() override {
        Accounts::forgetForTesting();
        QFile::remove(KivConfig::url());
    }
    // Removes the fake CLIs too, so that later tests in the same process do not run them.
    void TearDown() override {
        QDir(PavixHost::linkDir()).removeRecursively();
        QFile::remove(KivConfig::url());
        Accounts::forgetForTesting();
    }
};

// One build succeeds, one fails and one is denied, so a single run shows all three outcomes; the
// second discover then shows which of them are remembered.
TEST_F(AccountsDiscover, AsksEachPermittedBuildOnceAndKeepsOnlySuccesses) {
    FakeCli prodCli = FakeCli::installAt(PavixHost::linkDir() + "/pavix");
    FakeCli stagingCli = FakeCli::installAt(PavixHost::linkDir() + "/pavix-staging");
    FakeCli devCli = FakeCli::installAt(PavixHost::linkDir() + "/pavix-dev");
    // The answer is registered for the first argument alone, although the recorded call also
    // carries "--format json".
    prodCli.setAnswer({"whoami"}, R"({"id": 42, "email": "sam@acme.io"})");
    // Exit code 1 with an error text stands for a user who is not signed in.
    stagingCli.setAnswer({"whoami"}, {"", 1, "not signed in"});
    devCli.setAnswer({"whoami"}, R"({"id": 9})");
    // The production key has no suffix; the other builds add theirs after a dot.
    KivConfig::set("pavixCLI", QJsonValue("allowed"));
    KivConfig::set("pavixCLI.staging", QJsonValue("allowed"));
    KivConfig::set("pavixCLI.dev", QJsonValue("denied"));

    const QList<Who> found = Accounts::discover(ShellRunner::run);
    // Ends the test on a wrong size, because found[0] is read next.
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0], (Who{"prod", "Production", "pavix", "42", "sam@acme.io", ""}));
    EXPECT_EQ(prodCli.calls(), (QList<QStringList>{{"whoami", "--format", "json"}}));
    EXPECT_TRUE(devCli.calls().isEmpty()) << "a build the user denied is not asked";

    // The returned list is not needed; what counts is how many calls each fake CLI has recorded.
    // Production stays at 1, and staging reaches 2, one for each discover.
    Accounts::discover(ShellRunner::run);
    EXPECT_EQ(prodCli.calls().size(), 1) << "a found account is kept";
    EXPECT_EQ(stagingCli.calls().size(), 2) << "a failed look-up is asked again";
}

} // namespace
