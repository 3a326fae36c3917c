/*
 * Covers finding and replacing the body of one section in a Markdown page, and writing and
 * committing such pages in a wiki folder. The text functions are run from tables, where guidance
 * (leading comments and starred notes) has to be told apart from the body. The commit tests run
 * real git in temporary repositories and check both its history and the commands that were issued.
 * The last tests join the steps in update(), which reads, edits, writes and commits as one turn.
 */
#include "setup/WikiSections.h"

#include "support/GitRepo.h"
#include "support/QtPrint.h"
#include "support/TempHome.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>
#include <thread>

namespace {

// An empty optional means that the heading is not on the page, while an empty string means that
// the section is there but has no body. The two must not be confused.
struct BodyCase {
    const char* name;
    const char* page;
    const char* heading;
    std::optional<const char*> body;
    // Makes a failing test print the case name instead of the raw bytes of the struct.
    friend void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }
};

// Guidance counts only at the top of a section. A comment runs to the end of the line that closes
// it, so "trailing" is dropped, and one that never closes takes the rest of the section. A note
// starts with a single star in the first column and runs to the next blank line, so in "*n*\nmore"
// both lines are guidance and the body is empty.
const BodyCase bodyCases[] = {
    {"headingIsAPrefix", "## Identity & accounts\n| a |\n", "## Identity", "| a |"},
    {"missingHeading", "## Other\ntext\n", "## Identity", std::nullopt},
    {"firstOfTwoHeadings", "## A\none\n## A\ntwo\n", "## A", "one"},
    {"endsAtNextSection", "## A\none\n\n## B\ntwo\n", "## A", "one"},
    {"onlyBlankLines", "## A\n\n  \t\n\n## B\n", "## A", ""},
    {"commentAfterBlankLines", "## A\n\n\n<!-- guide -->\n\nbody\n", "## A", "body"},
    {"indentedCommentIsGuidance", "## A\n   <!-- guide -->\nbody\n", "## A", "body"},
    {"indentedNoteIsBody", "## A\n  *note*\nbody\n", "## A", "  *note*\nbody"},
    {"boldLineIsBody", "## A\n**bold** text\n", "## A", "**bold** text"},
    {"noteRunsToBlankLine", "## A\n*note\nstill note*\n\nbody\n", "## A", "body"},
    {"commentClosesAfterText", "## A\n<!-- one\ntwo\nend --> trailing\nbody\n", "## A", "body"},
    {"commentThatNeverCloses", "## A\n<!-- open\nbody\n", "## A", ""},
    {"commentThenNote", "## A\n<!-- c -->\n*n*\n\nbody\n\n", "## A", "body"},
    {"noteSwallowsTextUpToABlankLine", "## A\n<!-- c -->\n*n*\nmore\n", "## A", ""},
    {"innerBlankLinesKept", "## A\nx\n\ny\n\n", "## A", "x\n\ny"},
    {"carriageReturnStays", "## A\r\nx\r\n", "## A", "x\r"},
};

class BodyTest : public testing::TestWithParam<BodyCase> {};

TEST_P(BodyTest, FindsTheBodyBelowTheGuidance) {
    const auto found = WikiSections::body(QString::fromUtf8(GetParam().page), GetParam().heading);
    if (!GetParam().body)
        EXPECT_EQ(found, std::nullopt);
    else
        EXPECT_EQ(found, QString::fromUtf8(*GetParam().body));
}

// The row name becomes part of the test name, so it must be unique and may hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Sections, BodyTest, testing::ValuesIn(bodyCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct ReplaceCase {
    const char* name;
    const char* page;
    const char* heading;
    const char* body;
    // Empty when the heading is missing: the page is then not changed, and no section is added to
    // it.
    std::optional<const char*> result;
    friend void PrintTo(const ReplaceCase& c, std::ostream* os) { *os << c.name; }
};

