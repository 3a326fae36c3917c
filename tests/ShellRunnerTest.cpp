#include "core/ShellRunner.h"

#include "platform/ChildOutput.h"
#include "support/Fakes.h"

#include <QElapsedTimer>
#include <csignal>
#include <gtest/gtest.h>

namespace {

double secondsFor(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.elapsed()) / 1000.0;
}

struct RunCase {
    const char* name;
    const char* command;
    int status;
    const char* out;
    const char* err;
    friend void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }
};

class ShellRunTest : public testing::TestWithParam<RunCase> {};

TEST_P(ShellRunTest, StatusAndTrimmedOutputs) {
    const RunCase& c = GetParam();
    const ShellResult result = ShellRunner::run(QString::fromUtf8(c.command), 10);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, QString::fromUtf8(c.out));
    EXPECT_EQ(result.err, QString::fromUtf8(c.err));
    EXPECT_FALSE(result.timedOut);
}

INSTANTIATE_TEST_SUITE_P(
    Shell, ShellRunTest,
    testing::Values(RunCase{"exitCode", "exit 3", 3, "", ""},
                    RunCase{"trimmed", "print; print hello; print; print", 0, "hello", ""},
                    RunCase{"bothStreams", "print -n ' out '; print ' err ' >&2; exit 1", 1, "out", "err"},
                    RunCase{"signalled", "kill -TERM $$", 15, "", ""},
                    RunCase{"utf8", "print -r -- 'caf\xc3\xa9'", 0, "caf\xc3\xa9", ""},
                    RunCase{"loginPath", "[[ -n $PATH ]] && print ok", 0, "ok", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ShellRunner, StopsAtTheLimitKeepingWhatWasWritten) {
    ShellResult result;
    const double took = secondsFor([&] { result = ShellRunner::run("print before; sleep 30", 0.3); });
    EXPECT_EQ(result.status, -1);
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.out, "before");
    EXPECT_LT(took, 2.0);
}

// Interactive-style shells ignore SIGTERM; so does everything they start: only SIGKILL to the group ends it.
TEST(ShellRunner, KillsAGroupThatIgnoresTerm) {
    ShellResult result;
    const double took =
        secondsFor([&] { result = ShellRunner::run("trap '' TERM; sleep 30 & print $!; sleep 30", 0.3); });
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.status, -1);
    EXPECT_LT(took, 2.0);
    const pid_t grandchild = pid_t(result.out.toInt());
    ASSERT_GT(grandchild, 0);
    EXPECT_TRUE(waitUntilGone(grandchild));
}

// The shell itself dies on SIGTERM, and what it started ignores it: the group still gets SIGKILL after
// the grace, so nothing is left behind, reparented to init.
TEST(ShellRunner, KillsWhatOutlivesAShellThatDiedOnTerm) {
    const ShellResult result =
        ShellRunner::run("sh -c 'trap \"\" TERM; echo $$; exec sleep 30'; print unreached", 0.5);
    EXPECT_TRUE(result.timedOut);
    const pid_t survivor = pid_t(result.out.toInt());
    ASSERT_GT(survivor, 0) << result.out.toStdString();
    const bool gone = waitUntilGone(survivor, 3);
    if (!gone) ::kill(survivor, SIGKILL);
    EXPECT_TRUE(gone) << "the command that ignored SIGTERM outlived the runner";
}

TEST(ShellRunner, ALimitOfZeroStopsAtOnce) {
    const ShellResult result = ShellRunner::run("sleep 30", 0);
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.status, -1);
}

// A pipe holds 64 KiB: unread, a larger output would stall the command until the limit.
TEST(ShellRunner, DrainsLargeOutputOnBothStreams) {
    const ShellResult result = ShellRunner::run(
        "head -c 1048576 /dev/zero | tr '\\0' o; head -c 1048576 /dev/zero | tr '\\0' e >&2", 20);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out.size(), 1048576);
    EXPECT_EQ(result.err.size(), 1048576);
    EXPECT_TRUE(result.out.startsWith("ooo"));
}

// Memory stays bounded: each stream keeps its first few MiB, the rest is drained and dropped.
TEST(ShellRunner, HugeOutputIsCutAndSaysSo) {
    const ShellResult result =
        ShellRunner::run("head -c 20000000 /dev/zero | tr '\\0' o; print -u2 small; exit 4", 60);
    EXPECT_FALSE(result.timedOut) << "the rest was read, so the command did not stall on a full pipe";
    EXPECT_EQ(result.status, 4);
    EXPECT_TRUE(result.cut);
    EXPECT_EQ(result.out.size(), ChildOutput::maxBytes);
    EXPECT_EQ(result.err, "small");
    EXPECT_FALSE(ShellRunner::run("print -n fits", 10).cut);
}

// A background job keeps the output pipe open after the command has ended.
TEST(ShellRunner, ABackgroundJobHoldingThePipeDoesNotHoldTheResult) {
    ShellResult result;
    const double took = secondsFor([&] { result = ShellRunner::run("sleep 30 & print $!", 10); });
    EXPECT_EQ(result.status, 0);
    EXPECT_FALSE(result.timedOut);
    EXPECT_LT(took, 2.0);
    const pid_t job = pid_t(result.out.toInt());
    ASSERT_GT(job, 0);
    ::kill(job, SIGKILL);
    EXPECT_TRUE(waitUntilGone(job));
}

TEST(ShellRunner, AnUnlearnableEndIsNotSuccess) {
    ShellRunner::run("true", 5); // the one-time search-path merge, before SIGCHLD is ignored
    struct sigaction ignore {
    }, old{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGCHLD, &ignore, &old);
    const ShellResult result = ShellRunner::run("exit 0", 5);
    sigaction(SIGCHLD, &old, nullptr);
    EXPECT_NE(result.status, 0);
    EXPECT_EQ(result.status, -1);
    EXPECT_FALSE(result.timedOut);
}

} // namespace
