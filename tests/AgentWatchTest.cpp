/*
 * Checks how AgentWatch turns files in a data folder into state: status.json gives the boot phase,
 * agent.json names the agent and its transcript, and the transcript gives the last meaningful
 * line. The fixture writes these files into a temporary home and counts the three change signals.
 * Reading is driven by hand: the status helper polls by itself, while a test that writes
 * agent.json or a transcript calls pollAgent, or start on a second instance. The transcript tests
 * hold the reading rules: the first look is bounded, later ones carry on from the last, and a file
 * that shrank starts over.
 */
#include "model/AgentWatch.h"

#include "platform/Clock.h"
#include "platform/Log.h"
#include "support/TempHome.h"

#include <QFile>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// The text goes in unescaped, so it must hold no quote or backslash. No newline is added: callers
// append it themselves, since a line counts only once it is terminated.
QByteArray userLine(const char* text, const char* stamp = "2026-01-01T00:00:01Z") {
    return QByteArray(R"({"type":"user","message":{"content":")") + text + R"("},"timestamp":")" + stamp +
           "\"}";
}
const QByteArray toolLine = R"({"type":"assistant","message":{"content":[{"type":"tool_use"}]}})";

class AgentWatchTest : public testing::Test {
protected:
    AgentWatchTest() : watch(home.path(), clock) {
        QObject::connect(&watch, &AgentWatch::bootChanged, [this] { ++bootSignals; });
        QObject::connect(&watch, &AgentWatch::infoChanged, [this] { ++infoSignals; });
        QObject::connect(&watch, &AgentWatch::lastLineChanged, [this] { ++lineSignals; });
    }

    // Writes and polls in one step, so a call whose phase or time differs from the last gives one
    // boot signal.
    void status(const char* phase, double at) {
        home.write("status.json",
                   QByteArray(R"({"phase":")") + phase + R"(","at":)" + QByteArray::number(at) + "}");
        watch.pollStatus();
    }
    // Only writes the file; the caller still has to poll. The default pid of 0 counts as not
    // running.
    QString agent(const char* id, const QString& transcript, qint64 pid = 0) {
        const QByteArray json = QByteArray(R"({"id":")") + id + R"(","pid":)" + QByteArray::number(pid) +
                                R"(,"transcript":")" + transcript.toUtf8() + "\"}";
        return home.write("agent.json", json);
    }
    // A failed ASSERT leaves this helper but not the calling test. The file closes on return,
    // which flushes the bytes so that the next poll can see them.
    void append(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(bytes);
    }
    QDateTime at(double seconds) const {
        return QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000), Qt::UTC);
    }

    // Members are built in order of declaration and the watch is constructed from home and clock,
    // so both must stand above it. Destruction runs the other way round, so they also outlive it.
    TempHome home;
    ManualClock clock;
    AgentWatch watch;
    int bootSignals = 0, infoSignals = 0, lineSignals = 0;
};

TEST_F(AgentWatchTest, StartedAtRunsThroughTheBootPhasesAndRestarts) {
    status("starting", 100);
    status("finding_call", 110);
    status("connecting", 120);
    status("listening", 130);
    ASSERT_TRUE(watch.boot());
    EXPECT_EQ(watch.boot()->phase, "listening");
    EXPECT_EQ(watch.boot()->startedAt, at(100));
    // The same phase with a later time moves neither the phase nor the start: it stays 100, the
    // time of "starting", not 130 or 140.
    status("listening", 140);
    EXPECT_EQ(watch.boot()->startedAt, at(100));
    // Leaving the boot sequence begins a new span, so the start jumps from 100 to 150; a second
    // "starting" then moves it to 160.
    status("wrapping_up", 150);
    EXPECT_EQ(watch.boot()->startedAt, at(150));
    status("starting", 160);
    EXPECT_EQ(watch.boot()->startedAt, at(160));
    // Seven writes, seven signals: the repeated "listening" counts as well, because its time
    // changed from 130 to 140.
    EXPECT_EQ(bootSignals, 7);
}

TEST_F(AgentWatchTest, UnchangedRemovedOrBrokenStatusKeepsTheLastBoot) {
    status("listening", 100);
    watch.pollStatus();
    EXPECT_EQ(bootSignals, 1);
    QFile::remove(home.file("status.json"));
    watch.pollStatus();
    // Cut off in the middle of a string, as a reader might catch a file still being written. It
    // fails to parse, and the last good boot stays without a signal.
    home.write("status.json", R"({"phase":"liste)");
    watch.pollStatus();
    ASSERT_TRUE(watch.boot());
    EXPECT_EQ(watch.boot()->phase, "listening");
    EXPECT_EQ(bootSignals, 1);
}

