// The call watcher against a simulated Pavix build (tools/pavix-sim) and against canned CLI answers:
// call.json, capture start, the after-call script, the people, bad ids, failed writes and dying streams.
#include "model/CallWatcher.h"

#include "core/ShellRunner.h"
#include "platform/Defaults.h"
#include "platform/Log.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>
#include <QUuid>
#include <gtest/gtest.h>
#include <mutex>

namespace {

// Without braces the text has the 36 characters that a call id needs; Qt's default form adds
// braces and would make it 38. A fresh id for each test also keeps its entries apart in the shared
// after-call file.
QString newCallId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// What the watcher told its handlers and its log, gathered from its queue.
struct Heard {
    // Guards all the fields below, because the handlers and the log sink write them from the
    // watcher's side while the test reads them.
    std::mutex mutex;
    QList<std::optional<QString>> changes;
    QString cliPath;
    QList<QStringList> people;
    QList<QString> claudeMissing;
    QStringList logs;

    // The handlers keep a pointer to this object, so it has to outlive the watcher. It should be
    // attached before the watcher starts, or the first changes are missed.
    void attach(CallWatcher& watcher) {
        watcher.onCallChange = [this](const QString&, const std::optional<QString>& call,
                                      const QString& cli) {
            std::lock_guard lock(mutex);
            changes.append(call);
            cliPath = cli;
        };
        watcher.onPeople = [this](const QString&, const QStringList& names) {
            std::lock_guard lock(mutex);
            people.append(names);
        };
        watcher.onClaudeMissing = [this](const QString&, const QString& call) {
            std::lock_guard lock(mutex);
            claudeMissing.append(call);
        };
    }
    // Returns a copy taken under the lock. The function passed in must not call read or logged
    // itself, since the mutex is not recursive.
    template<typename T> T read(const std::function<T()>& get) {
        std::lock_guard lock(mutex);
        return get();
    }
    bool logged(const QString& part) {
        std::lock_guard lock(mutex);
        return std::any_of(logs.begin(), logs.end(),
                           [&](const QString& line) { return line.contains(part); });
    }
};

// A simulated production build under a temporary home, playing a scenario from the moment it is installed.
class SimulatedBuild {
public:
    // Waits for the installer to finish, and the timeline runs from then on, so a test should
    // start its watcher right after. The outcome is kept for ok, because a fatal gtest check
    // cannot be used in a constructor.
    explicit SimulatedBuild(const TempHome& home, const QJsonArray& timeline) : folder_(home.file("sim")) {
        const QString scenario =
            home.write("scenario.json", QJsonDocument(QJsonObject{{"timeline", timeline}}).toJson());
        QProcess install;
        install.start(KIV_SOURCE_DIR "/tools/pavix-sim",
                      {"install", folder_, "--scenario", scenario, "--build", "prod", "--no-desktop"});
        install.waitForFinished(10000);
        // The exit code means something just after a normal exit, so a crash is ruled out first.
        ok_ = install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0;
    }
    bool ok() const { return ok_; }
    QString cli() const { return folder_ + "/PavixSim.app/Contents/SharedSupport/bin/pavix"; }
    QList<QJsonObject> commands() const { return jsonLines(folder_ + "/PavixSim.state/commands.jsonl"); }
    // Matches the whole argument list, so a command with one more option is not counted.
    int count(const QStringList& argv) const {
        int n = 0;
        for (const QJsonObject& command : commands())
            if (command.value("argv").toVariant().toStringList() == argv) ++n;
        return n;
    }

private:
    QString folder_;
    bool ok_ = false;
};

// Time and event are inserted last and win over equal keys in the extra fields.
QJsonObject at(double seconds, const QString& event, const QJsonObject& more = {}) {
    QJsonObject step = more;
    step.insert("at", seconds);
    step.insert("event", event);
    return step;
}

// The file is shared by all tests of this process, so the runs are picked by call id.
QList<QJsonObject> afterCallRuns(const QString& call) {
    QList<QJsonObject> runs;
    for (const QJsonObject& run : jsonLines(TempHome::processDataRoot() + "/after-call.jsonl"))
        if (run.value("call").toString() == call) runs.append(run);
    return runs;
}

class Fixture : public testing::Test {
protected:
    void SetUp() override {
        QDir().mkpath(home.file("kiv"));
        // Keeps just the watcher's own messages. They may arrive from other threads, hence the
        // same lock that the handlers take.
        Log::setSink([this](const QString& category, Log::Level, const QString& message) {
            if (category != "call-watcher") return;
            std::lock_guard lock(heard.mutex);
            heard.logs.append(message);
        });
    }
    // The sink holds a pointer to this fixture, so it must be removed before the fixture is
    // destroyed.
    void TearDown() override { Log::setSink({}); }

