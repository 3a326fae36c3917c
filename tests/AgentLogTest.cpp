/*
 * Checks how an agent's session is opened in a terminal by way of a small command file, and how a
 * running agent is stopped. The fixture installs fake terminal and claude programs in a temporary
 * home and puts its bin folder first on PATH, so calls are recorded instead of reaching the real
 * programs. Tests wait for a recorded call before they compare it. The last test covers the
 * quoting and the id check used for ids on a command line.
 */
#include "model/AgentLog.h"

#include "core/ClaudeCommands.h"
#include "platform/Environment.h"
#include "platform/Terminal.h"
#include "support/Fakes.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

class AgentLogTest : public testing::Test {
protected:
    // The members are built before this body runs, so the fake terminal already has a path to hand
    // over.
    AgentLogTest() {
        Terminal::setProgramForTesting(terminal.path());
        oldPath = Environment::value("PATH");
        Environment::set("PATH", home.file("bin") + ':' + oldPath);
        QDir().mkpath(home.file("kiv"));
    }
    // The terminal program and PATH belong to the whole process, so leaving them changed would
    // point later tests at a temporary folder.
    ~AgentLogTest() override {
        Terminal::setProgramForTesting({});
        Environment::set("PATH", oldPath);
    }

    // Must stay the first member: the fakes are installed into it, and members are destroyed in
    // reverse order, so it outlives them.
    TempHome home;
    FakeCli terminal = FakeCli::install(home, "x-terminal-emulator");
    FakeCli claude = FakeCli::claude(home);
    QString oldPath;
    // The two ids differ so that a mix-up shows, and the folder has a quote and spaces so that it
    // needs quoting.
    const AgentInfo info{"agent-1", "session-9", 4242, "/work/it's a folder", "/t.jsonl"};
};

// Attaching goes by the agent's id, resuming by the session's id. A single quote inside the quoted
// folder closes the string, adds an escaped quote and opens it again, which turns "it's" into
// 'it'\''s'.
TEST_F(AgentLogTest, CommandFileAttachesWhileRunningAndResumesOtherwise) {
    EXPECT_EQ(AgentLog::commandFileText(info, true),
              QString("#!/bin/zsh -l\ncd '/work/it'\\''s a folder'\nexec claude attach 'agent-1'\n"));
    EXPECT_EQ(AgentLog::commandFileText(info, false),
              QString("#!/bin/zsh -l\ncd '/work/it'\\''s a folder'\nexec claude --resume 'session-9'\n"));
}

TEST_F(AgentLogTest, FolderWithSpacesAndQuotesReachesCdAsOneArgument) {
    const QString folder = home.file("it's a \"folder\" $HOME `x`");
    QDir().mkpath(folder);
    AgentInfo odd = info;
    odd.cwd = folder;
    const QString text = *AgentLog::commandFileText(odd, true);
    const QString cd = text.split('\n').at(1);
    QProcess shell;
    // A real zsh judges the quoting. The -f skips the user's startup files, whose output could mix
    // with that of pwd.
    shell.start("/bin/zsh", {"-fc", cd + " && pwd"});
    ASSERT_TRUE(shell.waitForFinished(10000));
    EXPECT_EQ(QString::fromUtf8(shell.readAllStandardOutput()).trimmed(), folder);
}

TEST_F(AgentLogTest, OpensTheWrittenFileInATerminalWithMode0755) {
    const QString file = home.write("kiv/open-agent.command", "old", false);
    // The old file starts without any execute bit, so 0755 can only come from openInTerminal
    // setting the mode itself.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    ASSERT_TRUE(AgentLog::openInTerminal(home.file("kiv"), info, false));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_EQ(readFile(file), AgentLog::commandFileText(info, false)->toUtf8());
    ASSERT_TRUE(terminal.waitForCalls(1, 10));
    EXPECT_EQ(terminal.calls(), (QList<QStringList>{{"-e", file}}));
}

TEST_F(AgentLogTest, NothingIsOpenedWhenTheFileCannotBeWritten) {
    // The file's place is taken by a folder, so no new command can be written there.
    QDir().mkpath(home.file("kiv/open-agent.command/inside"));
    // The inner folder matters: an empty folder could simply be removed to make room for the file.
    EXPECT_FALSE(AgentLog::openInTerminal(home.file("kiv"), info, true));
    // Nothing without an identity, or with an id that must not reach a command line.
    EXPECT_FALSE(AgentLog::openInTerminal(home.file("other"), std::nullopt, true));
    AgentInfo optionLike = info;
    // Quotes would not help here, since the shell removes them and claude would still see an
    // option. The false below picks resuming, the path that uses this id.
    optionLike.sessionId = "--dangerously-skip-permissions";
    EXPECT_FALSE(AgentLog::openInTerminal(home.file("other"), optionLike, false));
    EXPECT_FALSE(QFileInfo::exists(home.file("other/open-agent.command")));
    // A call that must not happen cannot be waited for, so a terminal started by mistake gets a
    // moment to record itself.
    QThread::msleep(200);
    EXPECT_TRUE(terminal.calls().isEmpty());
}

TEST_F(AgentLogTest, StopOnlyWhileRunning) {
    EXPECT_FALSE(AgentLog::stop(info, false));
    EXPECT_FALSE(AgentLog::stop(std::nullopt, true));
    // Needs both an identity and a running agent, and passes the agent's id rather than the
    // session's.
    EXPECT_TRUE(AgentLog::stop(info, true));
    ASSERT_TRUE(claude.waitForCalls(1, 10));
    EXPECT_EQ(claude.calls(), (QList<QStringList>{{"stop", "agent-1"}}));
}

TEST(ClaudeCommands, IdsAreQuotedAndCheckedBeforeUse) {
    EXPECT_EQ(ClaudeCommands::stop("a'b"), "claude stop 'a'\\''b'");
    EXPECT_EQ(ClaudeCommands::attach("x y"), "claude attach 'x y'");
    EXPECT_EQ(ClaudeCommands::resume("s"), "claude --resume 's'");
    // Quoting takes care of slashes, quotes and semicolons, so those ids pass. Refused are the
    // ones quoting cannot mend: empty, starting with a dash, holding control characters, or too
    // long.
    struct Row {
        const char* name;
        QString id;
        bool safe;
    } rows[] = {
        {"uuid", "0b6f3a8e-0c7e-4d4e-9d55-5b2a7e8f9a10", true},
        {"quotes and slashes are quoted, not refused", "../a'b;rm", true},
        {"empty", "", false},
        {"option-like", "-rf", false},
        {"newline", "a\nb", false},
        {"escape character", "a\x1b[2Jb", false},
        {"very long", QString(201, 'a'), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ClaudeCommands::isSafeId(row.id), row.safe);
    }
}

} // namespace
