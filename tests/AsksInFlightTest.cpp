/*
 * Turns question folders written under a temporary home into the records that the agent's
 * in-flight list would show at one fixed moment. A helper writes answer.title and sets its
 * modification time back, so each age is measured against the same moment that is passed to read
 * and poll, and no test has to sleep. Read gives the full record of one folder, while poll lists
 * the folders under asks that still count. The table drives poll through states and age limits,
 * and the remaining tests cover which source wins for the title, the order of the list and an
 * absent asks folder.
 */
#include "voice/AsksInFlight.h"

#include "support/TempHome.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sys/time.h>

namespace {

// This constant and the next must name the same instant, one in milliseconds and one in seconds.
// The stamps in the files come from the second and the ages are judged against the first, so
// moving one alone would shift every age.
const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'767'225'600'000, Qt::UTC);
const double nowSeconds = 1'767'225'600;

// A question folder as the agent side writes it, read at `now`.
class Folder {
public:
    // answer.title with `title`, modified `secondsAgo` before now.
    Folder& answer(const QByteArray& title, double secondsAgo) {
        // Writing the file stamps it with the real time, so the modification time has to be set
        // after the write, not before it.
        const QString path = home.write("asks/q1/answer.title", title);
        const double when = nowSeconds - secondsAgo;
        timeval times[2];
        times[0].tv_sec = times[1].tv_sec = time_t(when);
        // Splits the moment into whole seconds and microseconds. For 1.44 seconds ago, the moment
        // is 1767225598.56, giving 1767225598 seconds and about 560000 microseconds. The fraction
        // matters because the table tells 1.44 from 1.45.
        times[0].tv_usec = times[1].tv_usec = suseconds_t((when - double(time_t(when))) * 1e6);
        utimes(path.toLocal8Bit().constData(), times);
        return *this;
    }
    std::optional<AskInFlight> read() const { return AsksInFlight::read(home.file("asks/q1"), "q1", now); }
    QList<AskInFlight> shown() const {
        // An absent asks folder and an empty list look the same through this helper. The test for
        // the absent folder therefore calls poll directly.
        return AsksInFlight::poll(home.file("asks"), now).value_or(QList<AskInFlight>{});
    }

    TempHome home;
};

// A time stamp in status.json's seconds.
QString at(double secondsAgo) {
    // The fixed format with three decimals is needed: Qt's default of six significant digits would
    // write 1.76723e+09 and lose the age. For 599.9 this gives 1767225000.100.
    return QString::number(nowSeconds - secondsAgo, 'f', 3);
}

TEST(AsksInFlight, ARunningQuestionIsReadWithItsStartAndText) {
    Folder folder;
    folder.home.write(
        "asks/q1/status.json",
        ("{\"state\":\"running\",\"started_at\":" + at(10) + ",\"text\":\"When does it ship?\"}").toUtf8());
    const auto question = folder.read();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->id, "q1");
    EXPECT_EQ(question->state, "running");
    EXPECT_EQ(question->text, "When does it ship?");
    EXPECT_EQ(question->startedAt, now.addSecs(-10));
    EXPECT_FALSE(question->endedAt);
    EXPECT_EQ(folder.shown().size(), 1);
}

struct ShowRow {
    const char* name;
    QString status;
    // When this is empty no answer.title is written, so the row depends on status.json alone.
    std::optional<double> answeredAgo; // answer.title's age
    bool shown;
    // Compared just for rows that are shown; hidden rows leave it blank.
    const char* state;
};

class Shown : public testing::TestWithParam<ShowRow> {};

TEST_P(Shown, FollowsTheStateAgeAndAnswer) {
    const ShowRow& row = GetParam();
    Folder folder;
    folder.home.write("asks/q1/status.json", row.status.toUtf8());
    if (row.answeredAgo) folder.answer("The answer", *row.answeredAgo);
    const QList<AskInFlight> shown = folder.shown();
    // Has to be a fatal check, because the body below indexes the first entry, which does not
    // exist when the list is empty.
    ASSERT_EQ(shown.size(), row.shown ? 1 : 0);
    if (row.shown) {
        EXPECT_EQ(shown[0].state, row.state);
    }
}

