#include "model/WarmAgent.h"

#include "model/AgentWatch.h"
#include "platform/Clock.h"
#include "platform/Environment.h"
#include "platform/Log.h"
#include "support/Fakes.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <signal.h>

namespace {

using State = WarmAgent::State;

// In whole seconds, so the ages in the rows below land exactly on their limits and the conversion
// to clock milliseconds loses nothing.
constexpr double now = 1'767'225'600;
constexpr double built = now - 3600;

// A snapshot whose agent is kept and for which nothing is launched. Each row changes only what it
// is about, so the outcome follows from that change. Both asked and pathMerged are true here,
// because either one being false would hold back a launch and hide the rule under test.
WarmAgent::Snapshot base() {
    WarmAgent::Snapshot s;
    s.agent = {"a1", 4242, now - 60, now - 10, std::nullopt};
    s.pidAnswers = true;
    s.now = now;
    s.buildDate = built;
    s.asked = true;
    s.pathMerged = true;
    return s;
}

// The state also fixes the expected keep flag: an agent is kept exactly when the state is not
// None. An empty why means that no stop may be reported, which also covers rows where there is no
// agent to stop.
struct DecisionRow {
    const char* name;
    std::function<void(WarmAgent::Snapshot&)> change;
    State state;
    std::optional<const char*> why;
    bool launch;
};

TEST(WarmAgentDecision, KeepStopOrRelaunch) {
    const char* predates = "it predates this build";
    const char* over = "its calls are over";
    const char* stale = "it stopped listening";
    const DecisionRow rows[] = {
        {"listening, fresh", [](auto&) {}, State::Ready, std::nullopt, false},
        {"no id", [](auto& s) { s.agent = {}; }, State::None, std::nullopt, true},
        {"predates this build", [](auto& s) { s.agent.startedAt = built - 1; }, State::None, predates, true},
        {"started exactly at the build", [](auto& s) { s.agent.startedAt = built; }, State::Ready,
         std::nullopt, false},
        {"predates the build but a call is live",
         [](auto& s) {
             // One second older than the build is enough for a stop in the earlier row, so Ready
             // here shows that a live call outranks the build check.
             s.agent.startedAt = built - 1;
             s.onCall = true;
         },
         State::Ready, std::nullopt, false},
        {"no readable build date",
         [](auto& s) {
             // A start time of 0 would predate any real build, so this row passes only if the
             // comparison is skipped when the build date is unknown. The great age does no harm
             // either, because the pid answers and the agent listened a second ago.
             s.agent.startedAt = 0;
             s.agent.listeningAt = now - 1;
             s.buildDate.reset();
         },
         State::Ready, std::nullopt, false},
        {"last call 1201 s ago", [](auto& s) { s.agent.lastCallAt = now - 1201; }, State::None, over, true},
        {"last call 1200 s ago", [](auto& s) { s.agent.lastCallAt = now - 1200; }, State::Ready, std::nullopt,
         false},
        {"calls long over while on a call",
         [](auto& s) {
             // Far beyond the 1200 s allowed after the last call, yet the live call keeps the
             // agent.
             s.agent.lastCallAt = now - 5000;
             s.onCall = true;
         },
         State::Ready, std::nullopt, false},
        {"older than the build and calls over",
         [](auto& s) {
             // Two stop reasons hold at once. The expected text shows that the build check is the
             // one reported.
             s.agent.startedAt = built - 1;
             s.agent.lastCallAt = now - 5000;
         },
         State::None, predates, true},
        {"listening 299 s ago", [](auto& s) { s.agent.listeningAt = now - 299; }, State::Ready, std::nullopt,
         false},
        {"listening 300 s ago", [](auto& s) { s.agent.listeningAt = now - 300; }, State::None, stale, true},
        {"no pid, never listened, started 100 s ago",
         [](auto& s) {
             // Without a pid or a listening time, only the start time is left to judge by. At 100
             // s the agent still counts as booting.
             s.agent.pid = 0;
             s.agent.listeningAt.reset();
             s.agent.startedAt = now - 100;
         },
         State::Booting, std::nullopt, false},
        {"no pid, never listened, started 180 s ago",
         [](auto& s) {
             s.agent.pid = 0;
             s.agent.listeningAt.reset();
             // The boot allowance ends at exactly 180 s, so this agent is already stale, while the
             // one started 100 s ago is not.
             s.agent.startedAt = now - 180;
         },
         State::None, stale, true},
        {"no pid and older than 180 s though listening",
         [](auto& s) {
             // The listening time is still the fresh one from base(), 10 s ago, and it must not
             // rescue an agent that has no pid after the boot allowance.
             s.agent.pid = 0;
             s.agent.startedAt = now - 181;
         },
         State::None, stale, true},
        {"negative pid counts as none",
         [](auto& s) {
             // Base leaves pidAnswers true, so this also shows that the flag counts for nothing
             // when the pid is negative. To kill(), -1 means every process the caller may signal,
             // so it can't stand for one agent.
             s.agent.pid = -1;
             s.agent.startedAt = now - 181;
         },
         State::None, stale, true},
        {"pid that answers, started long ago", [](auto& s) { s.agent.startedAt = built + 1; }, State::Ready,
         std::nullopt, false},
        {"pid that is gone", [](auto& s) { s.pidAnswers = false; }, State::None, stale, true},
        {"pid beyond 32 bits counts as not alive",
         [](auto& s) {
             // Cut to 32 bits this would become 705032704, which could belong to an unrelated
             // process. The agent started only 60 s ago and pidAnswers is true, so the size of the
             // pid alone makes it stale.
             s.agent.pid = 5'000'000'000LL;
             s.pidAnswers = true;
         },
         State::None, stale, true},
        {"90 s guard: launched 90 s ago",
         [](auto& s) {
             // With no agent recorded a launch would be due, so only the guard can hold it back.
             // It still holds at exactly 90 s and lets go at 91 s, as the next row shows.
             s.agent = {};
             s.lastLaunch = now - 90;
         },
         State::None, std::nullopt, false},
        {"90 s guard: launched 91 s ago",
         [](auto& s) {
             s.agent = {};
             s.lastLaunch = now - 91;
         },
         State::None, std::nullopt, true},
        {"not asked yet: stale agent still stopped",
         [](auto& s) {
             // Stopping and launching are gated separately: 400 s without listening passes the 300
             // s limit and causes the stop, while asked being false blocks only the launch.
             s.agent.listeningAt = now - 400;
             s.asked = false;
         },
         State::None, stale, false},
        {"path not merged",
         [](auto& s) {
             // An empty agent alone leads to a launch in the "no id" row, so here the unmerged
             // path is what prevents it.
             s.agent = {};
             s.pathMerged = false;
         },
         State::None, std::nullopt, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from a new snapshot, so no change carries over into the next one.
        WarmAgent::Snapshot s = base();
        row.change(s);
        const auto d = WarmAgent::decide(s);
        EXPECT_EQ(d.state, row.state);
        EXPECT_EQ(d.keep, row.state != State::None);
        // Presence is compared before the texts, and the texts only when both exist, so a missing
        // reason is reported as a failure and never dereferenced.
        EXPECT_EQ(d.stopWhy.has_value(), row.why.has_value());
        if (d.stopWhy && row.why) {
            EXPECT_EQ(*d.stopWhy, *row.why);
        }
        EXPECT_EQ(d.launch, row.launch);
    }
}

// A keeper over a temporary data root, with a fake `claude` on PATH that records its arguments and the
// log captured.
class WarmAgentTest : public testing::Test {
protected:
    // The home's bin folder goes in front of the old PATH so that the fake is found before an
    // installed command of the same name. The members are already built when this body runs, so
    // home can be used here. The sink keeps only the "call-agent" category, which is what count()
    // searches.
    WarmAgentTest() {
        oldPath = Environment::value("PATH");
        Environment::set("PATH", home.file("bin") + ':' + oldPath);
        Log::setSink([this](const QString& category, Log::Level, const QString& message) {
            if (category == "call-agent") logged << message;
        });
    }
    // The sink captures this fixture and PATH belongs to the whole process, so both are put back
    // before the members are destroyed and the next test runs.
    ~WarmAgentTest() override {
        Log::setSink(nullptr);
        Environment::set("PATH", oldPath);
    }

    // Builds a keeper on the fixture's clock, so advancing that clock ages what the keeper sees.
    // The two hooks are replaced before any poll, which makes the result independent of the
    // machine's real PATH state and of the test binary's own date.
    std::unique_ptr<WarmAgent> keeper(const QString& root, const QString& script) {
        auto agent = std::make_unique<WarmAgent>(root, script, clock);
        agent->pathMerged = [] { return true; };
        agent->buildDate = [] { return std::optional<double>(built); };
        return agent;
    }
    // Matches by prefix, because the messages go on with ids or paths that differ from test to
    // test.
    int count(const QString& start) const {
        return int(std::count_if(logged.begin(), logged.end(),
                                 [&](const QString& m) { return m.startsWith(start); }));
    }
    // Waits before reading, so that a call still being recorded is not missed. It then returns
    // whatever was recorded, so a surplus call shows up in the comparison as well as a missing
    // one.
    QList<QStringList> claudeCalls(int expected) {
        claude.waitForCalls(expected, 10);
        return claude.calls();
    }

    // Must stay the first member: the fake command below is built from it, and members are
    // initialised in order of declaration and destroyed in reverse.
    TempHome home;
    FakeCli claude = FakeCli::claude(home);
    // The clock counts milliseconds while the snapshot times are in seconds.
    ManualClock clock{qint64(now * 1000)};
    QString oldPath;
    QStringList logged;
};

TEST_F(WarmAgentTest, StaleAgentIsStoppedOncePerId) {
    QDir().mkpath(home.file("kiv"));
    // No pid and a start 500 s ago, well past the 180 s boot allowance, so the first poll has to
    // stop it.
    const QByteArray stale =
        R"({"id":"a1","pid":0,"startedAt":)" + QByteArray::number(qint64(now - 500)) + "}";
    home.write("kiv/agent.json", stale);
    auto agent = keeper(home.file("kiv"), home.file("missing/kiv-agent"));
    agent->poll();
    EXPECT_FALSE(QFileInfo::exists(home.file("kiv/agent.json")));
    EXPECT_EQ(claudeCalls(1), (QList<QStringList>{{"stop", "a1"}}));
    EXPECT_EQ(count("stopping call agent a1: it stopped listening"), 1);

    // The same id turns up again, as if an old record had been written back. The second poll must
    // neither log nor run another stop for it.
    home.write("kiv/agent.json", stale);
    agent->poll();
    EXPECT_EQ(count("stopping call agent"), 1);
    // A call that should not happen can't be waited for, so this leaves time for a wrongly started
    // one to be recorded before the count is read.
    QThread::msleep(300);
    EXPECT_EQ(claude.calls().size(), 1);
}

TEST_F(WarmAgentTest, UnsafeIdIsNeverPutOnACommandLine) {
    // The id begins like an option and holds a shell separator, so passing it on could change the
    // command or add a second one. The start time of 0 makes a stop due, which brings the id to
    // the point where it must be refused. The record is removed all the same.
    home.write("kiv/agent.json", R"({"id":"--help; touch pwned","startedAt":0})");
    auto agent = keeper(home.file("kiv"), home.file("missing/kiv-agent"));
    agent->poll();
    EXPECT_FALSE(QFileInfo::exists(home.file("kiv/agent.json")));
    EXPECT_EQ(count("not stopping an agent whose id is not usable"), 1);
    QThread::msleep(300);
    EXPECT_TRUE(claude.calls().isEmpty());
}

TEST_F(WarmAgentTest, MissingLauncherIsAProblemAndWaitsOutTheGuard) {
    QDir().mkpath(home.file("kiv"));
    auto agent = keeper(home.file("kiv"), home.file("missing/kiv-agent"));
    agent->poll();
    EXPECT_EQ(agent->problem(), QString("kiv-agent not found"));
    // The attempt is noted even though nothing could be started. That is what makes the guard
    // apply to a missing launcher, instead of every poll trying and logging again.
    EXPECT_EQ(agent->lastLaunch(), now);
    // Exactly 90 s is still inside the guard, so the count stays at 1. The single second added
    // below makes it 91 and allows the second attempt.
    clock.advance(90);
    agent->poll();
    EXPECT_EQ(count("kiv-agent not found at"), 1);
    clock.advance(1);
    agent->poll();
    EXPECT_EQ(count("kiv-agent not found at"), 2);
    // A call's start lifts the guard at once.
    clock.advance(30);
    // Only 30 s have passed since the second attempt, so without this call the next poll would
    // still be held back.
    agent->allowRelaunchNow();
    agent->poll();
    EXPECT_EQ(count("kiv-agent not found at"), 3);
}

TEST_F(WarmAgentTest, LauncherOutcomeSetsProblemOrBooting) {
    // Under the home folder, so the problem names the log with "~".
    QTemporaryDir root(TempHome::processHome() + "/root-XXXXXX");
    const QString failing = home.write("failing/kiv-agent", "#!/bin/sh\nexit 1\n", true);
    auto agent = keeper(root.path(), failing);
    agent->poll();
    // The launcher's result arrives after poll() returns, so it is waited for. An empty problem
    // also differs from the text compared here, which is why the second condition asks for a
    // problem to be present.
    ASSERT_TRUE(
        waitFor([&] { return agent->problem() != QString("kiv-agent not found") && agent->problem(); }));
    EXPECT_EQ(*agent->problem(), "Couldn't start the call agent (see ~/" + QFileInfo(root.path()).fileName() +
                                     "/agent-launch.log)");

    // Needs a keeper of its own: the first one launched at this same clock time, so its 90 s guard
    // would hold back another attempt.
    auto good = keeper(root.path(), home.write("good/kiv-agent", "#!/bin/sh\nexit 0\n", true));
    good->poll();
    ASSERT_TRUE(waitFor([&] { return good->state() == State::Booting; }));
    EXPECT_FALSE(good->problem());
}

TEST_F(WarmAgentTest, RetiresThePreviousBuildsLeftovers) {
    home.write("kiv/warm-agent.json", R"({"id":"old1"})");
    home.write("kiv/wake.json", "{}");
    // This claims folder is empty, so it can go. The next test covers one that still holds a file.
    QDir().mkpath(home.file("kiv/claims"));
    auto agent = keeper(home.file("kiv"), home.file("missing/kiv-agent"));
    agent->start([] { return false; }, [] { return false; });
    EXPECT_EQ(claudeCalls(1), (QList<QStringList>{{"stop", "old1"}}));
    for (const char* name : {"warm-agent.json", "wake.json", "claims"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(QFileInfo::exists(home.file("kiv/") + name));
    }
}

TEST_F(WarmAgentTest, ClaimsFolderThatHoldsSomethingIsLeftInPlace) {
    // The empty id leaves nothing to stop, so no command may run, but the old record still has to
    // disappear.
    home.write("kiv/warm-agent.json", R"({"id":""})");
    home.write("kiv/claims/notes/keep.md", "mine");
    auto agent = keeper(home.file("kiv"), home.file("missing/kiv-agent"));
    agent->start([] { return false; }, [] { return false; });
    EXPECT_TRUE(QFileInfo::exists(home.file("kiv/claims/notes/keep.md")));
    EXPECT_FALSE(QFileInfo::exists(home.file("kiv/warm-agent.json")));
    EXPECT_EQ(count("leaving"), 1);
    QThread::msleep(300);
    EXPECT_TRUE(claude.calls().isEmpty());

    // A claims file, or a link (never followed), simply goes.
    home.write("kiv/claims.target/keep.md", "mine");
    // Clears the path so that a link can take the folder's place. If the clean-up followed that
    // link, keep.md in the target would be lost.
    QDir(home.file("kiv/claims")).removeRecursively();
    QFile::link(home.file("kiv/claims.target"), home.file("kiv/claims"));
    auto again = keeper(home.file("kiv"), home.file("missing/kiv-agent"));
    again->start([] { return false; }, [] { return false; });
    // Asks about the entry itself. A check for existence would look through the link at its
    // target.
    EXPECT_FALSE(QFileInfo(home.file("kiv/claims")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(home.file("kiv/claims.target/keep.md")));
}

// The real stand-in launcher: it reaches "listening", the keeper keeps it, and it ends once stopped.
TEST_F(WarmAgentTest, StandInAgentBootsToListeningAndStops) {
    // Set in this process before the poll, so that the launched script inherits it.
    Environment::set("KIV_AGENT_STEP", "0.1");
    const QString root = home.file("kiv");
    QDir().mkpath(root);
    // Starts at the real time, because the script runs as a separate process and knows nothing of
    // the test's fixed date.
    ManualClock wall{QDateTime::currentMSecsSinceEpoch()};
    auto agent =
        std::make_unique<WarmAgent>(root, QStringLiteral(KIV_SOURCE_DIR "/resources/bin/kiv-agent"), wall);
    agent->pathMerged = [] { return true; };
    // A build date of 0 is older than any start, so the build check can't stop the new agent.
    agent->buildDate = [] { return std::optional<double>(0); };
    AgentWatch watch(root, wall);
    QStringList phases;
    // Notes a phase only when it differs from the last one, which gives the order of the phases
    // without repeats and a useful message if listening is never reached.
    QObject::connect(&watch, &AgentWatch::bootChanged, [&] {
        if (watch.boot() && (phases.isEmpty() || phases.last() != watch.boot()->phase))
            phases << watch.boot()->phase;
    });

    agent->poll();
    const bool listening = waitFor([&] {
        watch.pollStatus();
        watch.pollAgent();
        return watch.boot() && watch.boot()->phase == "listening" && watch.running();
    });
    // The pid is taken before the first assertion, so that the guard below can end the process
    // even if that assertion leaves the test early.
    const auto pid = watch.info() ? watch.info()->pid : std::nullopt;
    const qint32 agentPid = pid.value_or(0);
    // The check for a positive pid matters, because kill() with 0 would signal the test's own
    // process group.
    const auto cleanup = qScopeGuard([agentPid] {
        if (agentPid > 0) ::kill(agentPid, SIGTERM);
    });
    ASSERT_TRUE(listening) << phases.join(", ").toStdString();
    ASSERT_TRUE(pid);
    EXPECT_EQ(phases.first(), "starting");
    EXPECT_LT(watch.boot()->startedAt, watch.boot()->at);
    EXPECT_TRUE(watch.lastLine());
    ASSERT_TRUE(waitFor([&] { return agent->state() == State::Booting; }));

    // The keeper still says Booting from its own launch. It takes another poll to read what the
    // agent has recorded since and move on to Ready.
    agent->poll();
    EXPECT_EQ(agent->state(), State::Ready);

    WarmAgent::stopRecorded(watch.info()->id, root);
    EXPECT_TRUE(waitUntilGone(*pid, 10));
    EXPECT_EQ(claudeCalls(1), (QList<QStringList>{{"stop", watch.info()->id}}));
    Environment::unset("KIV_AGENT_STEP");
}

} // namespace

namespace {

const QString standIn = QStringLiteral(KIV_SOURCE_DIR "/resources/bin/kiv-agent");

// Drops inherited values of both variables before adding its own, so that neither appears twice
// and the child can't pick up the developer's setting.
QStringList environmentFor(const QString& root) {
    QStringList environment = Environment::snapshot();
    environment.removeIf(
        [](const QString& e) { return e.startsWith("KIV_HOME=") || e.startsWith("KIV_AGENT_STEP="); });
    return environment << "KIV_HOME=" + root << "KIV_AGENT_STEP=0.1";
}

TEST(StandInAgent, StopsWhenSignalledAndLeavesItsIdentity) {
    TempHome home;
    QProcess launcher;
    launcher.setEnvironment(environmentFor(home.path()));
    launcher.start(standIn, {});
    ASSERT_TRUE(launcher.waitForFinished(10000));
    ASSERT_EQ(launcher.exitCode(), 0) << readFile(home.file("agent-launch.log")).toStdString();
    const auto info = AgentInfo::parse(readFile(home.file("agent.json")));
    ASSERT_TRUE(info && info->pid);
    // Covers the checks below: if one ends the test early, the agent does not outlive it.
    const auto cleanup = qScopeGuard([&] { ::kill(*info->pid, SIGKILL); });
    EXPECT_EQ(info->sessionId, info->id);
    EXPECT_EQ(info->cwd, home.file("workspace"));
    // The launcher has already exited, so a result of 0 also shows that the agent runs on as a
    // process of its own.
    EXPECT_EQ(::kill(*info->pid, SIGTERM), 0);
    EXPECT_TRUE(waitUntilGone(*info->pid, 10));
    // The agent leaves its record behind when it is signalled. Removing the file is not its job.
    EXPECT_TRUE(QFileInfo::exists(home.file("agent.json")));
}

TEST(StandInAgent, PrintCommandStartsNothing) {
    TempHome home;
    QProcess print;
    print.setEnvironment(environmentFor(home.path()));
    print.start(standIn, {"--print-command"});
    ASSERT_TRUE(print.waitForFinished(10000));
    const QJsonObject printed = QJsonDocument::fromJson(print.readAllStandardOutput()).object();
    const QJsonArray command = printed.value("command").toArray();
    // Output that isn't JSON parses to an empty object and so to an empty array. Without this
    // check the loop below would pass with nothing to test.
    ASSERT_FALSE(command.isEmpty());
    for (const QJsonValue& part : command)
        EXPECT_TRUE(part.isString());
    EXPECT_EQ(printed.value("cwd").toString(), home.file("workspace"));
    EXPECT_FALSE(QFileInfo::exists(home.file("agent.json")));
}

} // namespace
