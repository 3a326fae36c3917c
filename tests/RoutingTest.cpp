/*
 * Follows the road from a listing of MCP servers to a finished page. Text is parsed into servers
 * with a state, servers are matched by name to known services, and services become table rows in
 * the "Research routing" section of a Markdown page. The name and page rules are tables of cases
 * run by parameterised tests, so a new rule usually needs only a new entry. Fetching the listing
 * takes its runner as an argument: canned results cover the failures, and one test goes through
 * the real shell runner with a fake claude.
 */
#include "setup/Routing.h"

#include "core/KivHome.h"
#include "platform/Environment.h"
#include "support/Fakes.h"
#include "support/QtPrint.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace {

using Routing::Server;
using State = Routing::Server::State;

// Reads the template from the source tree, so rewording its routing section can fail the test that
// fills it.
QString templatePage() {
    return QString::fromUtf8(readFile(KIV_SOURCE_DIR "/resources/wiki-template/me.md"));
}

QStringList ids(const QList<Routing::Service>& services) {
    QStringList found;
    for (const auto& service : services)
        found << service.id;
    return found;
}

// Throws on an unknown id, so a typo in a test fails it instead of quietly adding no service.
const Routing::Service& service(const QString& id) {
    for (const auto& s : Routing::services())
        if (s.id == id) return s;
    throw std::logic_error("no such service");
}

TEST(RoutingParse, ReadsTheListingLineByLine) {
    // The name ends at a colon followed by a space, not at the first colon: "weird:name: x" gives
    // "weird:name", and the colon in a URL does no harm. The heading, the blank line and the two
    // lines without " - " and a status give no server.
    const QString listing =
        QString::fromUtf8("Checking MCP server health\xe2\x80\xa6\n"
                          "\n"
                          "slack: npx -y slack-mcp - \xe2\x9c\x94 Connected\n"
                          "claude.ai Linear: https://mcp.linear.app/sse (SSE) - \xe2\x9c\x94 Connected\n"
                          "notion: https://mcp.notion.com/mcp (HTTP) - \xe2\x9a\xa0 Needs Authentication\n"
                          "sentry: npx sentry-mcp - \xe2\x9c\x97 Failed to connect\n"
                          "[warn] something: noisy\n"
                          "weird:name: x - \xe2\x9c\x94 Connected\n"
                          "no separator here\n");
    EXPECT_EQ(Routing::parse(listing), (QList<Server>{
                                           {"slack", State::Connected},
                                           {"claude.ai Linear", State::Connected},
                                           {"notion", State::NeedsAuth},
                                           {"sentry", State::Failed},
                                           {"weird:name", State::Connected},
                                       }));
    EXPECT_TRUE(Routing::parse("").isEmpty());
}

struct MatchCase {
    const char* name;
    const char* server;
    QStringList services;
    // GoogleTest finds this by argument-dependent lookup and prints the case's name in failures
    // instead of the struct's bytes.
    friend void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }
};

// Expected ids are compared as a list, so their order matters: "atlassian-jira-confluence" must
// give jira before confluence.
const MatchCase matchCases[] = {
    {"plain", "slack", {"slack"}},
    {"anyLetterCase", "GitHub-Enterprise", {"github"}},
    {"webConnectorPrefixIgnored", "claude.ai Google Drive", {"drive"}},
    {"prefixOnlyAtTheStart", "my claude.ai notes", {}},
    {"prefixWouldOtherwiseMatch", "claude.ai Calendar", {"calendar"}},
    {"twoServicesInOneName", "atlassian-jira-confluence", {"jira", "confluence"}},
    {"secondTermMatches", "Better Stack logs", {"betterstack"}},
    {"unknown", "filesystem", {}},
};

class RoutingMatch : public testing::TestWithParam<MatchCase> {};

TEST_P(RoutingMatch, RecognisesServicesByName) {
    EXPECT_EQ(ids(Server{GetParam().server, State::Connected}.matches()), GetParam().services);
}

// The case name becomes part of the test's name, so it must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Routing, RoutingMatch, testing::ValuesIn(matchCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RoutingServices, OnlyConnectedServersCountAndEachServiceOnce) {
    // Both slack servers fold into one "slack"; notion and github are recognisable names but drop
    // out because of their state.
    const QList<Server> servers{{"slack-work", State::Connected},
                                {"slack-home", State::Connected},
                                {"notion", State::NeedsAuth},
                                {"github", State::Failed},
                                {"claude.ai Linear", State::Connected}};
    EXPECT_EQ(ids(Routing::connectedServices(servers)), (QStringList{"slack", "linear"}));
}

TEST(RoutingAdding, FillsTheTemplateOnceAndThenLeavesItAlone) {
    // Lies under the home folder, so the row must show it shortened, as `~/Code/acme`.
    const QString project = KivHome::home() + "/Code/acme";
    const auto page = Routing::adding(templatePage(), {service("slack"), service("linear")}, project);
    ASSERT_TRUE(page);
    // One unbroken string, so it also checks that the new rows directly follow the codebase row,
    // in the order the services were passed.
    EXPECT_TRUE(page->contains(QString::fromUtf8("| How the product works, what changed in it | **The "
                                                 "codebase** (`~/Code/acme`) \xe2\x80\x94 read it, "
                                                 "search it, run it |\n"
                                                 "| What a customer or teammate actually said | **Slack** "
                                                 "\xe2\x80\x94 search channels; verbatim quotes "
                                                 "are the highest-value thing on record |\n"
                                                 "| Project state, ownership, who declared what | **Linear** "
                                                 "\xe2\x80\x94 including the fields that are "
                                                 "revealing when empty |\n")))
        << page->toStdString();
    EXPECT_TRUE(page->contains("Kiv's Set up window adds a row for each MCP server Claude Code has connected "
                               "that it recognises, so the agent knows"));
    // A different project is passed on purpose: the path already in the page must win over the new
    // one.
    EXPECT_EQ(Routing::adding(*page, {service("slack"), service("linear")}, KivHome::home() + "/Elsewhere"),
              std::nullopt)
        << "named services, a codebase path and a reworded intro leave nothing to do";
}