// The section is rebuilt with one blank line between its parts, however many there were before.
// For "## A\n<!-- c -->\n*n*\n\nold\n## B\n" and the body "new", the heading, comment, note and
// body each get a blank line after them, and "old" is gone. The last section ends in a single
// newline, and text outside the section stays as it was.
const ReplaceCase replaceCases[] = {
    {"commentKeptBodyAdded", "## Role & working style\n<!-- c -->\n\n## Standing constraints\n",
     "## Role & working style", "a\nb",
     "## Role & working style\n\n<!-- c -->\n\na\nb\n\n## Standing constraints\n"},
    {"lastSectionEndsInOneNewline", "## Standing constraints\n", "## Standing constraints", "x",
     "## Standing constraints\n\nx\n"},
    {"blankSectionEmptyBody", "## A\n\n\n\n## B\n", "## A", "", "## A\n\n## B\n"},
    {"commentAndNoteGetOneBlankLine", "## A\n<!-- c -->\n*n*\n\nold\n## B\n", "## A", "new",
     "## A\n\n<!-- c -->\n\n*n*\n\nnew\n\n## B\n"},
    {"severalBlankLinesBecomeOne", "## A\n<!-- c -->\n\n\n\n*n*\n\n\nold\n## B\n", "## A", "new",
     "## A\n\n<!-- c -->\n\n*n*\n\nnew\n\n## B\n"},
    {"whitespaceBodyDropsOldBody", "## A\n<!-- c -->\nold\n## B\n", "## A", "  \n \n",
     "## A\n\n<!-- c -->\n\n## B\n"},
    {"bodyTrimmed", "## A\n## B\n", "## A", "\n\n  x  \n\n", "## A\n\nx\n\n## B\n"},
    {"lastSectionWithoutNewline", "# T\n## A\nold", "## A", "new", "# T\n## A\n\nnew\n"},
    {"lastSectionWithManyEmptyLines", "## A\nold\n\n\n\n", "## A", "new", "## A\n\nnew\n"},
    {"lastSectionOnlyGuidance", "## A\n<!-- c -->", "## A", "", "## A\n\n<!-- c -->\n"},
    {"textAboveKept", "# Me\nintro\n\n## A\nold\n\n## B\nb\n", "## A", "new",
     "# Me\nintro\n\n## A\n\nnew\n\n## B\nb\n"},
    {"missingHeading", "## B\n", "## A", "x", std::nullopt},
};

class ReplaceTest : public testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceTest, RebuildsTheSectionKeepingItsGuidance) {
    const auto page = WikiSections::replacing(QString::fromUtf8(GetParam().page), GetParam().heading,
                                              QString::fromUtf8(GetParam().body));
    if (!GetParam().result)
        EXPECT_EQ(page, std::nullopt);
    else
        EXPECT_EQ(page, QString::fromUtf8(*GetParam().result));
}

INSTANTIATE_TEST_SUITE_P(Sections, ReplaceTest, testing::ValuesIn(replaceCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WikiSectionsFile, WritesAtomicallyAndReadsBack) {
    TempHome home;
    // A page that does not exist yet reads as empty text, so callers need no separate case for it.
    EXPECT_EQ(WikiSections::read(home.path(), "me.md"), QString());
    ASSERT_TRUE(WikiSections::write(home.path(), "me.md", QString::fromUtf8("caf\xc3\xa9\n")));
    EXPECT_EQ(WikiSections::read(home.path(), "me.md"), QString::fromUtf8("caf\xc3\xa9\n"));
    // Writing does not create missing folders. It reports failure instead.
    EXPECT_FALSE(WikiSections::write(home.file("missing/folder"), "me.md", "x"));
}

// Commits go through the real shell runner and real git, in repositories with their own identity.
class WikiCommitTest : public testing::Test {
protected:
    // Runs every command through the real runner and remembers it.
    SetupShell recording() {
        // The returned function holds a pointer to this fixture and appends to a plain list, so it
        // may be used only during the test and from one thread at a time.
        return [this](const QString& command, double timeout) {
            commands << command;
            return ShellRunner::run(command, timeout);
        };
    }
    // Builds the expected first line with today's date, which is what commit() uses when it is
    // given none.
    QString subject(const QString& message) const {
        return '[' + QDate::currentDate().toString(Qt::ISODate) + "] setup | " + message;
    }
    TempHome home;
    QStringList commands;
};

TEST_F(WikiCommitTest, CommitsAChangedPageWithTheDatedMessage) {
    GitRepo repo(home.file("wiki"));
    repo.commitFile("me.md", "# Me\n", "first");
    home.write("wiki/me.md", "# Me\nmore\n");
    // An untracked neighbour, there to show that the commit takes in the named file and not the
    // whole folder.
    home.write("wiki/other.md", "not committed\n");
    EXPECT_TRUE(WikiSections::commit(repo.path(), {"me.md"}, "me.md accounts", recording()));
    EXPECT_EQ(repo.log(), (QStringList{subject("me.md accounts"), "first"}));
    EXPECT_EQ(repo.status(), "?? other.md") << "only the named file is committed";
}

TEST_F(WikiCommitTest, UnchangedPageRunsNoCommit) {
    GitRepo repo(home.file("wiki"));
    repo.commitFile("me.md", "# Me\n", "first");
    EXPECT_FALSE(WikiSections::commit(repo.path(), {"me.md"}, "me.md defaults", recording()));
    // The status query finds no change and ends the work there, so an unchanged page never leads
    // to an empty commit.
    EXPECT_EQ(commands.size(), 1) << "only the status query ran";
    EXPECT_EQ(repo.log(), QStringList{"first"});
}

TEST_F(WikiCommitTest, QuotesInPathAndNameReachGitIntact) {
    // An apostrophe ends a single-quoted shell string, so the folder, the file name and the
    // message each carry one to test their quoting. The page is also new to git, so it has to be
    // added before it can be committed.
    GitRepo repo(home.file("it's wiki"));
    repo.commitFile("seed.md", "x\n", "first");
    home.write("it's wiki/o'neil.md", "# O'Neil\n");
    EXPECT_TRUE(WikiSections::commit(repo.path(), {"o'neil.md"}, "it's done", recording()));
    EXPECT_EQ(repo.log().first(), subject("it's done"));
    EXPECT_EQ(repo.status(), QString());
}

TEST_F(WikiCommitTest, FolderInsideAnotherCheckoutIsNeverCommittedIn) {
    GitRepo outer(home.file("code"));
    outer.commitFile("README", "code\n", "outer first");
    // The wiki folder has no repository of its own, and git run inside it would find the one
    // further up. A commit there would put the page into someone's unrelated project, so it has to
    // be refused before anything is staged.
    home.write("code/notes/wiki/me.md", "# Me\n");
    EXPECT_FALSE(
        WikiSections::commit(home.file("code/notes/wiki"), {"me.md"}, "me.md accounts", recording()));
    EXPECT_EQ(outer.log(), QStringList{"outer first"});
    EXPECT_EQ(outer.git({"diff", "--cached", "--name-only"}), QString()) << "nothing staged in the outer one";
}

TEST_F(WikiCommitTest, LinkedWikiFolderIsItsOwnRepository) {
    GitRepo repo(home.file("real-wiki"));
    repo.commitFile("me.md", "# Me\n", "first");
    // Git reports the top folder by its real path while the caller passes the link, so comparing
    // the two as plain text would wrongly take this for a folder inside another checkout.
    ASSERT_TRUE(QFile::link(repo.path(), home.file("wiki")));
    home.write("real-wiki/me.md", "# Me\nmore\n");
    EXPECT_TRUE(WikiSections::commit(home.file("wiki"), {"me.md"}, "research routing", recording()));
    EXPECT_EQ(repo.log().first(), subject("research routing"));
}

TEST_F(WikiCommitTest, FolderThatIsNoRepositoryCommitsNothing) {
    home.write("plain/me.md", "# Me\n");
    EXPECT_FALSE(WikiSections::commit(home.file("plain"), {"me.md"}, "me.md accounts", recording()));
    // A folder that does not exist gives the same plain false as one without a repository.
    EXPECT_FALSE(WikiSections::commit(home.file("absent"), {"me.md"}, "me.md accounts", recording()));
    EXPECT_FALSE(QDir(home.file("plain/.git")).exists());
}

TEST_F(WikiCommitTest, CommitMessageCarriesTheGivenDate) {
    // This repository has no commits yet, so the test also covers the very first one, with a page
    // git has not seen before.
    GitRepo repo(home.file("wiki"));
    home.write("wiki/me.md", "# Me\n");
    EXPECT_TRUE(
        WikiSections::commit(repo.path(), {"me.md"}, "me.md accounts", recording(), QDate(2026, 12, 16)));
    EXPECT_EQ(repo.log(), QStringList{"[2026-12-16] setup | me.md accounts"});
}

} // namespace

