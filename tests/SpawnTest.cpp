/*
 * Starts real child processes through DisclaimedProcess and checks what the child receives and
 * what the parent learns of its end. The usual path is to configure the process, run it, read its
 * Pipe to the end, wait and then ask for terminationStatus; runSh packs this path for shell
 * scripts. Descriptors, signal masks and the processes themselves are observed through /proc, so
 * the tests need Linux. Two tests change signal handling for the test process itself and put it
 * back before they check their results.
 */
#include "platform/Spawn.h"

#include "platform/Environment.h"
#include "support/Fakes.h"
#include "support/TempHome.h"

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace {

// The end of input comes only when all write ends are closed, the parent's own copy included, so
// this would hang if run left that copy open. An interrupted read is repeated, and any other error
// returns what has come so far. errno is looked at only when n is negative, as it means nothing
// after a successful read.
QByteArray readToEnd(Pipe& pipe) {
    QByteArray all;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(pipe.readFd(), buffer, sizeof buffer);
        if (n > 0)
            all.append(buffer, n);
        else if (n == 0 || errno != EINTR)
            return all;
    }
}

// A shell command run directly (no login shell), its standard output read to the end.
struct Ran {
    // Kept beyond the end of the child, so that a test can still ask for its status.
    std::shared_ptr<DisclaimedProcess> process;
    QByteArray out;
};

// `configure` runs after the defaults are set and before the start, so it can add to them or
// replace them. An empty function is skipped.
Ran runSh(const QString& script, const std::function<void(DisclaimedProcess&)>& configure = {}) {
    auto out = std::make_shared<Pipe>();
    auto process = DisclaimedProcess::make();
    process->executable = QStringLiteral("/bin/sh");
    process->arguments = {QStringLiteral("-c"), script};
    process->standardOutput = StdStream::of(out);
    if (configure) configure(*process);
    process->run();
    Ran ran{process, readToEnd(*out)};
    // Reading comes first and waiting second, since a child that fills the pipe blocks until
    // someone reads. The wait is still needed, because the output can end a little before the
    // process does.
    process->waitUntilExit();
    return ran;
}

struct EndCase {
    const char* name;
    const char* script;
    int status;
    // googletest finds this by its name and prints the case's name instead of its raw bytes.
    friend void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }
};

class EndTest : public testing::TestWithParam<EndCase> {};

TEST_P(EndTest, StatusIsExitCodeOrSignalNumber) {
    const Ran ran = runSh(QString::fromLatin1(GetParam().script));
    EXPECT_FALSE(ran.process->isRunning());
    EXPECT_EQ(ran.process->terminationStatus(), GetParam().status);
}

// `$$` is the shell's own pid, so the shell itself dies of the signal. The expected status is the
// bare signal number, 15 or 9, and not the 128 + n that a shell reports for its children.
INSTANTIATE_TEST_SUITE_P(Spawn, EndTest,
                         testing::Values(EndCase{"exit0", "exit 0", 0}, EndCase{"exit3", "exit 3", 3},
                                         EndCase{"term", "kill -TERM $$", 15},
                                         EndCase{"kill", "kill -KILL $$", 9}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Spawn, WithoutExecutableThrowsEnoentAndNeverCallsTheHandler) {
    auto process = DisclaimedProcess::make();
    bool called = false;
    process->terminationHandler = [&](DisclaimedProcess&) { called = true; };
    try {
        // A try block instead of EXPECT_THROW, because the error code has to be checked too. FAIL
        // leaves the test at once if nothing is thrown.
        process->run();
        FAIL() << "run did not throw";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), ENOENT);
    }
    EXPECT_FALSE(process->isRunning());
    process->waitUntilExit(); // never started: returns at once
    EXPECT_FALSE(called);
}

// The failure must come out of run itself, not show up later as a child that exits with an error.
TEST(Spawn, MissingExecutableThrowsAndLeavesNothingRunning) {
    auto process = DisclaimedProcess::make();
    process->executable = QStringLiteral("/nonexistent/kiv-tool");
    EXPECT_THROW(process->run(), std::system_error);
    EXPECT_FALSE(process->isRunning());
    EXPECT_EQ(process->processIdentifier(), 0);
}

