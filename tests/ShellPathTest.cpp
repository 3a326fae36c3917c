/*
 * Checks how a usable PATH is put together: cutting folders out of noisy shell output, ordering
 * version folders, listing known folders and merging them into the environment. The parameterised
 * tests feed pure functions from tables. The Merger tests replace the login shell, clock and home
 * with fakes, while the LoginShell tests start real processes. PATH and the log sink are shared by
 * the whole process, so tests that change them put them back before the next one runs.
 */
#include "core/ShellPath.h"

#include "platform/Environment.h"
#include "platform/Log.h"
#include "support/Fakes.h"
#include "support/TempHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

// One row for parseMarked: raw shell output and the folders expected from it. The name becomes
// part of the generated test name, so it must be unique and hold only letters, digits and
// underscores.
struct MarkedCase {
    const char* name;
    const char* output;
    QStringList folders;
    // GoogleTest finds this by argument-dependent lookup and prints the short name in place of the
    // raw bytes of the struct.
    friend void PrintTo(const MarkedCase& c, std::ostream* os) { *os << c.name; }
};

class MarkedTest : public testing::TestWithParam<MarkedCase> {};

TEST_P(MarkedTest, TakesTheAbsoluteFoldersBetweenTheMarkers) {
    EXPECT_EQ(ShellPath::parseMarked(QString::fromUtf8(GetParam().output)), GetParam().folders);
}

