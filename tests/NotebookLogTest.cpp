/*
 * Checks how NotebookLog folds a call's log of JSON lines into cards, topics, votes and a status
 * line, and how it appends records of its own to the same file. Most tests use a manual clock, no
 * timer and a captured list of delayed blocks, so they write bytes, call poll() and run the due
 * blocks themselves. What the log holds when a call is first followed is taken in quietly; what
 * comes later is reported as news. The last group runs the log with inotify, real timers and the
 * event loop, mostly while a second thread writes, truncates and replaces the file.
 */
#include "notebook/NotebookLog.h"

#include "notebook/PageMemory.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Counts the emissions of one signal.
struct Spy {
    // The lambda holds the Spy's address while the connection belongs to the log, so a Spy has to
    // stay in place for as long as the log emits.
    template<typename Signal> Spy(NotebookLog* log, Signal signal) {
        QObject::connect(log, signal, log, [this] { ++emitted; });
    }
    int count() const { return emitted; }
    int emitted = 0;
};

// One whole record with its newline, which is what makes it count; tests cut bytes off to get an
// unfinished line. With the defaults, card("a") is 47 bytes long.
QByteArray card(const char* id, qint64 at = 0, const char* title = "Card") {
    return QStringLiteral(R"({"type":"note","id":"%1","title":"%2","at":%3})")
               .arg(id, title)
               .arg(at)
               .toUtf8() +
           "\n";
}

class NotebookLogTest : public testing::Test {
protected:
    void SetUp() override {
        // PageMemory is shared by the whole process, so cards remembered from an earlier test
        // would otherwise show up as arriving here.
        PageMemory::forgetAll();
        PageMemory::useClock(&clock);
    }
    void TearDown() override {
        // The log goes first because it uses the clock, and PageMemory then lets go of the clock
        // before the fixture destroys it.
        log.reset();
        PageMemory::useClock(nullptr);
    }

    // Builds the log and, when a call is pinned, polls once, so whatever a test wrote beforehand
    // is catch-up and whatever it writes afterwards is news. Without a pin the constructor itself
    // already follows calls/current. The default budget is 4 << 20, or 4194304, far above what
    // these logs hold.
    NotebookLog& make(std::optional<QString> pin = QStringLiteral("c1"), qint64 budget = 4 << 20) {
        NotebookLog::Setup setup;
        setup.clock = &clock;
        setup.root = home.path();
        // Delayed work is collected instead of being timed, so it runs only when a test calls
        // runScheduled().
        setup.after = [this](double seconds, std::function<void()> block) {
            scheduled.push_back({seconds, std::move(block)});
        };
        setup.timer = false;
        setup.budget = budget;
        log = std::make_unique<NotebookLog>(setup);
        // Set before the first poll, so that a catch-up which wrongly reported news would be
        // caught. A null note stands for a topic.
        log->onArrival = [this](const PadNote* note) {
            arrivals.append(note ? note->id : QStringLiteral("topic"));
        };
        if (pin) {
            log->setPinned(pin);
            log->poll();
        }
        return *log;
    }
    QString logPath(const QString& call = "c1") const {
        return home.file("calls/" + call + "/notebook.jsonl");
    }
    // Appends the bytes exactly as given and creates the folder and the log on first use. No
    // newline is added, so a test can leave a line half written.
    void write(const QByteArray& bytes, const QString& call = "c1") {
        QDir().mkpath(QFileInfo(logPath(call)).path());
        QFile f(logPath(call));
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(bytes);
    }
    // Reads the file itself rather than the folded state, so it also counts the cards a test wrote
    // there. The empty piece after the last newline is dropped.
    QList<QJsonObject> written(const QString& call = "c1") const {
        QList<QJsonObject> records;
        for (const QByteArray& line : readFile(logPath(call)).split('\n')) {
            if (!line.isEmpty()) records.append(QJsonDocument::fromJson(line).object());
        }
        return records;
    }
    // Runs the delayed blocks due within `seconds`, as the main queue would.
    void runScheduled(double seconds) {
        // The list is taken over first, because a block may schedule another. That one lands in
        // the emptied list and waits for the next call.
        auto due = std::move(scheduled);
        scheduled.clear();
        for (auto& [delay, block] : due) {
            // A block that is not due goes back with its full delay, so calls do not add up: three
            // runs of 0.2 never reach a delay of 0.65. The manual clock is not moved either.
            if (delay <= seconds)
                block();
            else
                scheduled.push_back({delay, std::move(block)});
        }
    }
    QStringList ids() const {
        QStringList found;
        for (const PadNote& note : log->notes())
            found.append(note.id);
        return found;
    }

    TempHome home;
    ManualClock clock;
    // Declared after the clock and the folder it uses, so it is destroyed before them.
    std::unique_ptr<NotebookLog> log;
    std::vector<std::pair<double, std::function<void()>>> scheduled;
    QStringList arrivals;
};