// The age limits are exclusive: a running question is shown at 599.9 seconds and gone at 600.
// Where acked_at is present it replaces started_at in both directions, so a start 700 seconds ago
// with an ack 100 seconds ago is shown, and a start 10 seconds ago with an ack 600 seconds ago is
// not. An answer is judged by its end instead: 1 second is shown, 2 are not.
INSTANTIATE_TEST_SUITE_P(
    AsksInFlight, Shown,
    testing::Values(
        ShowRow{"RunningJustUnderTenMinutes",
                "{\"state\":\"running\",\"started_at\":" + at(599.9) + "}",
                {},
                true,
                "running"},
        ShowRow{
            "RunningTenMinutesOld", "{\"state\":\"running\",\"started_at\":" + at(600) + "}", {}, false, ""},
        ShowRow{"AckedAtWinsForTheAge",
                "{\"state\":\"queued\",\"started_at\":" + at(700) + ",\"acked_at\":" + at(100) + "}",
                {},
                true,
                "queued"},
        ShowRow{"AckedAtWinsAgainstAYoungStart",
                "{\"state\":\"queued\",\"started_at\":" + at(10) + ",\"acked_at\":" + at(600) + "}",
                {},
                false,
                ""},
        ShowRow{"NoStartTimeIsGoneAtOnce", R"({"state":"running"})", {}, false, ""},
        ShowRow{
            "StartedIsShown", "{\"state\":\"started\",\"started_at\":" + at(1) + "}", {}, true, "started"},
        ShowRow{"AnsweredOneSecondAgo",
                "{\"state\":\"answered\",\"started_at\":" + at(30) + ",\"ended_at\":" + at(1) + "}",
                {},
                true,
                "answered"},
        ShowRow{"AnsweredTwoSecondsAgo",
                "{\"state\":\"answered\",\"started_at\":" + at(30) + ",\"ended_at\":" + at(2) + "}",
                {},
                false,
                ""},
        ShowRow{"AnsweredWithoutAnEndStays",
                "{\"state\":\"answered\",\"started_at\":" + at(30) + "}",
                {},
                true,
                "answered"},
        ShowRow{"AnAnswerTitleMarksARunningQuestionAnswered",
                "{\"state\":\"running\",\"started_at\":" + at(30) + "}", 1.44, true, "answered"},
        ShowRow{"ItLingersUnderOnePointFourFiveSeconds",
                "{\"state\":\"running\",\"started_at\":" + at(30) + "}", 1.45, false, ""},
        ShowRow{"FailedStaysUntilTenMinutes",
                "{\"state\":\"failed\",\"started_at\":" + at(599) + "}",
                {},
                true,
                "failed"},
        ShowRow{
            "FailedGoesAtTenMinutes", "{\"state\":\"failed\",\"started_at\":" + at(600) + "}", {}, false, ""},
        ShowRow{"AnyOtherStateIsNeverShown",
                "{\"state\":\"thinking\",\"started_at\":" + at(1) + "}",
                {},
                false,
                ""},
        ShowRow{"StateNotAString", "{\"state\":3,\"started_at\":" + at(1) + "}", {}, false, ""},
        ShowRow{"NotAnObject", "[\"running\"]", {}, false, ""},
        ShowRow{"HalfWritten", "{\"state\":\"runn", {}, false, ""}),
    [](const testing::TestParamInfo<ShowRow>& info) { return info.param.name; });

TEST(AsksInFlight, AnAnswerTitleGivesTheEndAndTheTitleUnlessTheStatusHasOne) {
    Folder folder;
    folder.home.write("asks/q1/status.json",
                      ("{\"state\":\"running\",\"started_at\":" + at(30) + "}").toUtf8());
    // The status still says running and has no end, so the end expected below can come just from
    // this file's modification time.
    folder.answer("Ships on the 4th", 1);
    auto question = folder.read();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->answerTitle, "Ships on the 4th");
    EXPECT_EQ(question->endedAt, now.addSecs(-1));

    // Rewriting the status leaves answer.title in place, so both titles now exist and the check
    // shows which one wins.
    folder.home.write(
        "asks/q1/status.json",
        ("{\"state\":\"running\",\"started_at\":" + at(30) + ",\"answer_title\":\"From status\"}").toUtf8());
    EXPECT_EQ(folder.read()->answerTitle, "From status");
    folder.home.write(
        "asks/q1/status.json",
        ("{\"state\":\"running\",\"started_at\":" + at(30) + ",\"answer_title\":\"\"}").toUtf8());
    EXPECT_EQ(folder.read()->answerTitle, "Ships on the 4th") << "an empty answer_title does not count";
}

TEST(AsksInFlight, QuestionsAreListedEarliestFirst) {
    TempHome home;
    // The starts are 5, 20 and 50 seconds back for b, a and c. The expected order c, a, b differs
    // from both the order of writing and the alphabet, so neither could pass by luck.
    home.write("asks/b/status.json", ("{\"state\":\"running\",\"started_at\":" + at(5) + "}").toUtf8());
    home.write("asks/a/status.json", ("{\"state\":\"queued\",\"started_at\":" + at(20) + "}").toUtf8());
    home.write("asks/c/status.json", ("{\"state\":\"failed\",\"started_at\":" + at(50) + "}").toUtf8());
    // A folder without status.json must be skipped, not listed as a blank question.
    home.write("asks/d/notes.txt", "not a question");
    const auto shown = AsksInFlight::poll(home.file("asks"), now);
    ASSERT_TRUE(shown);
    QStringList ids;
    for (const AskInFlight& question : *shown)
        ids << question.id;
    EXPECT_EQ(ids, (QStringList{"c", "a", "b"}));
}

TEST(AsksInFlight, AMissingFolderLeavesTheListAsItWas) {
    TempHome home;
    // The result is an empty optional, not an empty list, which lets a caller tell "nothing could
    // be read" from "no questions".
    EXPECT_FALSE(AsksInFlight::poll(home.file("asks"), now));
}

} // namespace