struct AddCase {
    const char* name;
    const char* page;
    QStringList add;
    // Empty when adding() must return nullopt, otherwise the whole expected page.
    std::optional<const char*> result;
    friend void PrintTo(const AddCase& c, std::ostream* os) { *os << c.name; }
};

// Only a bold name counts as a service already present: **SLACK** blocks a new row, plain "use
// Slack" does not. A table counts only if it comes before the next heading. In
// shortPhraseStillCountsAsDone the returned page equals its input, so a returned value does not
// prove that the text changed.
const AddCase addCases[] = {
    {"namedInAnyCaseGetsNoRow", "## Research routing\n| q | **SLACK** — x |\n", {"slack"}, std::nullopt},
    {"mentionWithoutBoldGetsARow",
     "## Research routing\n| q | use Slack |\n",
     {"slack"},
     "## Research routing\n| q | use Slack |\n| What a customer or teammate actually said | **Slack** — "
     "search "
     "channels; verbatim quotes are the highest-value thing on record |\n"},
    {"codebasePathKept", "## Research routing\n| q | **The codebase** (`~/old`) — x |\n", {}, std::nullopt},
    {"introButNoTableUntouched",
     "## Research routing\nWritten by the setup-call-agent skill from the MCP servers connected on this "
     "machine, x.\n",
     {"slack"},
     std::nullopt},
    {"shortPhraseStillCountsAsDone",
     "## Research routing\nWritten by the setup-call-agent skill.\n| q | a |\n",
     {},
     "## Research routing\nWritten by the setup-call-agent skill.\n| q | a |\n"},
    {"noHeading", "## Other\n| q | a |\n", {"slack"}, std::nullopt},
    {"tableOfAnotherSectionIgnored",
     "## Research routing\ntext\n## Other\n| q | a |\n",
     {"slack"},
     std::nullopt},
};

class RoutingAddTable : public testing::TestWithParam<AddCase> {};

TEST_P(RoutingAddTable, CompletesTheSectionAsTheTableSays) {
    QList<Routing::Service> add;
    for (const QString& id : GetParam().add)
        add << service(id);
    // No expected page contains this folder, so replacing the old path in codebasePathKept would
    // show up.
    const auto page = Routing::adding(QString::fromUtf8(GetParam().page), add, KivHome::home() + "/new");
    if (!GetParam().result)
        EXPECT_EQ(page, std::nullopt);
    else
        EXPECT_EQ(page, QString::fromUtf8(*GetParam().result));
}

INSTANTIATE_TEST_SUITE_P(Routing, RoutingAddTable, testing::ValuesIn(addCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RoutingAdding, AProjectPathCannotBreakTheRowOrItsCodeSpan) {
    // A bare pipe would end the table cell, so it becomes \|, and the backtick inside the path
    // forces a double-backtick code span. The path is outside the home folder and stays in full.
    const auto page =
        Routing::adding("## Research routing\n| q | **The codebase** — x |\n", {}, "/srv/a|b`c");
    ASSERT_TRUE(page);
    EXPECT_EQ(*page,
              QString::fromUtf8("## Research routing\n| q | **The codebase** (``/srv/a\\|b`c``) — x |\n"));
}

TEST(RoutingServers, FailureWithoutOutputIsNothingAndPartialOutputIsRead) {
    // Ignores the command and the number it is given; the inner lambda holds its own copy of the
    // result, so it outlives this call.
    const auto answer = [](ShellResult result) {
        return [result](const QString&, double) { return result; };
    };
    EXPECT_EQ(Routing::servers("/x", answer({1, "", "boom", false})), std::nullopt);
    EXPECT_EQ(Routing::servers("/x", answer({-1, "", "", true})), std::nullopt);
    // The mark decides the state, not the word after it: "ok" still reads as Connected.
    EXPECT_EQ(Routing::servers("/x", answer({1, "slack: x - \xe2\x9c\x94 ok", "", false})),
              (QList<Server>{{"slack", State::Connected}}));
    // Success with no output is an empty list, distinct from the nullopt of a failure.
    EXPECT_EQ(Routing::servers("/x", answer({0, "", "", false})), QList<Server>{});
}

TEST(RoutingServers, ListsInTheProjectFolderThroughTheLoginShell) {
    TempHome home;
    FakeCli claude = FakeCli::install(home, "claude");
    claude.setAnswer({"mcp", "list"}, QByteArray("github: x - \xe2\x9c\x94 Connected\n"));
    const QString old = Environment::value("PATH");
    Environment::set("PATH", home.file("bin") + ':' + old);
    // Makes the project folder exist. Its space and apostrophe would break a command line that did
    // not quote the path properly.
    home.write("it's here/.keep", "");
    const auto found = Routing::servers(home.file("it's here"), ShellRunner::run);
    // Restored before the checks, because a failing ASSERT returns at once and would leave the
    // changed PATH to later tests.
    Environment::set("PATH", old);
    EXPECT_EQ(found, (QList<Server>{{"github", State::Connected}}));
    ASSERT_EQ(claude.calls().size(), 1);
    EXPECT_EQ(claude.cwdOf(0), home.file("it's here"));
}

} // namespace