struct NameRow {
    const char* name;
    QByteArray contents;
    // No value means that the contents are refused as the name of a call.
    std::optional<QString> call;
};

// The limit is 255 bytes, not characters: 128 times é is 256 bytes in UTF-8 and is refused. The
// row with a NUL passes its length, or the literal would end at the NUL. The overlong slash is
// split in two literals, because a "b" right after \xaf would be read as one more hex digit.
const NameRow nameRows[] = {
    {"plain", "abc", "abc"},
    {"trimmed", "  abc \n\n", "abc"},
    {"empty", " \n", std::nullopt},
    {"slash", "a/b", std::nullopt},
    {"dot", ".", std::nullopt},
    {"dotDot", "..\n", std::nullopt},
    {"nul", QByteArray("a\0b", 3), std::nullopt},
    {"longest", QByteArray(255, 'x'), QString(255, 'x')},
    {"tooLong", QByteArray(256, 'x'), std::nullopt},
    {"tooLongInUtf8", QString(128, QChar(0xe9)).toUtf8(), std::nullopt},
    {"utf8", "caf\xc3\xa9", QStringLiteral("caf\u00e9")},
    {"invalidUtf8", "caf\xe9", std::nullopt},
    {"truncatedUtf8", "call-\xc3", std::nullopt},
    {"overlongSlash",
     "a\xc0\xaf"
     "b",
     std::nullopt},
};

class CurrentCall : public testing::TestWithParam<NameRow> {};

TEST_P(CurrentCall, NamesACallOnlyWhenItStaysOneFolder) {
    EXPECT_EQ(NotebookLog::callName(GetParam().contents), GetParam().call);
}

// The row names become part of the test names, where gtest accepts only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Rows, CurrentCall, testing::ValuesIn(nameRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NotebookLogTest, FollowsCurrentUnlessPinned) {
    home.write("calls/current", "c2\n");
    write(card("x"), "c2");
    make(std::nullopt);
    EXPECT_EQ(log->call(), "c2");
    EXPECT_EQ(ids(), QStringList{"x"});
    log->setPinned("c1");
    log->poll();
    EXPECT_EQ(log->call(), "c1");
    EXPECT_TRUE(log->entries().isEmpty());
    // A pin that would leave the calls folder is refused, and the log then follows no call at all;
    // it does not fall back to calls/current.
    log->setPinned("../c2");
    log->poll();
    EXPECT_FALSE(log->call());
    home.write("calls/current", "..");
    log->setPinned(std::nullopt);
    log->poll();
    EXPECT_FALSE(log->call());
}