// In greetingAndJunk the text between the markers splits into /opt/homebrew/bin, an empty piece,
// /usr/bin and relative/bin; the empty and relative pieces are dropped. Without a closing marker
// nothing is taken, even if folders follow the first one. Duplicates stay here, because removing
// them is the merge's work.
INSTANTIATE_TEST_SUITE_P(
    ShellPath, MarkedTest,
    testing::Values(MarkedCase{"greetingAndJunk",
                               "Welcome back!\n__QZ__/opt/homebrew/bin::/usr/bin:relative/bin__QZ__bye\n",
                               {"/opt/homebrew/bin", "/usr/bin"}},
                    MarkedCase{"noMarkers", "/usr/bin:/bin", {}},
                    MarkedCase{"oneMarker", "__QZ__/usr/bin:/bin", {}},
                    MarkedCase{"duplicatesKept", "__QZ__/a:/b:/a__QZ__", {"/a", "/b", "/a"}},
                    MarkedCase{"firstPairOnly", "__QZ__/a__QZ__ __QZ__/b__QZ__", {"/a"}},
                    MarkedCase{"empty", "__QZ____QZ__", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// fish keeps PATH as a list, so it is joined with colons first; all three commands then print one
// colon-separated text between the markers, the form parseMarked splits.
TEST(ShellPath, ProbeCommandFitsTheShell) {
    EXPECT_EQ(ShellPath::probeCommand("/bin/zsh"), "printf '__QZ__%s__QZ__' \"$PATH\"");
    EXPECT_EQ(ShellPath::probeCommand("/usr/bin/bash"), "printf '__QZ__%s__QZ__' \"$PATH\"");
    EXPECT_EQ(ShellPath::probeCommand("/usr/bin/fish"), "printf '__QZ__%s__QZ__' (string join : $PATH)");
}

struct OrderCase {
    const char* name;
    QStringList names;
    QStringList newestFirst;
    friend void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }
};

class OrderTest : public testing::TestWithParam<OrderCase> {};

TEST_P(OrderTest, NewestFirstComparesNumbersByValue) {
    EXPECT_EQ(ShellPath::newestFirst(GetParam().names), GetParam().newestFirst);
}

// Plain text order would put 9.0.0 above 22.3.0 and v18.2.0 above v18.10.0. The hugeNumbers row
// exceeds what 64 bits can hold, so converting the parts to integers would break it. Names
// starting with letters come before numeric ones, in descending order.
INSTANTIATE_TEST_SUITE_P(
    ShellPath, OrderTest,
    testing::Values(
        OrderCase{
            "versions", {"9.0.0", "20.11.1", "22.3.0", "18.20.4"}, {"22.3.0", "20.11.1", "18.20.4", "9.0.0"}},
        OrderCase{"prefixed", {"v18.2.0", "v18.10.0", "v8.9.4"}, {"v18.10.0", "v18.2.0", "v8.9.4"}},
        OrderCase{"longerIsNewer", {"20.1", "20.1.1", "20"}, {"20.1.1", "20.1", "20"}},
        // Equal by value: the sort is stable.
        OrderCase{"stable", {"1.01", "1.1", "1.001"}, {"1.01", "1.1", "1.001"}},
        OrderCase{"hugeNumbers",
                  {"99999999999999999999.0", "100000000000000000000.0"},
                  {"100000000000000000000.0", "99999999999999999999.0"}},
        OrderCase{"text", {"alpha", "beta", "22.0.0"}, {"beta", "alpha", "22.0.0"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Only version folders are created, and not in sorted order, so the result cannot come from
// creation order. The other expected entries do not exist in the temporary home: knownDirs lists
// candidates without checking them, and the merge filters them later.
TEST(ShellPath, KnownFoldersEndWithNodeVersionsNewestFirst) {
    TempHome home;
    for (const char* v : {"18.20.4", "22.3.0", "20.11.1"})
        QDir().mkpath(home.file(".nvm/versions/node/") + v);
    QDir().mkpath(home.file(".local/share/fnm/node-versions/v21.0.0"));
    const QString h = home.path();
    const QStringList expected{
        h + "/.local/bin",
        h + "/.claude/local",
        "/home/linuxbrew/.linuxbrew/bin",
        "/usr/local/bin",
        h + "/.npm-global/bin",
        h + "/.bun/bin",
        h + "/.volta/bin",
        h + "/.yarn/bin",
        h + "/.local/share/pnpm",
        h + "/.asdf/shims",
        h + "/.local/share/mise/shims",
        h + "/.nvm/versions/node/22.3.0/bin",
        h + "/.nvm/versions/node/20.11.1/bin",
        h + "/.nvm/versions/node/18.20.4/bin",
        h + "/.local/share/fnm/node-versions/v21.0.0/installation/bin",
    };
    EXPECT_EQ(ShellPath::knownDirs(h), expected);
}

// A merger of its own with a counting fake shell; PATH in the environment store is restored afterwards.
class MergerTest : public testing::Test {
protected:
    // The optional keeps an unset PATH apart from an empty one, so TearDown can restore either.
    void SetUp() override { saved_ = Environment::get("PATH"); }
    void TearDown() override {
        if (saved_)
            Environment::set("PATH", *saved_);
        else
            Environment::unset("PATH");
        // A test's sink captures its local variables by reference and must not stay installed
        // after the test body has returned.
        Log::setSink({});
    }
    // The lambdas capture the fixture, so the merger must not outlive it. Tests read asks to learn
    // how often the login shell was consulted.
    std::unique_ptr<ShellPath::Merger> merger(QStringList login = {}, int delayMs = 0) {
        return std::make_unique<ShellPath::Merger>(
            [this, login, delayMs] {
                // Sleeping before the count keeps the merge unfinished long enough for other
                // threads to arrive in ready().
                std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
                ++asks;
                return login;
            },
            clock, [this] { return home.path(); });
    }
    // The system folders of the known list that exist on this machine, already on PATH so they add nothing.
    static QString systemFolders() {
        QStringList dirs{"/usr/bin", "/bin"};
        // These two are in the known list whatever the home is. Left off PATH on a machine that
        // has them, they would be appended and break the exact comparisons.
        for (const char* d : {"/home/linuxbrew/.linuxbrew/bin", "/usr/local/bin"})
            if (QFileInfo::exists(d)) dirs << d;
        return dirs.join(':');
    }

    TempHome home;
    ManualClock clock;
    // Atomic because ready() is called from several threads in one test.
    std::atomic<int> asks = 0;
    std::optional<QString> saved_;
};

TEST_F(MergerTest, AppendsTheShellsThenTheKnownFoldersThatExistOnce) {
    QDir().mkpath(home.file(".local/bin"));
    QDir().mkpath(home.file(".bun/bin"));
    QDir().mkpath(home.file("login/bin"));
    // The double colon leaves an empty entry, which must vanish from the result. The bun folder is
    // already on PATH, so it keeps its place and is not appended again as a known folder.
    Environment::set("PATH", systemFolders() + "::" + home.file(".bun/bin"));
    // Of these four, only login/bin is added, and once: /usr/bin is already on PATH,
    // /nonexistent/bin does not exist and the last entry is a repeat.
    auto m = merger({"/usr/bin", home.file("login/bin"), "/nonexistent/bin", home.file("login/bin")});
    m->ready();
    EXPECT_TRUE(m->isReady());
    EXPECT_EQ(Environment::value("PATH"), systemFolders() + ':' + home.file(".bun/bin") + ':' +
                                              home.file("login/bin") + ':' + home.file(".local/bin"));
    EXPECT_EQ(asks, 1);
    m->ready();
    EXPECT_EQ(asks, 1);
}

TEST_F(MergerTest, WithoutPathTheFallbackIsWritten) {
    Environment::unset("PATH");
    const QStringList list = merger()->add({});
    // Only the first four are compared, since known folders that exist on this machine may follow
    // them.
    EXPECT_EQ(list.mid(0, 4), QStringList({"/usr/bin", "/bin", "/usr/sbin", "/sbin"}));
    EXPECT_EQ(Environment::get("PATH"), list.join(':'));
}

TEST_F(MergerTest, OnlyLaterMergesThatGainSomethingAreLogged) {
    QStringList lines;
    Log::setSink([&](const QString& category, Log::Level, const QString& message) {
        if (category == "shell-path") lines << message;
    });
    // With the system folders already present and an empty home, the first refresh finds nothing
    // to add and must stay silent.
    Environment::set("PATH", systemFolders());
    auto m = merger();
    m->ready();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith("PATH has ")) << lines[0].toStdString();
    m->refresh(false);
    EXPECT_EQ(lines.size(), 1);
    QDir().mkpath(home.file(".volta/bin"));
    m->refresh(false);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].startsWith("PATH gained ")) << lines[1].toStdString();
    EXPECT_TRUE(Environment::value("PATH").endsWith(':' + home.file(".volta/bin")));
}

TEST_F(MergerTest, RefreshAsksTheShellAtMostEveryTwentySeconds) {
    auto m = merger();
    m->ready();
    EXPECT_EQ(asks, 1);
    m->refresh(true); // the first request starts the spacing
    clock.advance(5);
    m->refresh(true);
    EXPECT_EQ(asks, 1);
    // Now 25 seconds after the first request, past the spacing of 20, so the shell is asked again.
    clock.advance(20);
    m->refresh(true);
    EXPECT_EQ(asks, 2);
    clock.advance(30);
    // Enough time has passed here, so it is the false argument alone that keeps the shell from
    // being asked.
    m->refresh(false);
    EXPECT_EQ(asks, 2);
}

// The file in a is not executable and is skipped; b wins over c because it comes earlier on PATH.
TEST_F(MergerTest, FindTakesTheFirstExecutableAlongPath) {
    home.write("a/tool", "#!/bin/sh\n", false);
    const QString second = home.write("b/tool", "#!/bin/sh\n", true);
    const QString third = home.write("c/tool", "#!/bin/sh\n", true);
    Environment::set("PATH", home.file("a") + ':' + home.file("b") + ':' + home.file("c"));
    auto m = merger();
    EXPECT_EQ(m->find("tool"), second);
    EXPECT_EQ(m->find("absent"), std::nullopt);
    (void)third;
}

// The 200 ms shell lets the eight threads overlap. One ask shows they share a single merge, and
// isReady() right after ready() shows that none returned before it was done.
TEST_F(MergerTest, EveryCallerWaitsForTheOneMerge) {
    auto m = merger({}, 200);
    std::atomic<int> sawReady = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            m->ready();
            if (m->isReady()) ++sawReady;
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(asks, 1);
    EXPECT_EQ(sawReady, 8);
}

TEST(LoginShell, ReadsThePathAmongGreetings) {
    TempHome home;
    // The script ignores its arguments and prints the markers itself, with a greeting before them
    // and a line on stderr. A shell that cannot be started gives an empty list, not an error.
    const QString shell = home.write(
        "shell", "#!/bin/sh\necho 'Good morning'\nprintf '__QZ__/opt/a::rel:/usr/bin__QZ__'\necho bye >&2\n",
        true);
    EXPECT_EQ(ShellPath::loginShellPath(shell), QStringList({"/opt/a", "/usr/bin"}));
    EXPECT_EQ(ShellPath::loginShellPath(home.file("missing-shell")), QStringList());
}

TEST(LoginShell, ZshReportsTheSearchPathItWasGiven) {
    const std::optional<QString> saved = Environment::get("PATH");
    Environment::set("PATH", "/usr/bin:/bin:/kiv-probe-folder");
    const QStringList folders = ShellPath::loginShellPath("/bin/zsh");
    Environment::set("PATH", saved.value_or(ShellPath::fallback));
    // Startup files may add or reorder folders, so only the presence of the probe folder is
    // checked.
    EXPECT_TRUE(folders.contains("/kiv-probe-folder")) << folders.join(':').toStdString();
}

// Interactive shells ignore SIGTERM, so the stop at the limit must end with SIGKILL.
TEST(LoginShell, AShellPastTheLimitIsStoppedAndGivesNothing) {
    TempHome home;
    const QString pidFile = home.file("pid");
    // The script records its process id before it starts ignoring SIGTERM, so the test can later
    // check that this very process is gone.
    const QString shell = home.write(
        "shell",
        ("#!/bin/sh\necho $$ > '" + pidFile + "'\ntrap '' TERM\nwhile :; do sleep 1; done\n").toUtf8(), true);
    QStringList errors;
    Log::setSink([&](const QString&, Log::Level level, const QString& message) {
        if (level == Log::Level::Error) errors << message;
    });
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(ShellPath::loginShellPath(shell, 0.3), QStringList());
    EXPECT_LT(timer.elapsed(), 3000);
    // Removed before the ASSERT below, which returns early on failure and would leave a sink
    // pointing at the dead errors list.
    Log::setSink({});
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].endsWith("-ilc took over 6 s; using the known folders only"));
    const pid_t pid = pid_t(readFile(pidFile).trimmed().toInt());
    // toInt gives 0 when the file is missing or unreadable, and 0 is not the id of the script.
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(waitUntilGone(pid));
}

} // namespace
