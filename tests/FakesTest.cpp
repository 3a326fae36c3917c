/*
 * Tests the fake command line tool that other tests use in place of a real one. Each test installs
 * a fake in a temporary home, tells it what to answer, runs it as a real process, and compares the
 * result and the recorded calls. Answers and capturing must be set up before the run.
 */
#include "support/Fakes.h"

#include "core/ShellRunner.h"
#include "platform/Spawn.h"
#include "text/ShellQuote.h"

#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// The fake is what later tests stand on: it must record arguments exactly and answer as told.
TEST(FakeCli, RecordsArgumentsExactlyAndAnswersByPrefix) {
    TempHome home;
    FakeCli fake = FakeCli::install(home, "pavix");
    // The empty prefix matches any arguments, so this is the answer when no longer prefix fits.
    fake.setAnswer({}, "default\n", 0);
    fake.setAnswer({"--format", "json", "call"}, FakeCli::Answer{"{\"id\":\"c\"}", 0, "warn", 0, 0});
    fake.setAnswer({"state"}, "", 5);
    fake.setAnswer({"state"}, "now\n", 6); // replaces the earlier answer for the same prefix

    // Holds both kinds of quotes, a line break, a variable, backticks and a backslash, each of
    // which a shell would change if the quoting or the recording slipped.
    const QString odd = "it's \"odd\"\n$HOME `x` \\ ";
    const QString q = ShellQuote::quote(fake.path());
    const ShellResult call = ShellRunner::run(q + " --format json call show", 10);
    const ShellResult state = ShellRunner::run(q + " state --raw", 10);
    // The quoted empty string must arrive as an argument of its own and not vanish from the
    // record.
    const ShellResult other = ShellRunner::run(q + ' ' + ShellQuote::quote(odd) + " ''", 10);

    EXPECT_EQ(call.out, "{\"id\":\"c\"}");
    EXPECT_EQ(call.err, "warn");
    EXPECT_EQ(state.status, 6);
    // The fake was told to print a line break after the word; the shell result comes without it.
    EXPECT_EQ(state.out, "now");
    EXPECT_EQ(other.out, "default");
    const QList<QStringList> calls = fake.calls();
    ASSERT_EQ(calls.size(), 3);
    EXPECT_EQ(calls[0], QStringList({"--format", "json", "call", "show"}));
    EXPECT_EQ(calls[1], QStringList({"state", "--raw"}));
    EXPECT_EQ(calls[2], QStringList({odd, ""}));
    fake.clearCalls();
    EXPECT_TRUE(fake.calls().isEmpty());
}

// print -n adds no line break, so the captured input must match to the byte. The cd in the same
// command sets the folder that the fake has to report.
TEST(FakeCli, CapturesStandardInputAndWorkingFolder) {
    TempHome home;
    FakeCli fake = FakeCli::install(home, "pavix-staging");
    fake.captureStdin();
    const ShellResult result =
        ShellRunner::run("cd " + ShellQuote::quote(home.path()) + " && print -n 'card json' | " +
                             ShellQuote::quote(fake.path()) + " call cards share --card -",
                         10);
    EXPECT_EQ(result.status, 0);
    ASSERT_TRUE(fake.waitForCalls(1));
    EXPECT_EQ(fake.stdinOf(0), "card json");
    EXPECT_EQ(fake.cwdOf(0), home.path());
}

TEST(FakeCli, ASleepingFakeEndsAtOnceOnTerm) {
    TempHome home;
    FakeCli fake = FakeCli::claude(home);
    // The fake would sleep for 30 seconds, far beyond the limits below, so an early end can come
    // only from terminate().
    fake.setAnswer({}, FakeCli::Answer{"late", 0, {}, 30, 0});
    auto out = std::make_shared<Pipe>();
    auto process = DisclaimedProcess::make();
    process->executable = fake.path();
    process->arguments = {"stop", "agent-1"};
    process->standardOutput = StdStream::of(out);
    process->run();
    ASSERT_TRUE(fake.waitForCalls(1));
    const QString sleeperFile = fake.path() + ".fake/calls/1/sleeper";
    // Waits up to 500 × 10 ms, 5 seconds, for the fake to write down the process id of its sleep.
    // An empty file would give 0 and stop the test at the check below.
    for (int i = 0; i < 500 && readFile(sleeperFile).isEmpty(); ++i)
        QThread::msleep(10);
    const pid_t sleeper = pid_t(readFile(sleeperFile).toInt());
    ASSERT_GT(sleeper, 0);
    QElapsedTimer timer;
    timer.start();
    process->terminate();
    EXPECT_TRUE(process->waitUntilExit(5));
    EXPECT_LT(timer.elapsed(), 2000);
    // 143 is 128 + 15, the shell's way of reporting an end by SIGTERM.
    EXPECT_EQ(process->terminationStatus(), 143);
    EXPECT_TRUE(waitUntilGone(sleeper)); // the fake's sleep went with it
    char buffer[16];
    // A read returns 0 once all writing ends are closed. A surviving child that still held one
    // would make it block.
    EXPECT_EQ(::read(out->readFd(), buffer, sizeof buffer), 0); // nothing holds the pipe any more
    EXPECT_EQ(ShellRunner::run(ShellQuote::quote(fake.path()) + " --version", 10).out, "2.1.0 (Claude Code)");
}

} // namespace