TEST_F(AgentWatchTest, StagedPhaseStaysUntilTheStatusFileChanges) {
    status("listening", 100);
    // The manual clock is set in milliseconds, so the staged phase gets 500 s as its time.
    clock.set(500'000);
    watch.stage(QStringLiteral("connecting"), "simulated");
    EXPECT_TRUE(watch.bootIsStaged());
    EXPECT_EQ(watch.boot()->phase, "connecting");
    EXPECT_EQ(watch.boot()->at, at(500));
    watch.pollStatus(); // file unchanged
    EXPECT_EQ(watch.boot()->phase, "connecting");
    status("error", 600);
    EXPECT_FALSE(watch.bootIsStaged());
    EXPECT_EQ(watch.boot()->phase, "error");
    // Staging nothing clears the boot altogether; it does not fall back to the "error" phase read
    // from the file before.
    watch.stage(std::nullopt);
    EXPECT_FALSE(watch.boot());
}

TEST_F(AgentWatchTest, SameIdentityRewrittenChangesNothing) {
    const QString transcript = home.write("t.jsonl", userLine("hi") + "\n");
    agent("a1", transcript);
    watch.pollAgent();
    ASSERT_TRUE(watch.lastLine());
    // The same id, pid and transcript again: no second signal, and the line already found is not
    // forgotten.
    agent("a1", transcript);
    watch.pollAgent();
    EXPECT_EQ(infoSignals, 1);
    EXPECT_EQ(lineSignals, 1);
    EXPECT_TRUE(watch.lastLine());
}

TEST_F(AgentWatchTest, NewIdentityReadsItsTranscriptAfresh) {
    agent("a1", home.write("one.jsonl", toolLine + "\n"));
    watch.pollAgent();
    EXPECT_EQ(watch.lastLine()->kind, AgentLine::Kind::Tool);
    agent("a2", home.write("two.jsonl", userLine("hello") + "\n"));
    watch.pollAgent();
    EXPECT_EQ(watch.info()->id, "a2");
    EXPECT_EQ(watch.lastLine()->kind, AgentLine::Kind::User);
    // The identity stays when its file goes.
    QFile::remove(home.file("agent.json"));
    watch.pollAgent();
    EXPECT_EQ(watch.info()->id, "a2");
}

TEST_F(AgentWatchTest, RunningOnlyForAPidThatAnswers) {
    // kill() takes 0 and -1 as groups of processes rather than one, so a plain signal probe could
    // succeed for them; both must count as not running. The last pid lies just under the 32-bit
    // limit, far above what Linux hands out.
    struct Row {
        const char* name;
        qint64 pid;
        bool running;
    } rows[] = {{"this process", getpid(), true},
                {"no pid", 0, false},
                {"negative pid", -1, false},
                {"a pid nobody has", 2147483000, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The row's name doubles as the agent's id, so each row is a new identity and no answer
        // carries over from the row before.
        agent(row.name, "", row.pid);
        watch.pollAgent();
        EXPECT_EQ(watch.running(), row.running);
    }
}

TEST_F(AgentWatchTest, LineWrittenInTwoPartsCountsOnceComplete) {
    const QString transcript = home.write("t.jsonl", "");
    agent("a1", transcript);
    watch.pollAgent();
    const QByteArray line = userLine("hi");
    // The first 20 bytes have no newline, so they must be held back and joined with the rest at
    // the next poll.
    append(transcript, line.left(20));
    watch.pollAgent();
    EXPECT_FALSE(watch.lastLine());
    append(transcript, line.mid(20) + "\n");
    watch.pollAgent();
    ASSERT_TRUE(watch.lastLine());
    EXPECT_EQ(watch.lastLine()->kind, AgentLine::Kind::User);
}

TEST_F(AgentWatchTest, FirstReadOfALongTranscriptTakesOnlyItsTail) {
    // The last 512 KiB begin ten bytes before the end of a meaningful line: that line is cut, so it must
    // not count, and the one before it lies outside the read.
    const QByteArray filler = QByteArray(AgentWatch::tailBytes - 10, 'x') + "\n";
    const QString transcript =
        home.write("t.jsonl", userLine("early") + "\n" + userLine("cut") + "\n" + filler);
    agent("a1", transcript);
    watch.pollAgent();
    EXPECT_FALSE(watch.lastLine());

    QFile::resize(transcript, 0);
    home.write("t.jsonl", userLine("small") + "\n");
    // The file is now far shorter than what was already read, so it is read from the start and its
    // single line counts.
    watch.pollAgent();
    EXPECT_TRUE(watch.lastLine());
}

TEST_F(AgentWatchTest, ShrunkTranscriptIsReadAfresh) {
    const QString transcript =
        home.write("t.jsonl", userLine("one") + "\n" + toolLine + "\n" + toolLine + "\n");
    agent("a1", transcript);
    watch.pollAgent();
    EXPECT_EQ(watch.lastLine()->kind, AgentLine::Kind::Tool);
    // The new content is shorter than the old and holds no meaningful line. The old tool line must
    // go too, since it is no longer in the file.
    home.write("t.jsonl", R"({"type":"system"})"
                          "\n");
    watch.pollAgent();
    EXPECT_FALSE(watch.lastLine());
    append(transcript, userLine("two") + "\n");
    watch.pollAgent();
    EXPECT_EQ(watch.lastLine()->kind, AgentLine::Kind::User);
}

// After the first look every read takes all that is new: a long assistant line is kept while it is
// being completed, and a meaningful line at the start of a burst is not cut away with it.
TEST_F(AgentWatchTest, LaterReadsTakeEverythingNew) {
    const QString transcript = home.write("t.jsonl", toolLine + "\n");
    agent("a1", transcript);
    watch.pollAgent();
    const QByteArray text =
        QByteArray(R"({"type":"assistant","message":{"content":[{"type":"text","text":")") +
        QByteArray(600 * 1024, 'w') + R"("}]}})" + "\n";
    // 550 KiB in one step is more than the 512 KiB tail. If later reads were cut to the tail, the
    // start of this line would be lost and its end could not be parsed.
    append(transcript, text.left(550 * 1024));
    watch.pollAgent();
    append(transcript, text.mid(550 * 1024));
    watch.pollAgent();
    ASSERT_TRUE(watch.lastLine()) << "a 600 KiB assistant line counts once its newline is there";
    EXPECT_EQ(watch.lastLine()->kind, AgentLine::Kind::Text);

    QByteArray burst = userLine("first of the burst", "2026-01-01T00:00:07Z") + "\n";
    // The noise brings the burst to at least 714,000 bytes, past the 524,288 of the tail, with the
    // user line at its very start.
    while (burst.size() < 714 * 1000)
        burst += R"({"type":"system","subtype":"noise"})"
                 "\n";
    append(transcript, burst);
    watch.pollAgent();
    EXPECT_EQ(watch.lastLine()->kind, AgentLine::Kind::User);
    // 1767225607 is 2026-01-01T00:00:07Z, the stamp given to the burst's first line.
    EXPECT_EQ(watch.lastLine()->at, at(1767225607));
}

