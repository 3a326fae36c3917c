/*
 * Checks how the profile page's default text is derived and inserted. One table feeds account rows
 * to company and compares the employer label it finds; another feeds whole pages to fill. A
 * separate test runs fill on the real template, then again on its own result. In these tests an
 * empty optional from fill means that there is nothing to change.
 */
#include "setup/AboutDefaults.h"

#include "support/QtPrint.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace {

// Compared as exact text, so a change to the wording that fill writes has to be repeated here,
// line ends included.
const char* const rules =
    "- Never post, comment, send or edit anything outside the wiki (Slack, Linear, GitHub, "
    "email) without asking first.\n"
    "- Cards are short: one fact each, with where it came from.\n"
    "- Silence beats a weak card: only surface what changes the direction of the call.\n";
const char* const unknown = "- Not yet known: the agent fills this in from your tools and calls.\n";

// Puts the cells under the identity heading and a header row. There is no separator row, so
// company has to find addresses without one.
QString identity(const char* cells) {
    return QStringLiteral("## Identity & accounts\n| build | user_id | email |\n") + cells + "\n";
}

struct CompanyCase {
    const char* name;
    const char* cells;
    std::optional<const char*> company;
    // GoogleTest uses this to print the parameter, giving the case name in place of a dump of
    // bytes.
    friend void PrintTo(const CompanyCase& c, std::ostream* os) { *os << c.name; }
};

const CompanyCase companyCases[] = {
    {"workAddress", "| Production | 1 | sam@acme.io |", "Acme (acme.io)"},
    {"onlyPersonal", "| Production | 1 | sam@gmail.com | | Staging | 2 | s@ICLOUD.com |", std::nullopt},
    {"personalFirstWorkSecond", "| Production | 1 | sam@gmail.com |\n| Staging | 2 | sam@acme.io |",
     "Acme (acme.io)"},
    {"capitals", "| Production | 1 | SAM@ACME.IO |", "Acme (acme.io)"},
    {"subDomain", "| Production | 1 | sam@eu.mail.acme.io |", "Eu (eu.mail.acme.io)"},
    {"nothingAfterTheAtSign", "| Production | 1 | team@ |", "Team (team)"},
    {"noAddress", "| Production | 1 | |", std::nullopt},
};

class CompanyTest : public testing::TestWithParam<CompanyCase> {};

TEST_P(CompanyTest, TakesTheFirstWorkAddress) {
    const auto found = AboutDefaults::company(identity(GetParam().cells));
    // The expected value is a C string and has to become a QString, so the empty case is compared
    // apart.
    if (!GetParam().company)
        EXPECT_EQ(found, std::nullopt);
    else
        EXPECT_EQ(found, QString::fromUtf8(*GetParam().company));
}

// The case name becomes part of the test name, so it must be unique in the table and hold just
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(AboutDefaults, CompanyTest, testing::ValuesIn(companyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AboutDefaultsFill, TemplateSectionsAreFilledBelowTheirGuidanceOnce) {
    QString page = QString::fromUtf8(readFile(KIV_SOURCE_DIR "/resources/wiki-template/me.md"));
    // Fills in the template's blank row. If the template's row changes, this replaces nothing, no
    // address is found and the "Works at" check below fails.
    page.replace("| Production | | | |", "| Production | 1 | sam@acme.io | CLI `pavix` |");
    const auto filled = AboutDefaults::fill(page);
    // An assertion that ends the test, since the lines after it dereference the result.
    ASSERT_TRUE(filled);
    EXPECT_TRUE(
        filled->contains("*A few lines are enough. Leave it empty and setup writes a first guess.*\n\n"
                         "- Works at Acme (acme.io).\n" +
                         QString(unknown) + "\n## Standing constraints\n"))
        << filled->toStdString();
    EXPECT_TRUE(filled->contains("three to start with. -->\n\n" + QString(rules) + "\n## Research routing"));
    EXPECT_EQ(AboutDefaults::fill(*filled), std::nullopt) << "a second run changes nothing";
}

struct FillCase {
    const char* name;
    const char* page;
    std::optional<QString> result;
    friend void PrintTo(const FillCase& c, std::ostream* os) { *os << c.name; }
};

// The two sections are judged separately: rules are added even when the role heading is absent,
// and a constraints section holding "mine" is kept while the empty role section gets the
// placeholder. Text already written in both, or neither heading present, gives no result.
const FillCase fillCases[] = {
    {"noRoleSectionStillGetsRules", "## Standing constraints\n",
     "## Standing constraints\n\n" + QString(rules)},
    {"personalAddressesOnly",
     "## Identity & accounts\n| P | 1 | s@gmail.com |\n## Role & working style\n\n## Standing "
     "constraints\nmine\n",
     "## Identity & accounts\n| P | 1 | s@gmail.com |\n## Role & working style\n\n" + QString(unknown) +
         "\n## Standing constraints\nmine\n"},
    {"writtenSectionsUntouched", "## Role & working style\nI review code.\n## Standing constraints\nNone.\n",
     std::nullopt},
    {"neitherSection", "## Other\n", std::nullopt},
};

class AboutFillTable : public testing::TestWithParam<FillCase> {};

TEST_P(AboutFillTable, FillsOnlyEmptySections) {
    EXPECT_EQ(AboutDefaults::fill(QString::fromUtf8(GetParam().page)), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(AboutDefaults, AboutFillTable, testing::ValuesIn(fillCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
