/*
 * Runs the npm installer with a fake terminal program in place of the real one, then checks the
 * script it left on disk and the arguments the terminal received.
 */
#include "setup/ClaudeInstall.h"

#include "platform/Terminal.h"
#include "support/Fakes.h"
#include "support/TempHome.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

TEST(ClaudeInstall, WritesAnExecutableCommandFileAndRunsItInATerminal) {
    TempHome home;
    FakeCli terminal = FakeCli::install(home, "x-terminal-emulator");
    Terminal::setProgramForTesting(terminal.path());
    ClaudeInstall::npmInTerminal(home.file("root"));
    // The override is static, so it is taken back before a later test could start the fake.
    Terminal::setProgramForTesting({});

    const QString file = home.file("root/install-claude.command");
    EXPECT_EQ(readFile(file),
              "#!/bin/zsh -l\n"
              "# Written by Pavix Kiv's setup window: install Claude Code with npm, then sign in.\n"
              "npm install -g @anthropic-ai/claude-code && exec claude\n");
    EXPECT_EQ(fileMode(file), 0755);
    ASSERT_TRUE(terminal.waitForCalls(1));
    EXPECT_EQ(terminal.calls(), (QList<QStringList>{{"-e", file}}));
}

} // namespace