    // Starts from the app's real services and replaces what would reach the user's machine: where
    // the CLI is, whether it may run, where claude is and which folder receives call.json. The
    // shell stays real unless a test sets its own.
    CallWatcher::Services services(const QString& cli, bool claude = true) {
        CallWatcher::Services s = CallWatcher::Services::app();
        s.envs = {{"prod", "pavix"}};
        s.cliPath = [cli](const QString& name) {
            return name == "pavix" ? std::optional(cli) : std::nullopt;
        };
        s.mayRun = [](const QString&) { return true; };
        // With claude set to false the lookup finds nothing, which takes the watcher to
        // onClaudeMissing instead of the after-call script.
        s.find = [claude](const QString& name) {
            return claude && name == "claude" ? std::optional<QString>("/usr/bin/true") : std::nullopt;
        };
        s.root = home.file("kiv");
        s.scripts = KIV_SOURCE_DIR "/resources/bin";
        return s;
    }
    QString callFile() const { return home.file("kiv/call.json"); }

    TempHome home;
    Heard heard;
};

// ---- against the simulated build

struct Road {
    const char* name;
    // When true the build records calls by itself, and the watcher must not send capture start as
    // well.
    bool buildCapturesCalls;
    bool claude;
};

class RoadOfACall : public Fixture, public testing::WithParamInterface<Road> {};

TEST_P(RoadOfACall, LiveCallFileCaptureAndAfterCall) {
    const Road& row = GetParam();
    Defaults pavix("org.pavix.app");
    // Set before the watcher exists, so that the setting is in place when the call goes live. It
    // is removed again below so that the next row does not inherit it.
    if (row.buildCapturesCalls) pavix.set("automaticallyCaptureCalls", true);
    const QString call = newCallId();
    // The call lasts long enough for a loaded machine (the sanitizer build) to check it after the join.
    SimulatedBuild build(home, {at(0.3, "ring", {{"call", call}}), at(0.8, "connect"),
                                at(1.2, "join", {{"name", "Ada Lovelace"}}), at(4.0, "end")});
    ASSERT_TRUE(build.ok());
    // Taken before the watcher starts, it gives a lower bound for the time in the file, and the
    // current time gives the upper one.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    {
        CallWatcher watcher(services(build.cli(), row.claude));
        heard.attach(watcher);
        watcher.start();

        ASSERT_TRUE(waitFor([&] { return QFile::exists(callFile()); }, 8));
        const QJsonObject live = QJsonDocument::fromJson(readFile(callFile())).object();
        EXPECT_EQ(live.value("env").toString(), "prod");
        EXPECT_EQ(live.value("call").toString(), call);
        EXPECT_TRUE(live.value("at").isDouble());
        EXPECT_GE(live.value("at").toInteger(), before);
        EXPECT_LE(live.value("at").toInteger(), QDateTime::currentMSecsSinceEpoch());
        // Searching the whole file works because neither the env name nor the UUID contains a dot,
        // so a dot could come just from a fractional time.
        EXPECT_FALSE(readFile(callFile()).contains('.')) << "at is whole milliseconds";

        // The file disappearing is the sign that the call ended. The after-call script may finish
        // later, so it is waited for separately, and just where one is expected.
        ASSERT_TRUE(waitFor([&] { return !QFile::exists(callFile()); }, 8));
        if (row.claude) {
            ASSERT_TRUE(waitFor([&] { return !afterCallRuns(call).isEmpty(); }, 8));
        }
    }
    pavix.remove("automaticallyCaptureCalls");