TEST_F(NotebookLogTest, CatchUpIsQuietAndLaterCardsAreNews) {
    write(card("a") + card("b"));
    make();
    EXPECT_EQ(ids(), (QStringList{"a", "b"}));
    EXPECT_TRUE(arrivals.isEmpty());
    EXPECT_TRUE(PageMemory::arriving().isEmpty());

    Spy entries(log.get(), &NotebookLog::entriesChanged);
    Spy changed(log.get(), &NotebookLog::changed);
    // Three records in one go: the arrivals keep the order of the file even though the last card
    // is dated 0, before the others.
    write(card("c", 5000) +
          R"({"type":"topic","title":"Plans","at":6000})"
          "\n" +
          card("d"));
    log->poll();
    EXPECT_EQ(arrivals, (QStringList{"c", "topic", "d"}));
    // One poll that takes in three records still emits each signal once, so listeners redraw once.
    EXPECT_EQ(entries.count(), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(PageMemory::isArriving("c"));
    // The first topic stands above the cards, dated at the log's start (the first card's time, 0).
    EXPECT_TRUE(PageMemory::isArriving("Plans@0.0"));
    EXPECT_EQ(log->currentTopic(), "Plans");
    // A poll that finds nothing new must stay silent.
    log->poll();
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(NotebookLogTest, PinningAnotherCallShowsItsCardsQuietly) {
    write(card("a"));
    write(card("b") + card("c"), "c2");
    make();
    Spy call(log.get(), &NotebookLog::callChanged);
    log->setPinned("c2");
    log->poll();
    EXPECT_EQ(ids(), (QStringList{"b", "c"}));
    // The cards of c2 are read long after the start, yet they are the history of the newly
    // followed call and so not news.
    EXPECT_TRUE(arrivals.isEmpty());
    EXPECT_EQ(call.count(), 1);
}

TEST_F(NotebookLogTest, LogThatAppearsLaterIsNews) {
    // The first poll finds no log, so there is nothing to catch up on and even the first card
    // counts as an arrival.
    make();
    write(card("a"));
    log->poll();
    EXPECT_EQ(arrivals, QStringList{"a"});
}

TEST_F(NotebookLogTest, HalfLineIsFoldedOnceWhenWholeAndNeverBefore) {
    make();
    const QByteArray line = card("a");
    write(line.left(10));
    log->poll();
    EXPECT_TRUE(log->entries().isEmpty());
    write(line.mid(10));
    log->poll();
    // The second poll shows that the finished line is passed for good and not folded twice.
    log->poll();
    EXPECT_EQ(ids(), QStringList{"a"});
    EXPECT_EQ(arrivals, QStringList{"a"});
    write(card("b").chopped(1)); // never gets its newline
    for (int i = 0; i < 3; ++i)
        log->poll();
    EXPECT_EQ(ids(), QStringList{"a"});
}

TEST_F(NotebookLogTest, ShrunkOrReplacedLogIsFoldedAgainAsNews) {
    write(card("a") + card("b"));
    make();
    // The file drops from 94 bytes to 47, so its size alone tells that it was rewritten.
    QFile(logPath()).resize(0);
    write(card("c"));
    log->poll();
    EXPECT_EQ(ids(), QStringList{"c"});
    EXPECT_EQ(arrivals, QStringList{"c"});

    // Here the size grows, from 47 to 141 bytes, so it gives no hint; the rename puts a different
    // file under the same name.
    const QString other = home.write("calls/c1/next", card("d") + card("e") + card("f"));
    ASSERT_EQ(std::rename(other.toLocal8Bit().constData(), logPath().toLocal8Bit().constData()), 0);
    log->poll();
    EXPECT_EQ(ids(), (QStringList{"d", "e", "f"}));
}

TEST_F(NotebookLogTest, BoundedCatchUpStaysQuietAcrossPolls) {
    QByteArray lines;
    for (int i = 0; i < 100; ++i)
        lines += card(QByteArray::number(i).constData());
    write(lines);
    // The hundred cards take 4790 bytes against a budget of 1024, so the first poll cannot take
    // them all.
    make("c1", 1024);
    EXPECT_LT(log->notes().size(), 100);
    ASSERT_FALSE(scheduled.empty()); // the rest is read on the next turn of the event loop
    // Only blocks without a delay are run. The limit of 200 turns ends the loop should the log
    // keep on scheduling.
    for (int turn = 0; turn < 200 && !scheduled.empty(); ++turn)
        runScheduled(0.0);
    EXPECT_EQ(log->notes().size(), 100);
    EXPECT_TRUE(arrivals.isEmpty());
    write(card("new"));
    log->poll();
    EXPECT_EQ(arrivals, QStringList{"new"});
}

TEST_F(NotebookLogTest, MalformedLinesAreSkippedWithOneMessageEach) {
    int messages = 0;
    Log::setSink(
        [&](const QString&, Log::Level level, const QString&) { messages += level == Log::Level::Error; });
    // Four lines are unusable: broken JSON, an array, an empty line and a bare number. Each costs
    // one message, and the card after them is still read.
    write("{bad\n[1,2]\n\n42\n" + card("a"));
    make();
    // The sink holds a reference to a local counter, so it is taken out before the test ends.
    Log::setSink(nullptr);
    EXPECT_EQ(ids(), QStringList{"a"});
    EXPECT_EQ(messages, 4);
}

TEST_F(NotebookLogTest, StatusOlderThanAnArrivalLeavesAfterTheGrace) {
    make();
    // The times decide, not the order in the file: a status at 1000 is older than the card at
    // 2000, so the card's arrival schedules its removal.
    write(R"({"type":"status","text":"reading","at":1000})"
          "\n" +
          card("a", 2000));
    log->poll();
    // Still shown, because the poll only schedules the check; the line goes when the block is run.
    EXPECT_TRUE(log->status());
    Spy status(log.get(), &NotebookLog::statusChanged);
    runScheduled(0.65);
    EXPECT_FALSE(log->status());
    EXPECT_EQ(status.count(), 1);

    // This status, at 9000, is newer than the card at 3000, so the same check leaves it alone.
    write(R"({"type":"status","text":"later","at":9000})"
          "\n" +
          card("b", 3000));
    log->poll();
    runScheduled(0.65);
    EXPECT_EQ(log->status()->text, "later");
}

// A status check belongs to the notebook it was scheduled for: after the log is folded again from its
// start, or another call is followed, a leftover check must not take the new status line away.
TEST_F(NotebookLogTest, StatusCheckLeftFromAnEarlierNotebookIsDropped) {
    make();
    write(card("a", 5000));
    log->poll();
    ASSERT_EQ(scheduled.size(), 1u);

    QFile(logPath()).resize(0);
    write(R"({"type":"status","text":"rewritten","at":1000})"
          "\n");
    log->poll();
    // Runs the check left by card a. The new status is dated 1000 and the card 5000, so by time
    // alone the check would remove it.
    runScheduled(0.65);
    ASSERT_TRUE(log->status()) << "the check of card a, from before the shrink, removed it";
    EXPECT_EQ(log->status()->text, "rewritten");

    write(card("b", 6000));
    log->poll();
    write(R"({"type":"status","text":"other call","at":1000})"
          "\n",
          "c2");
    // The second case: the check of card b, at 6000, is still waiting when another call with a
    // status at 1000 is followed.
    log->setPinned(QStringLiteral("c2"));
    log->poll();
    runScheduled(0.65);
    ASSERT_TRUE(log->status()) << "the check of card b, from call c1, removed it";
    EXPECT_EQ(log->status()->text, "other call");
}

// The same file truncated and written again past the old offset between two polls: the old cards go,
// the new ones show.
TEST_F(NotebookLogTest, LogRewrittenInPlaceAndRegrownIsFoldedAgain) {
    write(card("old1") + card("old2"));
    make();
    QFile file(logPath());
    // ReadWrite does not truncate by itself and resizing keeps the same file, so there is no new
    // inode to notice. The log goes from 100 bytes to 172, past the point already read, so its
    // size does not give the rewrite away either.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.resize(0));
    file.write(card("new1", 0, "A longer title than before") + card("new2") + card("new3"));
    file.close();
    log->poll();
    EXPECT_EQ(ids(), (QStringList{"new1", "new2", "new3"}));
    EXPECT_EQ(arrivals, (QStringList{"new1", "new2", "new3"}));
}

TEST_F(NotebookLogTest, CatchUpDropsAnOlderStatusAtOnce) {
    write(R"({"type":"status","text":"old","at":1000})"
          "\n" +
          card("a", 2000));
    // The opposite case in a second call: the status at 5000 is newer than the card at 1000 and
    // must survive the catch-up.
    write(card("b", 1000) + R"({"type":"status","text":"new","at":5000})"
                            "\n",
          "c2");
    make();
    // No scheduled block was run, so during catch-up the old status goes without the grace it gets
    // for a live arrival.
    EXPECT_FALSE(log->status());
    make("c2");
    EXPECT_EQ(log->status()->text, "new");
}

TEST_F(NotebookLogTest, AppendWritesOneSortedLineAndFoldsBeforeReturning) {
    // The umask can only be read by setting it, so it is set to 0 and put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    make();
    clock.set(1767225600123);
    log->append(QJsonObject{{"type", "note"}, {"id", "a"}, {"title", "A"}}, clock.now());
    // A copy, so that the calls below keep naming the same card while the log's own note changes,
    // and even as it is removed.
    const PadNote a = *log->note("a");
    log->vote(a, true, "", "thumb");
    EXPECT_EQ(log->note("a")->vote, true);
    const QByteArray contents = readFile(logPath());
    // The keys come out sorted, since QJsonObject keeps them that way, and the empty reason is
    // left out of the record.
    EXPECT_TRUE(
        contents.endsWith(R"({"at":1767225600123,"note":"a","source":"thumb","type":"vote","vote":"up"})"
                          "\n"));
    struct stat info {};
    ASSERT_EQ(::stat(logPath().toLocal8Bit().constData(), &info), 0);
    // The process's umask still applies: 022 leaves 0644 as it is, while 077 gives 0600.
    EXPECT_EQ(info.st_mode & 0777, 0644 & ~mask);

    log->vote(a, std::nullopt, "", "thumb");
    log->vote(a, false, "wrong", "thumb");
    log->shared(a, PadShare::failed("no call"));
    log->remove(a);
    const auto records = written();
    // The card, three votes, the share and the delete. Index 2 is thus the withdrawn vote, which
    // is written as "none" rather than left out.
    ASSERT_EQ(records.size(), 6);
    EXPECT_EQ(records[2].value("vote"), "none");
    EXPECT_FALSE(records[2].contains("reason"));
    EXPECT_EQ(records[3].value("reason"), "wrong");
    EXPECT_EQ(records[4].value("text"), "no call");
    EXPECT_EQ(records[5], (QJsonObject{{"type", "delete"}, {"note", "a"}, {"at", qint64(1767225600123)}}));
    EXPECT_FALSE(log->note("a"));
}

TEST_F(NotebookLogTest, LoneSurrogatesAreReplacedOnTheWayInSoRecordsWrittenBackParseStrictly) {
    // Qt's parser takes an escaped lone surrogate; strict parsers refuse one in what the app writes.
    write(R"({"type":"note","id":"n\ud83d1","title":"Budget \ud83d review","at":1})"
          "\n");
    make();
    ASSERT_EQ(ids(), QStringList{"n\ufffd1"});
    const PadNote note = log->notes().first();
    EXPECT_EQ(note.title, "Budget \ufffd review");
    // Both halves are tried: a low surrogate without its high one in the reason, and a high one
    // without its low in the share's error.
    log->vote(note, false, QString("why ") + QChar(0xDC00), "thumb");
    log->shared(note, PadShare::failed(QString(QChar(0xD800))));
    EXPECT_EQ(log->notes().first().vote, false) << "the vote names the card by the id it was folded with";
    const QList<QByteArray> lines = readFile(logPath()).trimmed().split('\n');
    ASSERT_EQ(lines.size(), 3);
    // The first line is skipped because the agent wrote it with the lone surrogates still in it;
    // only the app's own records must pass the strict parser.
    for (const QByteArray& line : lines.mid(1))
        EXPECT_TRUE(nlohmann::json::accept(line.constData(), line.constData() + line.size()))
            << line.constData();
    EXPECT_EQ(written()[1].value("reason"), "why \ufffd");

    // A new log folds everything again from the file, so the vote must name the card by the id
    // that the fold gives it a second time.
    log.reset();
    make();
    EXPECT_EQ(log->notes().first().vote, false) << "read again, the vote still lands on its card";
    EXPECT_EQ(log->notes().first().share, PadShare::failed("\ufffd"));
}

TEST_F(NotebookLogTest, AppendWithoutACallWritesNothing) {
    make(std::nullopt);
    // Nothing is pinned and calls/current does not exist, so there is no call to write for, and
    // not even the folder may appear.
    log->append(QJsonObject{{"type", "clear"}}, clock.now());
    EXPECT_FALSE(QDir(home.file("calls")).exists());
}

TEST_F(NotebookLogTest, AppendCreatesTheCallFolder) {
    make();
    // The record brings a time of its own, 5, which is replaced by the time passed along.
    log->append(QJsonObject{{"type", "topic"}, {"title", "One"}, {"at", 5}}, clock.now());
    EXPECT_EQ(written().at(0).value("at").toInteger(), clock.nowMs());
    EXPECT_EQ(log->currentTopic(), "One");
}

TEST_F(NotebookLogTest, RecordSkipsPavixAppsAndKnownCaptures) {
    make();
    const QDateTime reported = clock.now().addSecs(-30);
    // Three reports, one record: the first is left out for its org.pavix identifier, and the third
    // because capture 2 is already known from the second, although the app differs.
    log->record({"org.pavix.staging", "Pavix", 1, reported});
    log->record({"com.example.editor", "Editor", 2, reported});
    log->record({"com.example.other", "Other", 2, reported});
    const auto records = written();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0], (QJsonObject{{"type", "app"},
                                       {"app", "com.example.editor"},
                                       {"name", "Editor"},
                                       {"capture", 2},
                                       {"at", reported.toMSecsSinceEpoch()}}));
    ASSERT_EQ(log->apps().size(), 1);
    EXPECT_EQ(log->apps()[0].at, reported);
}

