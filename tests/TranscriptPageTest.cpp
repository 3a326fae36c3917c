// What the transcript page shows, apart from its widgets: turns, the kicker, the byline's order and
// wording, and the numbered items of a recap summary.
#include "voice/TranscriptPage.h"

#include <gtest/gtest.h>

using namespace TranscriptPage;

namespace {

const QDateTime start = QDateTime::fromMSecsSinceEpoch(1'767'225'600'000, Qt::UTC);
const QLocale english(QLocale::English, QLocale::UnitedStates);

// Seconds count from start. Without them the line's time stays as the type's default, which the
// kicker tests use as a line without a time.
CallTranscriptLine line(int id, const QString& speaker, const QString& text,
                        std::optional<double> seconds = std::nullopt,
                        std::optional<int> user = std::nullopt) {
    CallTranscriptLine made;
    made.id = id;
    made.speaker = speaker;
    made.text = text;
    if (seconds) made.time = start.addMSecs(qint64(*seconds * 1000));
    made.userId = user;
    return made;
}

// Converts to local time, so the expected text holds in whatever time zone the tests run.
QString startedAt() {
    return "started " + english.toString(start.toLocalTime().time(), QLocale::ShortFormat);
}

} // namespace

TEST(TranscriptPage, ConsecutiveLinesOfOneSpeakerMakeOneTurn) {
    const QList<CallTranscriptLine> lines{line(0, "A", "one", 0, 7), line(1, "A", "two", 900, 8),
                                          line(2, "B", "three"),     line(3, "A", "four"),
                                          line(4, "sam", "x"),       line(5, "Sam", "y")};
    const QList<Turn> turns = runs(lines);
    ASSERT_EQ(turns.size(), 5);
    EXPECT_EQ(turns[0], (Turn{0, "A", 7, start, {"one", "two"}}));
    EXPECT_EQ(turns[1].texts, QStringList{"three"});
    EXPECT_EQ(turns[2].id, 3);
    EXPECT_EQ(turns[3].speaker, "sam") << "names differing in case are different speakers";
    EXPECT_EQ(turns[4].speaker, "Sam");
    EXPECT_TRUE(runs({}).isEmpty());
}

TEST(TranscriptPage, KickerMinutes) {
    struct Row {
        double last;
        int minutes;
    };
    for (const Row& row :
         {Row{0, 1}, Row{90, 1}, Row{119, 1}, Row{120, 2}, Row{179, 2}, Row{725, 12}, Row{-300, 1}})
        EXPECT_EQ(lengthMinutes(start, start.addSecs(qint64(row.last))), row.minutes) << row.last;
}

TEST(TranscriptPage, Kicker) {
    struct Row {
        const char* name;
        QList<CallTranscriptLine> lines;
        bool live;
        Kicker kicker;
    };
    // The length runs from the first line to the last, here 725 seconds or 12 minutes. Without a
    // time on the first line the whole detail is empty, even if later lines have one. Without a
    // time on the last line only the start is shown.
    const Row rows[] = {
        {"Live",
         {line(0, "A", "a", 0), line(1, "B", "b", 725)},
         true,
         {"LIVE CALL", startedAt() + " · 12 min so far"}},
        {"Past", {line(0, "A", "a", 0), line(1, "B", "b", 725)}, false, {"CALL", startedAt() + " · 12 min"}},
        {"NoLines", {}, true, {"LIVE CALL", ""}},
        {"FirstWithoutTime", {line(0, "A", "a"), line(1, "B", "b", 725)}, false, {"CALL", ""}},
        {"LastWithoutTime", {line(0, "A", "a", 0), line(1, "B", "b")}, true, {"LIVE CALL", startedAt()}},
        {"OneLine", {line(0, "A", "a", 0)}, false, {"CALL", startedAt() + " · 1 min"}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(kicker(row.lines, row.live, english), row.kicker) << row.name;
    // The expected texts above come from the same locale call, so this literal pins the form a
    // reader sees.
    EXPECT_EQ(english.toString(QTime(15, 41), QLocale::ShortFormat), "3:41 PM");
}

// Ben has 30 words and Cy 20 + 10 = 30, so they tie and the one who spoke first leads. Amy spoke
// before both but has only 10 words and comes last.
TEST(TranscriptPage, SpeakersByWordsSpoken) {
    const QList<CallTranscriptLine> lines{
        line(0, "Amy Adams", "one two three four five six seven eight nine ten", {}, 1),
        line(1, "Ben Bright", QString("word ").repeated(30), {}, 2),
        line(2, "Cy Cole", QString("word ").repeated(20), {}, 3),
        line(3, "Cy Cole", QString("word ").repeated(10), {}, 99),
    };
    const QList<Speaker> found = speakers(lines);
    ASSERT_EQ(found.size(), 3);
    EXPECT_EQ(found[0], (Speaker{"Ben Bright", 2, 30}));
    EXPECT_EQ(found[1], (Speaker{"Cy Cole", 3, 30})) << "the first line's user id stays";
    EXPECT_EQ(found[2].name, "Amy Adams");
    EXPECT_EQ(names(found), "Ben Bright, with Cy and Amy");
    // A run of spaces separates words once, so it adds no empty word.
    EXPECT_EQ(wordCount("two  spaces"), 2);
    EXPECT_EQ(wordCount("  "), 0);
}

// The first name is given in full and the others are shortened to their first word, with "and"
// before the last once there are two or more of them. A name of blanks has no first word and is
// kept as it is.
TEST(TranscriptPage, BylineNames) {
    auto named = [](const QStringList& list) {
        QList<Speaker> result;
        // The word counts are all 0 because names takes the speakers in the order given and
        // doesn't sort them.
        for (const QString& name : list)
            result.append(Speaker{name, std::nullopt, 0});
        return names(result);
    };
    EXPECT_EQ(named({}), "");
    EXPECT_EQ(named({"Red Team"}), "Red Team");
    EXPECT_EQ(named({"Red Team", "Blue Desk"}), "Red Team, with Blue");
    EXPECT_EQ(named({"Red Team", "Blue Desk", "Green", "Gold Room"}), "Red Team, with Blue, Green and Gold");
    EXPECT_EQ(named({"Red Team", "  "}), "Red Team, with   ");
    EXPECT_EQ(speakerLabel("priya natarajan"), "PRIYA");
    EXPECT_EQ(speakerLabel(" "), "");
    EXPECT_EQ(shortName("?"), "?");
}

// Headings, code blocks and tables yield no items. Paragraphs and list items come out in document
// order, with inline markup such as the bold stars left in the text.
TEST(TranscriptPage, SummaryItemsKeepParagraphsAndListItems) {
    const QString markdown =
        "# Heading\n\nA paragraph with **bold**.\n\n- one\n- two\n- three\n\n```\ncode\n```\n\n"
        "| a | b |\n|---|---|\n| 1 | 2 |\n";
    EXPECT_EQ(summaryItems(markdown), (QStringList{"A paragraph with **bold**.", "one", "two", "three"}));
    EXPECT_TRUE(summaryItems("").isEmpty());
}