TEST(Spawn, HandlerRunsOnceOnTheWaiterAfterTheEnd) {
    std::atomic<int> calls = 0;
    // The starting values are the opposite of what is expected, so a handler that never ran can't
    // pass the checks below.
    std::atomic<bool> runningInside = true;
    std::atomic<int> statusInside = -99;
    std::thread::id handlerThread;
    auto process = DisclaimedProcess::make();
    process->executable = QStringLiteral("/bin/sh");
    process->arguments = {"-c", "sleep 0.1; exit 4"};
    process->terminationHandler = [&](DisclaimedProcess& p) {
        runningInside = p.isRunning();
        statusInside = p.terminationStatus();
        handlerThread = std::this_thread::get_id();
        // Counted last: the test reads handlerThread, which is no atomic, only after it has seen
        // this increment, so the write above is visible by then.
        ++calls;
    };
    process->run();
    EXPECT_TRUE(process->isRunning());
    // The timeout is in seconds. 10 ms pass while the child sleeps for 100 ms, so the wait must
    // give up and return false.
    EXPECT_FALSE(process->waitUntilExit(0.01));
    process->waitUntilExit();
    EXPECT_EQ(process->terminationStatus(), 4);
    // The wait can return before the handler has run, so this polls for up to 200 times 5 ms, one
    // second. The handler refers to locals of this test, so it has to finish before the test
    // returns.
    for (int i = 0; i < 200 && calls == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(runningInside);
    EXPECT_EQ(statusInside, 4);
    EXPECT_NE(handlerThread, std::this_thread::get_id());
    EXPECT_TRUE(process->waitUntilExit(0)); // after the end: at once
}

TEST(Spawn, ArgumentZeroIsTheExecutablePath) {
    auto out = std::make_shared<Pipe>();
    auto process = DisclaimedProcess::make();
    process->executable = QStringLiteral("/bin/zsh");
    process->arguments = {"-fc", "print -rn -- \"$0|$#\"", "two words"};
    process->standardOutput = StdStream::of(out);
    process->run();
    // With `-c`, zsh takes the first argument after the command as `$0`, which leaves no
    // positional ones and makes `$#` 0. The space in "two words" shows that arguments are passed
    // on without being split.
    EXPECT_EQ(readToEnd(*out), "two words|0");
    auto argv0 = std::make_shared<Pipe>();
    auto direct = DisclaimedProcess::make();
    direct->executable = QStringLiteral("/bin/zsh");
    // ZSH_ARGZERO holds the argument zero that zsh was started with, which `$0` would not show
    // reliably here. The `f` in `-fc` skips startup files that could print something of their own.
    direct->arguments = {"-fc", "print -rn -- $ZSH_ARGZERO"};
    direct->standardOutput = StdStream::of(argv0);
    direct->run();
    EXPECT_EQ(readToEnd(*argv0), "/bin/zsh");
}

TEST(Spawn, OnlyTheStandardStreamsAreInherited) {
    TempHome home;
    const QByteArray file = home.write("open.txt", "x").toUtf8();
    const int plain = ::open(file.constData(), O_RDONLY); // deliberately without close-on-exec
    // Numbers 0 to 2 are open in the child by right, so the probe only says something from 3
    // upwards.
    ASSERT_GE(plain, 3);
    Pipe other; // the far end of some other child's pipe
    // The shell looks up each number in its own /proc folder. The closing `checked` proves that
    // the loop was reached and finished, since an empty output could also mean that the shell
    // never ran.
    const QString script =
        QString("for fd in %1 %2 %3; do [ -e /proc/$$/fd/$fd ] && echo open $fd; done; echo checked")
            .arg(plain)
            .arg(other.readFd())
            .arg(other.writeFd());
    const Ran ran = runSh(script);
    ::close(plain);
    EXPECT_EQ(ran.out, "checked\n");
}

// Ignored signals and the blocked mask both survive exec, so the test sets up both kinds here and
// expects neither in the child.
TEST(Spawn, SignalsStartAtTheirDefaultsAndUnblocked) {
    struct sigaction ignore {
    }, oldPipe{}, oldUsr1{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &oldPipe);
    sigaction(SIGUSR1, &ignore, &oldUsr1);
    sigset_t blocked, oldMask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR2);
    pthread_sigmask(SIG_BLOCK, &blocked, &oldMask);

    auto out = std::make_shared<Pipe>();
    auto process = DisclaimedProcess::make();
    // grep is started directly and reads its own status, so no shell in between can change the
    // masks.
    process->executable = QStringLiteral("/bin/grep");
    process->arguments = {"-E", "^Sig(Ign|Blk):", "/proc/self/status"};
    process->standardOutput = StdStream::of(out);
    process->run();
    const QByteArray lines = readToEnd(*out);

    // Restored before the checks, because a failed ASSERT returns at once and would leave the
    // changed signals to later tests.
    pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    sigaction(SIGPIPE, &oldPipe, nullptr);
    sigaction(SIGUSR1, &oldUsr1, nullptr);
    // Masks of signals 1 to 31: glibc's spawn leaves its own two real-time signals (32, 33) ignored.
    const QList<QByteArray> masks = lines.trimmed().split('\n');
    ASSERT_EQ(masks.size(), 2);
    // After the tab stands a hexadecimal mask in which signal n is bit n - 1. The constant keeps
    // bits 0 to 30; SIGPIPE, number 13, would show up as 0x1000.
    for (const QByteArray& line : masks)
        EXPECT_EQ(line.split('\t').value(1).toULongLong(nullptr, 16) & 0x7fffffffULL, 0u) << line.constData();
}