TEST_F(NotebookLogTest, HeardVotesRecentUnvotedCardsReadOut) {
    // The card "old" is dated 600000 ms, or ten minutes, before now. It has the matching title
    // too, but must get no vote.
    const qint64 now = clock.nowMs();
    QByteArray lines = card("old", now - 600000, "Budget moves to Friday");
    for (int i = 0; i < 12; ++i)
        lines += card(QByteArray("x" + QByteArray::number(i)).constData(), now, "Unrelated card here");
    lines += card("one", now - 1000, "Budget moves to Friday") + card("two", now, "budget moves to friday");
    lines += card("voted", now, "Budget moves to Friday");
    write(lines);
    make();
    log->vote(*log->note("voted"), false, "", "thumb");
    // The titles are found inside a longer sentence and regardless of capitals, so both "one" and
    // "two" count as read out.
    log->heard("so the budget moves to Friday then", clock.now());
    EXPECT_EQ(log->note("one")->voteSource, "read_aloud");
    EXPECT_EQ(log->note("two")->vote, true);
    EXPECT_FALSE(log->note("old")->vote);
    EXPECT_EQ(log->note("voted")->vote, false);
    // Sixteen cards, the one vote by thumb and two votes from hearing; the card that already had a
    // vote gets no second one.
    EXPECT_EQ(written().size(), 16 + 1 + 2);
}