namespace {

// Two writers changing different sections at once: each change survives and each is its own commit.
TEST_F(WikiCommitTest, ConcurrentUpdatesNeverUndoEachOther) {
    GitRepo repo(home.file("wiki"));
    repo.commitFile("me.md", "## A\n\n## B\n", "first");
    // The inner function copies the two pointers, which stay valid because they point to string
    // literals. Each edit touches only its own section of the page it is handed.
    const auto adding = [](const char* heading, const char* line) {
        return [=](const QString& page) -> std::optional<QString> {
            QThread::msleep(50); // both writers have read before either writes, unless they take turns
            return WikiSections::replacing(page, heading, line);
        };
    };
    // Uses the plain runner, because recording() would have both threads append to the same
    // unguarded list.
    std::thread a(
        [&] { WikiSections::update(repo.path(), "me.md", "a", adding("## A", "one"), ShellRunner::run); });
    std::thread b(
        [&] { WikiSections::update(repo.path(), "me.md", "b", adding("## B", "two"), ShellRunner::run); });
    // Both threads refer to the local repository and must be done before the page and the log are
    // read.
    a.join();
    b.join();
    // If both had started from the same old page, the later write would have dropped the other's
    // line. Both lines are here only because the second writer read the first one's result.
    EXPECT_EQ(readFile(home.file("wiki/me.md")), "## A\n\none\n\n## B\n\ntwo\n");
    // The starting commit and one for each writer. Two would mean that one commit had swept up
    // both changes.
    EXPECT_EQ(repo.log().size(), 3);
    EXPECT_EQ(repo.status(), QString());
}

TEST_F(WikiCommitTest, UpdateWithNothingToChangeWritesAndCommitsNothing) {
    GitRepo repo(home.file("wiki"));
    repo.commitFile("me.md", "## A\n", "first");
    // The edit returns no page, which means there is nothing to change. The empty command list
    // shows that update() stops right there, before even the status query that commit() would run.
    EXPECT_FALSE(WikiSections::update(
        repo.path(), "me.md", "a", [](const QString&) { return std::nullopt; }, recording()));
    EXPECT_TRUE(commands.isEmpty());
}

} // namespace