TEST(Spawn, EnvironmentAndWorkingFolderArePassed) {
    TempHome home;
    // A given list replaces the whole environment instead of adding to it, which is why HOME
    // prints as nothing after the bar.
    const Ran given = runSh("pwd; echo \"$KIV_PROBE|$HOME\"", [&](DisclaimedProcess& p) {
        p.environment = QStringList{"KIV_PROBE=exactly this", "PATH=/usr/bin:/bin"};
        p.currentDirectory = home.path();
    });
    EXPECT_EQ(given.out, (home.path() + "\nexactly this|\n").toUtf8());

    // Without a list of its own the child gets the variables held by Environment. The value is
    // taken out again before the check.
    Environment::set("KIV_PROBE", "from the store");
    const Ran snapshot = runSh("echo \"$KIV_PROBE\"");
    Environment::unset("KIV_PROBE");
    EXPECT_EQ(snapshot.out, "from the store\n");
}

// One shell writes both lines in turn into the same pipe, so their order is certain. Two separate
// pipes would lose it.
TEST(Spawn, OnePipeServesBothOutputs) {
    auto both = std::make_shared<Pipe>();
    auto process = DisclaimedProcess::make();
    process->executable = QStringLiteral("/bin/sh");
    process->arguments = {"-c", "echo out; echo err >&2"};
    process->standardOutput = StdStream::of(both);
    process->standardError = StdStream::of(both);
    process->run();
    EXPECT_EQ(both->writeFd(), -1); // our copy of the child's end is closed
    EXPECT_EQ(readToEnd(*both), "out\nerr\n");
    process->waitUntilExit();
    EXPECT_EQ(process->terminationStatus(), 0);
}

TEST(Spawn, InputPipeAndNullDevice) {
    auto in = std::make_shared<Pipe>();
    auto out = std::make_shared<Pipe>();
    auto process = DisclaimedProcess::make();
    process->executable = QStringLiteral("/bin/sh");
    process->arguments = {"-c", "cat; echo hidden >&2"};
    process->standardInput = StdStream::of(in);
    process->standardOutput = StdStream::of(out);
    process->standardError = StdStream::null();
    process->run();
    EXPECT_EQ(in->readFd(), -1);
    ASSERT_EQ(::write(in->writeFd(), "fed\n", 4), 4);
    // cat ends only when its input does. Without this the child would wait for more, and the read
    // below would never come to an end.
    in->closeWrite();
    EXPECT_EQ(readToEnd(*out), "fed\n");
}

TEST(Spawn, SignalReachesTheWholeGroup) {
    auto out = std::make_shared<Pipe>();
    auto process = DisclaimedProcess::make();
    process->executable = QStringLiteral("/bin/sh");
    process->arguments = {"-c", "sleep 30 & echo $!; wait"};
    process->standardOutput = StdStream::of(out);
    process->ownProcessGroup = true;
    process->run();
    char buffer[32] = {};
    // A single read, not readToEnd: the background sleep holds the write end too, so the end of
    // input would be 30 s away. The buffer starts zeroed and one byte is held back, so atoi finds
    // a terminated text.
    ASSERT_GT(::read(out->readFd(), buffer, sizeof buffer - 1), 0);
    const pid_t grandchild = pid_t(atoi(buffer));
    ASSERT_GT(grandchild, 0);
    // The group's number is the pid of the process that leads it, here the shell. Signalling only
    // the shell would leave the sleep running.
    EXPECT_EQ(getpgid(grandchild), process->processIdentifier());
    process->signal(SIGKILL);
    process->waitUntilExit();
    EXPECT_EQ(process->terminationStatus(), SIGKILL);
    EXPECT_TRUE(waitUntilGone(grandchild));
    process->terminate(); // after the end: nothing to signal
}

// With SIGCHLD ignored the kernel reaps children itself and waitpid fails: the end is unknown, not 0.
TEST(Spawn, AnUnlearnableEndIsNotSuccess) {
    struct sigaction ignore {
    }, old{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGCHLD, &ignore, &old);
    // SIGCHLD is ignored only around this one child, as any other child ending in that time would
    // lose its status as well.
    const Ran ran = runSh("exit 0");
    sigaction(SIGCHLD, &old, nullptr);
    EXPECT_FALSE(ran.process->isRunning());
    EXPECT_EQ(ran.process->terminationStatus(), DisclaimedProcess::unknownStatus);
}

} // namespace