TEST_F(NotebookLogTest, HeardNeverReachesPastTheLastTwelveCards) {
    // This card is as recent as the others and its title matches, but with twelve cards after it,
    // it is the thirteenth from the end.
    QByteArray lines = card("first", clock.nowMs(), "Budget moves to Friday");
    for (int i = 0; i < 12; ++i)
        lines += card(QByteArray("x" + QByteArray::number(i)).constData(), clock.nowMs());
    write(lines);
    make();
    log->heard("budget moves to friday", clock.now());
    EXPECT_FALSE(log->note("first")->vote);
}

TEST_F(NotebookLogTest, VoteFromAnArrivalHandlerIsFoldedOnce) {
    make();
    // Takes the place of the handler from make(). Each vote appends to the file and folds while
    // poll() is still working through the arrivals, so no record may be read twice or passed over.
    log->onArrival = [this](const PadNote* note) {
        if (note) log->vote(*note, true, "", "thumb");
    };
    write(card("a") + card("b"));
    log->poll();
    EXPECT_EQ(log->note("a")->vote, true);
    EXPECT_EQ(log->note("b")->vote, true);
    EXPECT_EQ(written().size(), 4);
}

TEST_F(NotebookLogTest, ShortWriteNeverSwallowsTheNextRecord) {
    write(card("a"));
    make();
    const qint64 size = QFileInfo(logPath()).size();
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing beyond the file size limit raises SIGXFSZ, which ends the process by default.
    // Ignored, the write merely comes out short or fails.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tight = saved;
    // Leaves room for ten more bytes, so the vote's record breaks off in the middle.
    tight.rlim_cur = rlim_t(size + 10);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    log->vote(*log->note("a"), true, "", "thumb"); // only 10 bytes of it fit
    // The limit holds for every file this process writes, so it is lifted before anything else
    // happens.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(QFileInfo(logPath()).size(), size + 10);
    EXPECT_FALSE(log->note("a")->vote);

    log->shared(*log->note("a"), PadShare::makePosted());
    EXPECT_EQ(log->note("a")->share, PadShare::makePosted());
    const QList<QByteArray> lines = readFile(logPath()).split('\n');
    // The card, the ten bytes of the broken vote, the share, and the empty piece after the last
    // newline. The share starts a line of its own instead of being joined to the fragment.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[1].size(), 10);
}