// A line that never ends is dropped once it passes the cap, with one log line, and the next one counts.
TEST_F(AgentWatchTest, AnEndlessLineIsDroppedPastTheCap) {
    int logged = 0;
    Log::setSink([&](const QString&, Log::Level level, const QString& message) {
        logged += level == Log::Level::Error && message.contains("transcript line longer");
    });
    const QString transcript = home.write("t.jsonl", R"({"type":"system"})"
                                                     "\n");
    // This first look has to come before the long line: a first read takes just the tail, while
    // the later ones take all the new bytes and so can run into the cap.
    agent("a1", transcript);
    watch.pollAgent();
    // Five chunks of 4 MiB make 20 MiB without a newline. The error must be logged once, not again
    // for each chunk after the cap.
    for (int i = 0; i < 5; ++i) {
        append(transcript, QByteArray(4 * 1024 * 1024, 'y'));
        watch.pollAgent();
    }
    EXPECT_FALSE(watch.lastLine());
    // The newline after "yyy" ends the dropped line; reading picks up again with the tool line
    // behind it.
    append(transcript, "yyy\n" + toolLine + "\n");
    watch.pollAgent();
    // The sink captures a local by reference, so it is removed before the ASSERT below could leave
    // the test.
    Log::setSink(nullptr);
    ASSERT_TRUE(watch.lastLine());
    EXPECT_EQ(watch.lastLine()->kind, AgentLine::Kind::Tool);
    EXPECT_EQ(logged, 1);
}

TEST_F(AgentWatchTest, StartPollsAtOnce) {
    status("listening", 100);
    agent("a1", "");
    // A second watch on the same folder, as the fixture's own has already polled the status. No
    // event loop runs between start and the checks, so the first reading must happen inside start
    // itself.
    AgentWatch fresh(home.path(), clock);
    fresh.start();
    EXPECT_TRUE(fresh.boot());
    EXPECT_TRUE(fresh.info());
}

} // namespace
