/*
 * Pins down how an agent's launch command is read from a launcher's JSON and how it is shown to a
 * person. The display side builds up in steps: tilde shortens home paths, quote adds quotes and a
 * length limit on top of that, and display spreads the quoted words over lines. The parse table
 * covers the JSON alone, while the load tests go through a shell, first a scripted one that
 * records the command and then the launcher in the test bundle. Both load tests set the bundle
 * first, since the launcher's path is built from it.
 */
#include "setup/AgentLaunch.h"

#include "platform/Bundle.h"
#include "support/QtPrint.h"
#include "support/ScriptedShell.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace {

// Handed to the calls as an argument, so the expected texts do not depend on the account that runs
// the tests.
const QString home = "/home/al";

struct TildeCase {
    // Becomes part of the test's name, where GoogleTest takes only letters, digits and
    // underscores, hence the words run together.
    const char* name;
    QString text;
    QString shown;
};

class HomeTilde : public testing::TestWithParam<TildeCase> {};

// A match counts only if the home neither continues a path before it nor runs on into a longer
// name after it. In "/home/al/a:/home/al/b:/home/alice" the first two become "~/a" and "~/b", and
// the third stays because "ice" follows. In "/x/home/al/y" the match comes right after "x", so it
// is the middle of another path.
TEST_P(HomeTilde, OnlyAWholeHomePathAtAComponentStart) {
    EXPECT_EQ(AgentLaunch::tilde(GetParam().text, home), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, HomeTilde,
    testing::Values(TildeCase{"TheHomeItself", "/home/al", "~"},
                    TildeCase{"UnderTheHome", "/home/al/Code/api", "~/Code/api"},
                    TildeCase{"ALongerNameIsNotTheHome", "/home/alice/x", "/home/alice/x"},
                    TildeCase{"NotAtAComponentStart", "/x/home/al/y", "/x/home/al/y"},
                    TildeCase{"AfterAnEqualsSign", "--add-dir=/home/al/wiki", "--add-dir=~/wiki"},
                    TildeCase{"EveryOccurrence", "/home/al/a:/home/al/b:/home/alice", "~/a:~/b:/home/alice"},
                    TildeCase{"InsideAText", "cd /home/al && ls /home/al.d", "cd ~ && ls /home/al.d"},
                    TildeCase{"NoHome", "/usr/bin/claude", "/usr/bin/claude"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HomeTilde, AnEmptyOrRootHomeReplacesNothing) {
    // Absolute paths all begin with "/", so a root home taken literally would put a tilde into
    // each of them.
    EXPECT_EQ(AgentLaunch::tilde("/usr/bin", "/"), "/usr/bin");
    EXPECT_EQ(AgentLaunch::tilde("/usr/bin", ""), "/usr/bin");
    EXPECT_EQ(AgentLaunch::tilde("/home/al/x", "/home/al/"), "~/x") << "a trailing slash is not part of it";
}

TEST(AgentLaunchQuote, SpacesAndParenthesesAreQuotedAndCut) {
    EXPECT_EQ(AgentLaunch::quote("--bg", home), "--bg");
    // The home is shortened inside the quotes too, and the space is what brings the quotes.
    EXPECT_EQ(AgentLaunch::quote("/home/al/Application Support/kiv", home), "\"~/Application Support/kiv\"");
    // There is no space here: the parentheses alone are enough for quotes.
    EXPECT_EQ(AgentLaunch::quote("Bash(git:*)", home), "\"Bash(git:*)\"");
    const QString longWord(300, 'x');
    EXPECT_EQ(AgentLaunch::quote(longWord, home), longWord) << "never cut without a space";
    const QString spaced = QString(70, 'a') + ' ' + QString(70, 'b'); // 141 characters
    // 70 + 1 + 70 is one character over the limit of 140, so the last "b" gives way to an
    // ellipsis. The quotes are added after the cut and do not count towards the limit.
    EXPECT_EQ(AgentLaunch::quote(spaced, home), '"' + spaced.left(140) + QChar(0x2026) + '"');
    const QString exactly = QString(69, 'a') + ' ' + QString(70, 'b');
    EXPECT_EQ(AgentLaunch::quote(exactly, home), '"' + exactly + '"') << "140 is not cut";
    // Characters, not code units: a flag of two code points per character is cut by characters.
    QString flags;
    // Each round adds two visible characters but five UTF-16 units, as each half of the flag is a
    // surrogate pair. 80 rounds make 160 characters, which is over 140, so a cut has to happen.
    for (int i = 0; i < 80; ++i)
        flags += QString::fromUtf8("\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa "); // a flag and a space
    EXPECT_TRUE(AgentLaunch::quote(flags, home).endsWith(QString(QChar(0x2026)) + '"'));
    // U+FFFD is what Unicode conversion puts in place of half a surrogate pair, so it must not
    // turn up after the cut.
    EXPECT_FALSE(AgentLaunch::quote(flags, home).contains(QChar(0xFFFD)));
}

TEST(AgentLaunchDisplay, OneOptionAndItsValuePerLine) {
    // A word joins the line of the option before it unless it starts with a dash itself. So
    // "--model" stays alone before "--verbose", "--x" opens a line although it follows an option,
    // and "tail" gets its own line because "prompt text" already took the place after "--x".
    const AgentLaunch launch{{"/usr/bin/claude", "--bg", "--plugin-dir", "/home/al/kiv/plugin", "--model",
                              "--verbose", "--append-system-prompt", "--x", "prompt text", "tail"},
                             "~"};
    EXPECT_EQ(launch.display(home), "/usr/bin/claude \\\n"
                                    "  --bg \\\n"
                                    "  --plugin-dir ~/kiv/plugin \\\n"
                                    "  --model \\\n"
                                    "  --verbose \\\n"
                                    "  --append-system-prompt \\\n"
                                    "  --x \"prompt text\" \\\n"
                                    "  tail");
    EXPECT_EQ(AgentLaunch{}.display(home), "");
}

struct ParseCase {
    const char* name;
    QString output;
    // Without a value, the output has to be refused as a whole.
    std::optional<AgentLaunch> launch;
};

class AgentLaunchParse : public testing::TestWithParam<ParseCase> {};

// The command is strict and the folder lenient. A single number among the strings refuses the
// whole launch, while a missing or mistyped cwd just becomes empty. An empty command array still
// parses, and cwd is stored already shortened, "/home/al/work" as "~/work".
TEST_P(AgentLaunchParse, TakesOnlyAnArrayOfStrings) {
    EXPECT_EQ(AgentLaunch::parse(GetParam().output, home), GetParam().launch);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, AgentLaunchParse,
    testing::Values(ParseCase{"Full", R"({"command": ["claude", "--bg"], "cwd": "/home/al/work", "env": {}})",
                              AgentLaunch{{"claude", "--bg"}, "~/work"}},
                    ParseCase{"NoCwd", R"({"command": []})", AgentLaunch{{}, ""}},
                    ParseCase{"CwdNotAString", R"({"command": ["a"], "cwd": 4})", AgentLaunch{{"a"}, ""}},
                    ParseCase{"ANumberAmongTheStrings", R"({"command": ["claude", 3]})", std::nullopt},
                    ParseCase{"NoCommand", R"({"cwd": "/"})", std::nullopt},
                    ParseCase{"CommandNotAnArray", R"({"command": "claude --bg"})", std::nullopt},
                    ParseCase{"NotJson", "Usage: kiv-agent", std::nullopt},
                    ParseCase{"AnArray", R"([{"command": ["a"]}])", std::nullopt},
                    ParseCase{"Empty", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AgentLaunchLoad, RunsTheLaunchersPrintModeQuoted) {
    Bundle::setMainForTesting(KIV_BUNDLE_DIR);
    ScriptedShell shell;
    shell.answer("'", 0, R"({"command": ["claude"], "cwd": "/tmp"})");
    const auto launch = AgentLaunch::load(shell.runner());
    ASSERT_TRUE(launch);
    EXPECT_EQ(launch->command, QStringList({"claude"}));
    // Stops the test on an empty list, because first() must not be called on one.
    ASSERT_EQ(shell.commands().size(), 1);
    // The single quotes keep a bundle path with spaces in one piece for the shell.
    EXPECT_EQ(shell.commands().first(),
              "'" + QString(KIV_BUNDLE_DIR) + "/Contents/Resources/bin/kiv-agent' --print-command");
}

TEST(AgentLaunchLoad, TheStandInPrintsWhatItWouldRun) {
    Bundle::setMainForTesting(KIV_BUNDLE_DIR);
    // No runner is passed, so the launcher really runs and its path, quoting and JSON are covered
    // together.
    const auto launch = AgentLaunch::load();
    ASSERT_TRUE(launch) << "the stand-in launcher answers its print mode";
    // The stand-in runs itself as the agent, in the workspace folder.
    EXPECT_EQ(launch->command,
              QStringList({QString(KIV_BUNDLE_DIR) + "/Contents/Resources/bin/kiv-agent", "--agent"}));
    // Compares the end alone, as the part before it depends on where the bundle was built.
    EXPECT_TRUE(launch->cwd.endsWith("/workspace")) << launch->cwd.toStdString();
}

} // namespace