// The agent's line has no newline yet when the user votes: the vote waits for it rather than being
// glued to it, so neither is lost.
TEST_F(NotebookLogTest, RecordWaitsForTheAgentsHalfLine) {
    write(card("a"));
    make();
    const QByteArray agents = card("b");
    write(agents.left(15));
    // Two records are made while the agent's line is open, so that their order can be checked once
    // they are written.
    log->vote(*log->note("a"), true, "", "thumb");
    log->shared(*log->note("a"), PadShare::makePosted());
    EXPECT_EQ(readFile(logPath()), card("a") + agents.left(15)) << "nothing written while the line is open";
    // A retry comes due while the line is still unfinished, so the vote has to go on waiting.
    runScheduled(0.2);
    EXPECT_FALSE(log->note("a")->vote);
    write(agents.mid(15));
    // Several rounds, since a block that runs may schedule the next one.
    for (int i = 0; i < 3; ++i)
        runScheduled(0.2);
    EXPECT_EQ(ids(), (QStringList{"a", "b"}));
    EXPECT_EQ(log->note("a")->vote, true);
    EXPECT_EQ(log->note("a")->share, PadShare::makePosted());
    const QList<QJsonObject> records = written();
    ASSERT_EQ(records.size(), 4);
    EXPECT_EQ(records[2].value("type"), "vote") << "the app's records keep their order";
    EXPECT_EQ(records[3].value("type"), "share");
}

// A writer that died mid-line never ends it: after a bounded wait the record starts a line of its own.
TEST_F(NotebookLogTest, RecordStartsItsOwnLineAfterAWriterDiedMidLine) {
    write(card("a"));
    make();
    write("{\"type\":\"note\",\"id\":\"lost");
    log->vote(*log->note("a"), false, "", "thumb");
    // The wait is measured on the clock, not by the number of retries: after one second the record
    // is still held back, and after 2.5 seconds in all it is written.
    clock.advance(1.0);
    runScheduled(0.2);
    EXPECT_FALSE(log->note("a")->vote);
    clock.advance(1.5);
    for (int i = 0; i < 3; ++i)
        runScheduled(0.2);
    EXPECT_EQ(log->note("a")->vote, false);
    const QList<QByteArray> lines = readFile(logPath()).split('\n');
    ASSERT_EQ(lines.size(), 4) << "the dead writer's half line stays unreadable; the vote stands alone";
    EXPECT_EQ(lines[1], "{\"type\":\"note\",\"id\":\"lost");
    EXPECT_EQ(QJsonDocument::fromJson(lines[2]).object().value("type"), "vote");
}

