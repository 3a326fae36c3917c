// The speech follower against fake transcript streams: what reaches the main thread and in which order,
// restarts and their back-off, replacement on every call report, and stops that leave nothing behind.
#include "voice/SpeechFollower.h"

#include "platform/Log.h"
#include "support/Fakes.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>
#include <mutex>

namespace {

const QString callId = QStringLiteral("3b0c7a52-9d1e-4f6a-8c2b-5e4d3a2f1b07");

// Everything the follower tells the model, as one list of short texts in arrival order.
struct Heard {
    // The callbacks hold this object's address, so it has to stay where it was built. `events`
    // needs no lock, because the follower calls back on the main thread, the one that reads the
    // list.
    explicit Heard(SpeechFollower& follower) {
        follower.onSpeech = [this](const QString& env, const QString& call, const QString& text) {
            events << "speech " + env + " " + call.left(4) + " " + text;
        };
        follower.onLine = [this](const QString& call, const SpokenLine& line) {
            events << "line " + call.left(4) + " " + QString::number(line.id) + " " + line.speaker + ": " +
                          line.text;
        };
        follower.onApp = [this](const QString& call, const SharedApp& app) {
            events << "app " + call.left(4) + " " + app.id + " " + app.name;
        };
        follower.onCall = [this](const QString& env, const std::optional<QString>& call) {
            // "none" has exactly four letters, so cutting to four shortens an id but leaves this
            // word whole.
            events << "call " + env + " " + call.value_or("none").left(4);
        };
    }
    QStringList without(const QString& prefix) const {
        QStringList kept;
        for (const QString& event : events)
            if (!event.startsWith(prefix)) kept << event;
        return kept;
    }
    QStringList events;
};

// The log messages of the speech follower, collected from any thread.
class Logs {
public:
    // Installs a sink for the whole program. The tests build Logs before the follower, so the
    // follower is destroyed first and its threads are done before the sink is removed.
    Logs() {
        Log::setSink([this](const QString& category, Log::Level, const QString& message) {
            if (category != "speech-follower") return;
            std::lock_guard lock(mutex_);
            messages_ << message;
        });
    }
    ~Logs() { Log::setSink(nullptr); }
    QStringList matching(const QString& text) const {
        std::lock_guard lock(mutex_);
        return messages_.filter(text);
    }
    // The back-off each "ended" message announced, in order.
    QList<double> backOffs() const {
        // `matching` returns a copy made under the lock, so the loop runs without holding it while
        // other threads go on logging.
        static const QRegularExpression again(QStringLiteral("again in ([0-9.]+)s"));
        QList<double> values;
        for (const QString& message : matching("ended (exit"))
            values << again.match(message).captured(1).toDouble();
        return values;
    }

private:
    mutable std::mutex mutex_;
    QStringList messages_;
};

// A fake CLI: a shell script that counts its runs in <path>.runs and writes each run's pid there too.
QString fakeStream(const TempHome& home, const QString& body) {
    // The script keeps its notes beside itself, since `$0` is its own path. `.args` is overwritten
    // and holds the latest run's arguments, one to a line, while `.runs` grows by one pid for each
    // run. Both are written before the body starts, so a body can count its own run.
    return home.write("pavix",
                      "#!/bin/sh\n"
                      "printf '%s\\n' \"$@\" > \"$0.args\"\n"
                      "echo $$ >> \"$0.runs\"\n" +
                          body.toUtf8(),
                      true);
}

int runs(const QString& cli) {
    return int(readFile(cli + ".runs").count('\n'));
}

// In the order of the starts, so at(0) is the first run. Bodies that `exec` their sleep keep the
// shell's pid, and the number noted here is then the sleep's too.
QList<pid_t> pids(const QString& cli) {
    QList<pid_t> found;
    for (const QByteArray& line : readFile(cli + ".runs").split('\n'))
        if (!line.isEmpty()) found << pid_t(line.toInt());
    return found;
}

bool alive(pid_t pid) {
    return QFile::exists("/proc/" + QString::number(pid)) && !waitUntilGone(pid, 0);
}

// Reads the names from the kernel, one `comm` file for each thread of this process. The kernel
// ends each with a newline, hence the trim.
QStringList threadNames() {
    QStringList names;
    for (const QString& task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        names << QString::fromUtf8(readFile("/proc/self/task/" + task + "/comm")).trimmed();
    return names;
}

// All times are in seconds. Doubling from 0.05 gives 0.05, 0.1, 0.2 and then 0.3 instead of 0.4,
// so a test sees the cap after a few short waits.
SpeechFollower::Services quick() {
    SpeechFollower::Services services;
    services.firstBackOff = 0.05;
    services.maxBackOff = 0.3;
    services.exitGrace = 1;
    return services;
}

} // namespace

TEST(SpeechFollower, DeliversLinesAndAppsInStreamOrder) {
    TempHome home;
    // The first run prints everything and ends; every later run stays open without a word.
    const QString cli = fakeStream(home, R"SH(
if [ -e "$0.once" ]; then exec sleep 30; fi
touch "$0.once"
echo '{"type":"transcription_finished","id":1,"time":"2026-01-01T00:00:01.000Z","data":{"text":"one","speaker":"Ada"}}'
printf '{"type":"transcription_fini'
sleep 0.3
echo 'shed","id":2,"data":{"text":"two","speaker":"Bo"}}'
echo '{"type":"user_joined","data":{"text":"not speech"}}'
echo 'not json at all'
echo '{"type":"transcription_finished","id":3,"data":{"text":""}}'
echo '{"type":"shared_content_changed","id":4,"time":"2026-01-01T00:00:02.000Z","data":{"app":{"id":"org.x","name":"X"}}}'
echo '{"type":"transcription_finished","also":"shared_content_changed","time":"2026-01-01T00:00:03.000Z","data":{"text":"both","app":{"id":"org.both"}}}'
echo '{"type":"shared_content_changed","id":5,"time":"2026-01-01T00:00:02Z","data":{"app":{"id":"org.nofraction"}}}'
echo '{"type":"transcription_finished","id":6,"data":{"text":"six"}}'
printf '{"type":"transcription_finished","id":7,"data":{"text":"never ended"}}'
)SH");
    // Record 2 leaves the script in two writes 0.3 s apart, so the follower must keep an
    // unfinished line until its newline comes.
    SpeechFollower follower(quick());
    Heard heard(follower);
    follower.callChanged("prod", callId, cli);
    // A second environment whose CLI doesn't exist. It gets a thread of its own, and its failing
    // starts must not disturb the stream of the first.
    follower.callChanged("dev", QStringLiteral("ab12"), home.file("missing"));

    ASSERT_TRUE(waitFor([&] { return heard.without("call").size() >= 7; }, 10))
        << heard.events.join('\n').toStdString();
    // Nothing comes from the other event type, the text that isn't JSON, the empty transcript or
    // the app whose time has no fraction. The record that mentions both kinds arrives as an app
    // only. A missing app name is replaced by the id, and a missing speaker leaves the place
    // before the colon empty.
    EXPECT_EQ(heard.without("call"), (QStringList{
                                         "speech prod 3b0c one",
                                         "line 3b0c 1 Ada: one",
                                         "speech prod 3b0c two",
                                         "line 3b0c 2 Bo: two",
                                         "app 3b0c org.x X",
                                         "app 3b0c org.both org.both",
                                         "speech prod 3b0c six",
                                         "line 3b0c 6 : six",
                                     }));
    // The call events are checked apart from the rest, so the test doesn't depend on where they
    // fall among the lines.
    EXPECT_TRUE(heard.events.contains("call prod 3b0c"));
    EXPECT_TRUE(heard.events.contains("call dev ab12"));
    EXPECT_EQ(readFile(cli + ".args"),
              "--format\njson\ncapture\nfollow\n" + callId.toUtf8() + "\n--exclude\nevents\n");
    // The stream ended and was started again; the bytes after its last newline were dropped.
    ASSERT_TRUE(waitFor([&] { return runs(cli) == 2; }, 5));
    EXPECT_FALSE(heard.events.join('\n').contains("never ended"));
    // Both threads still exist here: one follows the second, silent run, and the other keeps
    // retrying its missing CLI.
    const QStringList names = threadNames();
    EXPECT_TRUE(names.contains("speech-3b0c7a52")) << names.join(',').toStdString();
    EXPECT_TRUE(names.contains("speech-ab12")) << names.join(',').toStdString();
}

TEST(SpeechFollower, EndedStreamsComeBackAfterAGrowingBackOff) {
    TempHome home;
    const QString cli = fakeStream(home, "exit 3\n");
    Logs logs;
    SpeechFollower follower(quick());
    follower.callChanged("prod", callId, cli);
    ASSERT_TRUE(waitFor([&] { return logs.backOffs().size() >= 6; }, 10));
    // The values are read back from the log text, so they equal the literals exactly.
    EXPECT_EQ(logs.backOffs().mid(0, 6), (QList<double>{0.05, 0.1, 0.2, 0.3, 0.3, 0.3}));
    EXPECT_TRUE(logs.matching("capture follow for " + callId + " ended (exit 3)").size() >= 6);
}

TEST(SpeechFollower, AFinishedLineBringsTheBackOffBackToItsStart) {
    TempHome home;
    // Even a line that then fails to parse (empty text) counts.
    const QString cli = fakeStream(home, R"SH(
n=$(wc -l < "$0.runs")
if [ "$n" -ge 3 ]; then echo '{"type":"transcription_finished","data":{"text":""}}'; fi
exit 0
)SH");
    Logs logs;
    SpeechFollower follower(quick());
    follower.callChanged("prod", callId, cli);
    ASSERT_TRUE(waitFor([&] { return logs.backOffs().size() >= 5; }, 10));
    // The first two runs print nothing, so the delay grows from 0.05 to 0.1. From the third run on
    // each prints a line before it ends, and the delay returns to 0.05 each time.
    EXPECT_EQ(logs.backOffs().mid(0, 5), (QList<double>{0.05, 0.1, 0.05, 0.05, 0.05}));
}

TEST(SpeechFollower, AMissingCliIsRetriedUntilStoppedAndAStopCutsTheBackOffShort) {
    TempHome home;
    Logs logs;
    SpeechFollower::Services slow = quick();
    // Slow enough for the test to stop the follower in the middle of a wait, and with a cap so
    // high that the doubling is not cut off here.
    slow.firstBackOff = 0.2;
    slow.maxBackOff = 30;
    QElapsedTimer timer;
    {
        SpeechFollower follower(slow);
        Heard heard(follower);
        follower.callChanged("prod", callId, home.file("no-such-cli"));
        // 0.2 + 0.4 + 0.8 s: the fourth try comes after 1.4 s, the fifth only after 3 s.
        ASSERT_TRUE(waitFor([&] { return logs.matching("capture follow: ").size() >= 4; }, 10));
        EXPECT_LT(logs.matching("capture follow: ").size(), 6);
        // The wait after the fourth try is 1.6 s. The time is taken after the block, once the
        // follower is destroyed, so sleeping that wait out would overrun the 1500 ms allowed.
        timer.start();
        follower.callChanged("prod", std::nullopt, {});
        ASSERT_TRUE(waitFor([&] { return heard.events.contains("call prod none"); }, 5));
    }
    // The follower waited for the thread, which was asleep in a back-off of several seconds.
    EXPECT_LT(timer.elapsed(), 1500);
    const int tries = logs.matching("capture follow: ").size();
    QTest::qWait(500);
    EXPECT_EQ(logs.matching("capture follow: ").size(), tries);
}

TEST(SpeechFollower, EveryReportReplacesTheStreamAndNoCallStopsIt) {
    TempHome home;
    const QString cli = fakeStream(home, "exec sleep 30\n");
    Logs logs;
    SpeechFollower follower(quick());
    Heard heard(follower);
    follower.callChanged("prod", callId, cli);
    ASSERT_TRUE(waitFor([&] { return runs(cli) == 1; }, 5));
    const pid_t first = pids(cli).at(0);

    // The same call again: the running stream gets its SIGTERM and a new one starts.
    follower.callChanged("prod", callId, cli);
    // The same environment, call and CLI are reported again, and still a second run must appear:
    // an unchanged report isn't skipped.
    ASSERT_TRUE(waitFor([&] { return runs(cli) == 2; }, 5));
    EXPECT_TRUE(waitUntilGone(first, 5));
    const pid_t second = pids(cli).at(1);
    EXPECT_TRUE(alive(second));

    follower.callChanged("prod", std::nullopt, {});
    EXPECT_TRUE(waitUntilGone(second, 5));
    ASSERT_TRUE(waitFor([&] { return heard.events.size() == 3; }, 5));
    // One call event for each report, the repeated one and the stop included.
    EXPECT_EQ(heard.events, (QStringList{"call prod 3b0c", "call prod 3b0c", "call prod none"}));
    // As long as the longest back-off of quick(), so a restart after the stop would have shown up
    // in the count of runs.
    QTest::qWait(300);
    EXPECT_EQ(runs(cli), 2) << "a stopped follow starts nothing more";
    EXPECT_TRUE(logs.matching("ended (exit").isEmpty()) << "a stopped stream is not reported as ended";
}

TEST(SpeechFollower, QuickSwitchesLeaveNoStreamRunning) {
    TempHome home;
    const QString cli = fakeStream(home, "exec sleep 30\n");
    {
        // Only the SIGTERM of a stop can end these streams in time: none is killed for lingering.
        SpeechFollower::Services patient = quick();
        patient.exitGrace = 30;
        SpeechFollower follower(patient);
        // The stop follows right behind the start, so it can arrive before the child exists, while
        // it is being started or when it already runs. Each of these must end with no stream left.
        for (int i = 0; i < 40; ++i) {
            follower.callChanged("prod", callId, cli);
            follower.callChanged("prod", std::nullopt, {});
        }
        QTest::qWait(300);
        // Covers only children that lived long enough to note their pid. One stopped before that
        // is caught by the check for remaining children after the block.
        for (pid_t pid : pids(cli))
            EXPECT_TRUE(waitUntilGone(pid, 5)) << "stream " << pid << " outlived its stop";
    }
    EXPECT_TRUE(waitForNoChildren(5));
}

// The script sends 300000 bytes without a newline against a limit of 65536, then a newline and a
// normal record. The rest of the long line must be skipped up to its newline, so that the record
// after it is read from its first byte.
TEST(SpeechFollower, AnOverLongLineIsDroppedAndTheStreamGoesOn) {
    TempHome home;
    const QString cli = fakeStream(home, R"SH(
if [ -e "$0.once" ]; then exec sleep 30; fi
touch "$0.once"
head -c 300000 /dev/zero | tr '\0' 'a'
echo
echo '{"type":"transcription_finished","id":2,"data":{"text":"after the flood"}}'
exec sleep 30
)SH");
    Logs logs;
    SpeechFollower::Services small = quick();
    small.lineLimit = 64 * 1024;
    SpeechFollower follower(small);
    Heard heard(follower);
    follower.callChanged("prod", callId, cli);
    ASSERT_TRUE(waitFor([&] { return heard.events.contains("line 3b0c 2 : after the flood"); }, 10));
    // The message about dropped lines is awaited only after the stop. However many reads the flood
    // took, it counts as one line.
    follower.callChanged("prod", std::nullopt, {});
    ASSERT_TRUE(waitFor([&] { return !logs.matching("dropped 1 over-long lines").isEmpty(); }, 5));
}

// Doubling 8 would give 16, so the limit of 15 takes over and the delay stays there.
TEST(SpeechFollower, BackOffDoublesUpToItsLimit) {
    double delay = 1;
    QList<double> delays{delay};
    for (int i = 0; i < 6; ++i)
        delays << (delay = SpeechFollower::nextBackOff(delay, 15));
    EXPECT_EQ(delays, (QList<double>{1, 2, 4, 8, 15, 15, 15}));
    // Linux keeps at most 15 characters of a thread name. "speech-" takes 7 and the first 8 of the
    // call id fill the rest; a shorter id is used whole.
    EXPECT_EQ(SpeechFollower::threadName(callId), "speech-3b0c7a52");
    EXPECT_EQ(SpeechFollower::threadName("ab"), "speech-ab");
}