    // Counted after the inner block has destroyed the watcher, so no further command can come in
    // and change the number.
    EXPECT_EQ(build.count({"capture", "start", "--call", call}), row.buildCapturesCalls ? 0 : 1);
    EXPECT_EQ(heard.read<QList<std::optional<QString>>>([&] { return heard.changes; }),
              (QList<std::optional<QString>>{call, std::nullopt}));
    EXPECT_EQ(heard.read<QString>([&] { return heard.cliPath; }), build.cli());
    const QList<QStringList> people = heard.read<QList<QStringList>>([&] { return heard.people; });
    ASSERT_FALSE(people.isEmpty());
    // Looks at the last report, since an earlier one may have been made before Ada joined.
    EXPECT_TRUE(people.last().contains("Ada Lovelace"));

    const QList<QJsonObject> runs = afterCallRuns(call);
    if (row.claude) {
        ASSERT_EQ(runs.size(), 1);
        EXPECT_EQ(runs[0].value("env").toString(), "prod");
        EXPECT_TRUE(heard.read<QList<QString>>([&] { return heard.claudeMissing; }).isEmpty());
    } else {
        EXPECT_TRUE(runs.isEmpty());
        // The missing command is reported once, with the id of the call that went without its
        // script.
        EXPECT_EQ(heard.read<QList<QString>>([&] { return heard.claudeMissing; }), QList<QString>{call});
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, RoadOfACall,
                         testing::Values(Road{"CapturesAndRunsAfterCall", false, true},
                                         Road{"BuildCapturesByItself", true, true},
                                         Road{"NoClaudeCommand", false, false}),
                         [](const testing::TestParamInfo<Road>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(Fixture, StreamThatDiesMidCallRecoversWithoutEndingTheCall) {
    const QString call = newCallId();
    SimulatedBuild build(home, {at(0.3, "ring", {{"call", call}}), at(0.6, "connect"),
                                at(0.9, "garbage", {{"text", "%%% this is not json"}}),
                                at(1.0, "drop_stream"), at(3.4, "end")});
    ASSERT_TRUE(build.ok());
    // Must equal the watcher's command word for word, or the count of stream starts stays at zero.
    const QStringList follow{"--format", "json", "capture", "follow", "--exclude", "transcript,content"};
    {
        CallWatcher watcher(services(build.cli()));
        heard.attach(watcher);
        watcher.start();
        ASSERT_TRUE(waitFor([&] { return QFile::exists(callFile()); }, 8));
        // The stream is started again about a second after it died, and the call stays live meanwhile.
        ASSERT_TRUE(waitFor([&] { return build.count(follow) >= 2; }, 8));
        EXPECT_TRUE(QFile::exists(callFile()));
        ASSERT_TRUE(waitFor([&] { return !QFile::exists(callFile()); }, 8));
        ASSERT_TRUE(waitFor([&] { return !afterCallRuns(call).isEmpty(); }, 8));
    }
    // Exactly two changes: the dropped stream may neither end the call nor announce it a second
    // time. The single capture start checked below would double if the call were taken for a new
    // one.
    EXPECT_EQ(heard.read<QList<std::optional<QString>>>([&] { return heard.changes; }),
              (QList<std::optional<QString>>{call, std::nullopt}));
    EXPECT_EQ(build.count({"capture", "start", "--call", call}), 1);
    EXPECT_EQ(afterCallRuns(call).size(), 1);
    EXPECT_TRUE(heard.logged("not a JSON object"));
    EXPECT_TRUE(heard.logged("call stream ended"));
}

// ---- against canned answers

// A shell runner that answers `call show` with whatever the test holds, and nothing else.
struct CannedCLI {
    // The test changes the answer while the watcher may be running a command from its own queue.
    std::mutex mutex;
    QString show;
    // Failure is the default, so until a test sets an answer there is no call.
    int showStatus = 1;
    QStringList commands;

    void set(int status, const QString& out) {
        std::lock_guard lock(mutex);
        showStatus = status;
        show = out;
    }
    ShellResult run(const QString& command) {
        std::lock_guard lock(mutex);
        commands.append(command);
        // The leading space makes the match fall on the subcommand after the quoted path and its
        // options. Commands not matched here or on the next line, such as capture start, succeed
        // with empty output.
        if (command.contains(" call show")) return {showStatus, show, {}, false};
        if (command.contains(" state --raw")) return {1, {}, {}, false};
        return {0, {}, {}, false};
    }
};

class Canned : public Fixture {
protected:
    // The watcher is made but not started, so no stream is followed and checks happen when a test
    // asks for them. The path contains an apostrophe and a space on purpose, for the quoting test.
    std::unique_ptr<CallWatcher> make() {
        CallWatcher::Services s = services("/opt/pavix's tools/pavix");
        s.shell = [this](const QString& command, double) { return cli.run(command); };
        s.capturesCalls = [](const QString&) { return false; };
        auto watcher = std::make_unique<CallWatcher>(s);
        heard.attach(*watcher);
        return watcher;
    }
    QString activeCall(const QString& id) {
        // One named participant is enough to count as connected, so these checks do not depend on
        // the state query, which fails here.
        return QString(R"({"id":"%1","state":"active","participants":[{"full_name":"Ada"}]})").arg(id);
    }
    CannedCLI cli;
};

TEST_F(Canned, CallIdsThatAreNoUUIDNeverBecomeLive) {
    auto watcher = make();
    // The first two ids are 36 characters long like a real one and can be refused just for their
    // content; the third is also too short.
    for (const QString& id :
         {QString("../../../../../../../../../../etc/pw"), QString(35, 'a') + QChar(1), QString("abc/def")}) {
        const QJsonObject answer{
            {"id", id}, {"state", "active"}, {"participants", QJsonArray{QJsonObject{{"full_name", "Ada"}}}}};
        cli.set(0, QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact)));
        watcher->check("prod", "pavix", {});
        EXPECT_EQ(watcher->current("prod"), std::nullopt);
    }
    EXPECT_TRUE(heard.read<QList<std::optional<QString>>>([&] { return heard.changes; }).isEmpty());
    EXPECT_FALSE(QFile::exists(callFile()));
    EXPECT_TRUE(heard.logged("not a UUID"));
    EXPECT_FALSE(QDir(home.file("kiv")).exists("../../etc"));
}

TEST_F(Canned, FailedLiveCallWriteIsRetriedOnTheNextCheck) {
    auto watcher = make();
    const QString call = newCallId();
    // A folder where the file belongs makes every write fail.
    QDir().mkpath(callFile());
    cli.set(0, activeCall(call));
    watcher->check("prod", "pavix", {});
    // The call becomes live although its file could not be written. The state in memory does not
    // depend on the disk.
    EXPECT_EQ(watcher->current("prod"), call);
    EXPECT_TRUE(heard.logged("could not write"));
    EXPECT_TRUE(QFileInfo(callFile()).isDir());

    // The folder is empty, so this removes it and clears the way for the file.
    QDir().rmdir(callFile());
    // The answer is the same as before and the live call does not change, so a watcher that wrote
    // just on changes would leave the file absent for the rest of the call.
    watcher->check("prod", "pavix", {});
    // Called for its wait and not for its value: the file is read on the next line without
    // polling, so the check has to be finished when this returns.
    watcher->current("prod");
    const QJsonObject live = QJsonDocument::fromJson(readFile(callFile())).object();
    EXPECT_EQ(live.value("call").toString(), call);
    EXPECT_EQ(live.value("env").toString(), "prod");
}

TEST_F(Canned, RestartDuringTheSameCallLeavesTheFileAndItsTime) {
    const QString call = newCallId();
    // The old time of 1000 marks the file. If the watcher rewrote it for the same call, the
    // current time would replace it and the comparison of bytes would fail.
    const QByteArray old = QString(R"({"env":"prod","call":"%1","at":1000})").arg(call).toUtf8();
    home.write("kiv/call.json", old);
    auto watcher = make();
    cli.set(0, activeCall(call));
    watcher->check("prod", "pavix", {});
    watcher->current("prod");
    EXPECT_EQ(readFile(callFile()), old);

    // A different call must replace the file, which shows that it is kept above because of the
    // matching call and not merely because it exists.
    const QString next = newCallId();
    cli.set(0, activeCall(next));
    watcher->check("prod", "pavix", {});
    watcher->current("prod");
    EXPECT_EQ(QJsonDocument::fromJson(readFile(callFile())).object().value("call").toString(), next);
}

TEST_F(Canned, CommandLinesQuoteThePathAndTheCallId) {
    auto watcher = make();
    const QString call = newCallId();
    cli.set(0, activeCall(call));
    watcher->check("prod", "pavix", {});
    watcher->current("prod");
    std::lock_guard lock(cli.mutex);
    // Inside single quotes an apostrophe is written by closing the quote, adding an escaped one
    // and opening again, so pavix's becomes pavix'\''s. The call id is quoted in the same way.
    EXPECT_TRUE(
        cli.commands.contains(R"('/opt/pavix'\''s tools/pavix' --format json call show 2>/dev/null)"));
    EXPECT_TRUE(
        cli.commands.contains(R"('/opt/pavix'\''s tools/pavix' capture start --call ')" + call + "'"));
}

// Linux keeps at most 15 characters of a thread name. The prefix call-watcher- takes 13, which
// leaves two for the build: staging shows as st and dev as de.
TEST_F(Canned, FollowerThreadsKeepTheirPrefixWithinLinuxLimit) {
    CallWatcher::Services s = services("/nonexistent/pavix");
    s.envs = {{"staging", "pavix-staging"}, {"dev", "pavix-dev"}};
    // No CLI is found, so the threads run without starting a process.
    s.cliPath = [](const QString&) { return std::nullopt; };
    auto names = [] {
        QStringList found;
        // Each folder here is one thread of this process, and its comm file holds the name
        // followed by a newline, which is trimmed off.
        for (const QString& task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            found.append(QString::fromUtf8(readFile("/proc/self/task/" + task + "/comm")).trimmed());
        return found;
    };
    {
        CallWatcher watcher(s);
        watcher.start();
        // The second start must not add threads; the count of one below checks that.
        watcher.start();
        ASSERT_TRUE(waitFor(
            [&] { return names().contains("call-watcher-st") && names().contains("call-watcher-de"); }, 5));
        EXPECT_EQ(names().count("call-watcher-st"), 1);
    }
    // Destroying the watcher has to end its threads before it returns, since there is no waiting
    // here.
    EXPECT_FALSE(names().contains("call-watcher-st"));
}

TEST_F(Canned, StreamOfGarbageBacksOffInsteadOfRestartingEverySecond) {
    const QString starts = home.file("starts");
    // The script adds a line to a file on each start, prints two lines that are no usable events
    // and exits. Counting the newlines gives the number of starts.
    const QString fake = home.write("pavix",
                                    QString("#!/bin/sh\necho x >> '%1'\necho 'garbage, not an event'\n"
                                            "echo '{\"no\":\"kind\"}'\n")
                                        .arg(starts)
                                        .toUtf8(),
                                    true);
    CallWatcher::Services s = services(fake);
    s.shell = [this](const QString& command, double) { return cli.run(command); };
    // The short values let the waits reach their ceiling within the test: 0.1 doubles to 0.2 and
    // 0.4 and then stays there.
    s.firstBackOff = 0.1;
    s.maxBackOff = 0.4;
    {
        CallWatcher watcher(s);
        watcher.start();
        QThread::msleep(1300);
    }
    // 0.1 + 0.2 + 0.4 + 0.4 s of back-off between starts: five starts at most, not one every 0.1 s.
    const int count = readFile(starts).count('\n');
    // Starts fall at about 0, 0.1, 0.3, 0.7 and 1.1 seconds, and the next would come at 1.5, after
    // the 1.3 seconds are over. The range from 3 to 6 leaves room for a slow machine, while a
    // steady 0.1 seconds would give about 13. Output alone must therefore not reset the wait.
    EXPECT_GE(count, 3);
    EXPECT_LE(count, 6);
    EXPECT_TRUE(heard.logged("not a JSON object"));
}

} // namespace