TEST_F(NotebookLogTest, AnotherProcessWritingLineByLineShowsCardByCard) {
    make();
    QDir().mkpath(QFileInfo(logPath()).path());
    QProcess writer;
    writer.setStandardOutputFile(logPath(), QIODevice::Append);
    // cat copies its input to the log, which gives a real second process whose writes the test can
    // cut where it likes.
    writer.start("/bin/cat", {});
    ASSERT_TRUE(writer.waitForStarted());
    const auto send = [&](const QByteArray& bytes) {
        // Passing bytes to cat does not mean that they have reached the file. The expected size is
        // worked out first and then waited for, about a second at most, so that the poll sees
        // exactly this piece.
        const qint64 target = QFileInfo(logPath()).size() + bytes.size();
        writer.write(bytes);
        writer.waitForBytesWritten();
        for (int i = 0; i < 500 && QFileInfo(logPath()).size() < target; ++i)
            QThread::msleep(2);
        ASSERT_EQ(QFileInfo(logPath()).size(), target);
        log->poll();
    };
    const QByteArray two = card("2");
    send(card("1") + two.left(12));
    EXPECT_EQ(ids(), QStringList{"1"});
    send(two.mid(12));
    EXPECT_EQ(ids(), (QStringList{"1", "2"}));
    send(card("3"));
    EXPECT_EQ(ids(), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(arrivals, (QStringList{"1", "2", "3"}));
    writer.closeWriteChannel();
    EXPECT_TRUE(writer.waitForFinished());
}

// Another process's writer at its worst: records appended whole and in pieces (a line split across
// writes), the log truncated and written again, and replaced by a new file under the same name.
class RandomWriter {
public:
    // The seed fixes the sequence of steps; how the reads fall between them still differs from run
    // to run.
    RandomWriter(QString path, quint32 seed) : path_(std::move(path)), random_(seed) {}

    void run(int steps) {
        for (int step = 0; step < steps; ++step) {
            // Out of 100 rolls, 4 truncate, 4 replace the file, 32 write a record in two pieces
            // and 60 write it whole.
            const int roll = random_.bounded(100);
            if (roll < 4)
                truncate();
            else if (roll < 8)
                replace();
            else if (roll < 40)
                split(record());
            else
                append(record());
            // Now and then a pause, so that some reads fall between the pieces and some after many.
            if (random_.bounded(4) == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(random_.bounded(3000)));
        }
        // The last line is always whole: what the notebook must end up showing is the file's lines.
        append(record());
    }

private:
    // The number goes up with each record, also after a truncation, so within one run no id
    // appears twice and a card from before can be told from a new one.
    QByteArray record() {
        ++cards_;
        return QStringLiteral(R"({"type":"note","id":"w%1","title":"Card %1","at":%2})")
                   .arg(cards_)
                   .arg(1000 + cards_)
                   .toUtf8() +
               "\n";
    }
    void append(const QByteArray& bytes) {
        // Opened anew for each piece, so the bytes go to whatever file has the name at that
        // moment, and at its end.
        const int fd = ::open(path_.toLocal8Bit().constData(), O_WRONLY | O_APPEND | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
        ::close(fd);
    }
    void split(const QByteArray& line) {
        // The upper bound is exclusive, so the cut lies between 1 and the length minus one and
        // neither piece is empty. The first piece never holds the newline.
        const qsizetype cut = random_.bounded(1, int(line.size()));
        append(line.left(cut));
        std::this_thread::sleep_for(std::chrono::microseconds(random_.bounded(2000)));
        append(line.mid(cut));
    }
    void truncate() {
        ASSERT_EQ(::truncate(path_.toLocal8Bit().constData(), 0), 0);
        append(record());
    }
    void replace() {
        // The new file is filled under another name and then renamed over the log, so a reader
        // finds either the old file or the complete new one.
        const QString fresh = path_ + ".new";
        QFile::remove(fresh);
        QFile file(fresh);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(record() + record());
        file.close();
        ASSERT_EQ(::rename(fresh.toLocal8Bit().constData(), path_.toLocal8Bit().constData()), 0);
    }

    QString path_;
    QRandomGenerator random_;
    int cards_ = 0;
};

// The log woken as the app runs it: inotify, the real poll timer and Qt's single-shot timers.
class NotebookLogWake : public NotebookLogTest {
protected:
    // Leaves the clock, the scheduling and the timer at their defaults, unlike make(). The adder
    // lets a test refuse certain watches.
    NotebookLog& start(FileWatch::Adder adder = {}) {
        NotebookLog::Setup setup;
        setup.root = home.path();
        setup.addWatch = std::move(adder);
        log = std::make_unique<NotebookLog>(setup);
        log->setPinned(QStringLiteral("c1"));
        log->poll();
        return *log;
    }
    // The cards of the log's whole lines, as a fresh read of the file shows them.
    QStringList expected() const {
        NotebookFold fold;
        const QByteArray bytes = readFile(logPath());
        // Only what lies before the last newline counts. Without any newline lastIndexOf() gives
        // -1, so left(0) yields nothing and there are no cards.
        for (const QByteArray& line : bytes.left(bytes.lastIndexOf('\n') + 1).split('\n'))
            fold.applyLine(line);
        QStringList found;
        for (const PadNote& note : fold.notes())
            found.append(note.id);
        return found;
    }
    // Runs the writer on its own thread while the app's event loop runs, then waits until the notebook
    // shows what the file holds.
    void writeRandomly(
        quint32 seed, const std::function<void()>& whileWriting = [] {}) {
        // The writer creates the log but not its folder.
        QDir().mkpath(QFileInfo(logPath()).path());
        // Set on the writer's thread and read on this one, hence atomic.
        std::atomic<bool> done{false};
        std::thread writer([&] {
            RandomWriter(logPath(), seed).run(300);
            done = true;
        });
        // Not an ASSERT: leaving here early would destroy a thread that was not joined, which ends
        // the whole process. The callback runs with each look at the flag.
        EXPECT_TRUE(waitFor(
            [&] {
                whileWriting();
                return done.load();
            },
            60));
        // The writer must have finished before the file is read for comparison, or the expected
        // cards could be out of date.
        writer.join();
        const QStringList cards = expected();
        EXPECT_FALSE(cards.isEmpty());
        EXPECT_TRUE(waitFor([&] { return ids() == cards; }, 10))
            << ids().join(' ').toStdString() << " | " << cards.join(' ').toStdString();
    }
};

TEST_F(NotebookLogWake, InotifyWakesTheReadWithoutThePoll) {
    start();
    ASSERT_TRUE(log->watching()) << "the call's folder does not exist yet: its parent is watched";
    // Each seed carries on with the file the one before left, and its card numbers begin at w1
    // again. The expected cards come from the same kind of fold, so repeated ids are treated alike
    // on both sides.
    for (quint32 seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        bool polledByTimer = false;
        // Remembers a single moment without a watch, even if watching has resumed by the end of
        // the run.
        writeRandomly(seed, [&] { polledByTimer = polledByTimer || !log->watching(); });
        EXPECT_FALSE(polledByTimer) << "every change was told by inotify";
        EXPECT_TRUE(log->watching());
    }
}

TEST_F(NotebookLogWake, CurrentCallIsFollowedThroughInotify) {
    NotebookLog::Setup setup;
    setup.root = home.path();
    log = std::make_unique<NotebookLog>(setup);
    EXPECT_TRUE(log->watching());
    // The log is written before the file that names its call, so the card is already there when c2
    // is first followed.
    write(card("x1"), "c2");
    home.write("calls/current", "c2\n");
    ASSERT_TRUE(waitFor([&] { return log->call() == "c2"; }));
    EXPECT_EQ(ids(), QStringList{"x1"});
    write(card("x2"), "c2");
    EXPECT_TRUE(waitFor([&] { return ids() == QStringList({"x1", "x2"}); }));
    // Replaced, as a writer that renames a new file over it does.
    home.write("calls/current.new", "c3");
    write(card("y1"), "c3");
    // The rename puts a different file under the watched name, so following must not depend on the
    // file that was there before.
    ASSERT_EQ(::rename(home.file("calls/current.new").toLocal8Bit().constData(),
                       home.file("calls/current").toLocal8Bit().constData()),
              0);
    EXPECT_TRUE(waitFor([&] { return log->call() == "c3" && ids() == QStringList{"y1"}; }));
    EXPECT_TRUE(log->watching());
}

struct RefusedRow {
    const char* name;
    const char* refused; // the end of the paths whose watch cannot be added; "" refuses every one
};

const RefusedRow refusedRows[] = {
    {"everyWatch", ""},
    {"theLogItself", "/calls/c1/notebook.jsonl"},
    {"theLogsFolder", "/calls/c1"},
};

class NotebookLogFallback : public NotebookLogWake, public testing::WithParamInterface<RefusedRow> {};

TEST_P(NotebookLogFallback, ThePollCatchesWhatInotifyCannotWatch) {
    const QByteArray refused = GetParam().refused;
    // Answers as inotify_add_watch() does when the user's limit of watches is reached: -1 with
    // errno set to ENOSPC. An empty ending matches every path, so that row refuses them all.
    start([refused](int inotify, const QByteArray& path, std::uint32_t mask) {
        if (path.endsWith(refused)) {
            errno = ENOSPC;
            return -1;
        }
        return ::inotify_add_watch(inotify, path.constData(), mask);
    });
    // The log's folder and the log appear during the run, so the refused watch may come later.
    QDir().mkpath(QFileInfo(logPath()).path());
    write(card("first"));
    ASSERT_TRUE(waitFor([&] { return ids() == QStringList{"first"}; }));
    // One refused watch is enough for the log not to count as watching, so the timer has to go on
    // polling throughout the run.
    EXPECT_FALSE(log->watching());
    writeRandomly(7);
    EXPECT_FALSE(log->watching());
}

INSTANTIATE_TEST_SUITE_P(Refused, NotebookLogFallback, testing::ValuesIn(refusedRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NotebookLogWake, WithoutInotifyThePollAloneFollowsTheLog) {
    NotebookLog::Setup setup;
    setup.root = home.path();
    // With inotify switched off from the start, the timer is all that can notice the random
    // writer's changes.
    setup.notify = false;
    log = std::make_unique<NotebookLog>(setup);
    log->setPinned(QStringLiteral("c1"));
    log->poll();
    EXPECT_FALSE(log->watching());
    writeRandomly(11);
}

TEST_F(NotebookLogWake, AWatchAddedLaterTurnsThePollOff) {
    std::atomic<bool> refuse{true};
    start([&refuse](int inotify, const QByteArray& path, std::uint32_t mask) {
        if (refuse) {
            errno = ENOSPC;
            return -1;
        }
        return ::inotify_add_watch(inotify, path.constData(), mask);
    });
    EXPECT_FALSE(log->watching());
    // From here on the adder lets watches through, as when others have given theirs back.
    refuse = false;
    // The next poll adds the watches and stops itself.
    EXPECT_TRUE(waitFor([&] { return log->watching(); }));
    // Written only once the log is watching, so this card comes after the switch from polling to
    // inotify.
    write(card("late"));
    EXPECT_TRUE(waitFor([&] { return ids() == QStringList{"late"}; }));
}

} // namespace
