/*
 * Checks how spoken lines become what the transcript peek shows: lines join into turns, speakers
 * get short names and inks, and old lines drop out of the live view. The static functions run on
 * hand-made lines timed from one fixed instant, so their input is the same on every run. The view
 * tests feed lines through a PreviewModel and read back the rows and scroll position of a real
 * widget, whose layout and scrolling need the event loop.
 */
#include "ui/notebook/TranscriptPeek.h"

#include "model/PreviewModel.h"
#include "ui/notebook/PaperText.h"
#include "ui/paper/Paper.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QDateTime start = QDateTime::fromSecsSinceEpoch(1'767'225'600, Qt::UTC);

// The offset is kept to the millisecond, so 90.9 lands 90.9 s after `start`; a negative offset
// gives a line from before it.
SpokenLine line(int id, const QString& speaker, double seconds, const QString& text = "words") {
    return {id, speaker, text, start.addMSecs(qint64(seconds * 1000))};
}

QList<int> turnIds(const QList<TranscriptPeek::Turn>& turns) {
    QList<int> ids;
    for (const auto& turn : turns)
        ids << turn.id;
    return ids;
}

TEST(TranscriptPeekTurns, OneSpeakerTurnIsMeasuredFromItsFirstLine) {
    const auto turns =
        TranscriptPeek::turns({line(1, "A", 0, "one"), line(2, "A", 60, "two"), line(3, "A", 95, "three")});
    ASSERT_EQ(turnIds(turns), (QList<int>{1, 3}));
    EXPECT_EQ(turns[0].text, (QStringList{"one", "two"}));
    EXPECT_EQ(turns[1].at, start.addSecs(95));
    EXPECT_EQ(turns[1].speaker, "A");
}

// In the first list the lines are 1 s apart, so only the change of speaker can split them, and A
// coming back gets a new turn instead of rejoining the old one.
TEST(TranscriptPeekTurns, AnotherSpeakerAlwaysStartsATurn) {
    EXPECT_EQ(turnIds(TranscriptPeek::turns({line(1, "A", 0), line(2, "B", 1), line(3, "A", 2)})),
              (QList<int>{1, 2, 3}));
    // Exact comparison: a name differing only in case is another speaker; 89.9 s still joins.
    EXPECT_EQ(turnIds(TranscriptPeek::turns({line(1, "A", 0), line(2, "a", 1), line(3, "a", 90.9)})),
              (QList<int>{1, 2}));
    EXPECT_TRUE(TranscriptPeek::turns({}).isEmpty());
}

struct NamesCase {
    const char* name;
    QStringList speakers;
    QStringList shortNames; // in the order of `speakers`
};

class ShortNames : public testing::TestWithParam<NamesCase> {};

TEST_P(ShortNames, Shortens) {
    const auto& c = GetParam();
    // The set drops duplicates, so a case's speakers must differ as raw strings or the size check
    // fails. Names are looked up untrimmed: "" and "   " are two keys, though both read "Someone".
    const auto names = TranscriptPeek::shortNames(QSet<QString>(c.speakers.begin(), c.speakers.end()));
    ASSERT_EQ(names.size(), c.speakers.size());
    for (int i = 0; i < c.speakers.size(); ++i)
        EXPECT_EQ(names.value(c.speakers[i]), c.shortNames[i]) << qPrintable(c.speakers[i]);
}

// The initial comes from the last word: "  Ann   Marie  Lee " gives "Ann L.", not "Ann M.". The
// case name becomes part of the test's name, so it must be unique and free of blanks and
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Speakers, ShortNames,
    testing::Values(
        NamesCase{"FirstNames", {"Ann Lee", "Bob Stone"}, {"Ann", "Bob"}},
        NamesCase{
            "SharedFirstNamesGetAnInitial", {"Ann Lee", "Ann Park", "Bob"}, {"Ann L.", "Ann P.", "Bob"}},
        NamesCase{"OneWordNameStaysWhole", {"Ann", "Ann Lee"}, {"Ann", "Ann L."}},
        NamesCase{"ClashingInitialsStay", {"Ann Lee", "Ann Long"}, {"Ann L.", "Ann L."}},
        NamesCase{"ExtraBlanksAreNoWords", {"  Ann   Marie  Lee ", "Ann Park"}, {"Ann L.", "Ann P."}},
        NamesCase{"NoNameIsSomeone", {"", "   "}, {"Someone", "Someone"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TranscriptPeekRows, FiveInksInOrderOfFirstLineThenAgain) {
    ASSERT_EQ(TranscriptPeek::inks().size(), 5);
    EXPECT_EQ(TranscriptPeek::inks()[0], Paper::accent);
    EXPECT_EQ(TranscriptPeek::inks()[1], QColor(0x4E, 0x7D, 0x52));
    EXPECT_EQ(TranscriptPeek::inks()[4], QColor(0x3F, 0x7F, 0x86));
    QList<SpokenLine> lines;
    // A is the sixth new speaker, index 5, and 5 mod 5 leads back to ink 0. B's second line is row
    // 6 and keeps ink 1.
    const QStringList speakers{"F", "B", "C", "D", "E", "A", "B"};
    for (int i = 0; i < speakers.size(); ++i)
        lines << line(i, speakers[i], i);
    const auto rows = TranscriptPeek::rows(lines);
    ASSERT_EQ(rows.size(), 7);
    EXPECT_EQ(rows[0].ink, Paper::accent);
    EXPECT_EQ(rows[5].ink, Paper::accent) << "the sixth speaker takes the first colour again";
    EXPECT_EQ(rows[6].ink, rows[1].ink) << "a speaker keeps its colour";
    const auto named = TranscriptPeek::rows({line(0, "ann lee", 0), line(1, "", 1)});
    EXPECT_EQ(named[0].name, "ANN");
    EXPECT_EQ(named[1].name, "SOMEONE");
}

TEST(TranscriptPeekRows, LiveLinesCoverLessThanFiveMinutes) {
    // Ages count back from the newest line, at 310 s: 310, 300, 200 and 0 s.
    const QList<SpokenLine> peek{line(1, "A", 0), line(2, "A", 10), line(3, "B", 110), line(4, "B", 310)};
    QList<int> shown;
    for (const auto& l : TranscriptPeek::shownLines(peek, std::nullopt))
        shown << l.id;
    EXPECT_EQ(shown, (QList<int>{3, 4})) << "310 s and exactly 300 s older are left out";
    // The sample takes the place of the peek: one line comes back, not the two live ones.
    EXPECT_EQ(TranscriptPeek::shownLines(peek, QList<SpokenLine>{line(9, "Old", -10000)}).size(), 1)
        << "a sample is shown whole, however old";
    EXPECT_TRUE(TranscriptPeek::shownLines({}, std::nullopt).isEmpty());
}

class TranscriptPeekView : public testing::Test {
protected:
    PreviewModel model{false};
};

TEST_F(TranscriptPeekView, NothingSaidYet) {
    TranscriptPeek peek(model);
    EXPECT_EQ(peek.size(), QSize(380, 460));
    auto* nothing = peek.findChild<PaperText*>("nothing-said");
    ASSERT_TRUE(nothing);
    EXPECT_EQ(nothing->text(), "Nothing said yet.");
    EXPECT_TRUE(peek.shownRows().isEmpty());
}

TEST_F(TranscriptPeekView, NewLineScrollsToTheEnd) {
    QList<SpokenLine> lines;
    for (int i = 0; i < 30; ++i)
        lines << line(i, i % 2 ? "Ann Lee" : "Bob", i * 5, "A fairly long line of speech that wraps.");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Recent times replace the fixed ones, from 200 s to 55 s before now, so no line is five
    // minutes old. Alternating speakers make each line a row of its own, enough to overflow the
    // view.
    for (auto& l : lines)
        l.at = now.addSecs(-200 + l.id * 5);
    model.setCalls({{"prod", "c1"}});
    for (const auto& l : lines)
        model.addLine("c1", l);
    TranscriptPeek peek(model);
    peek.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&peek));
    EXPECT_TRUE(QTest::qWaitFor([&] { return peek.atEnd(); }, 1000));
    EXPECT_GT(peek.scrollArea()->verticalScrollBar()->maximum(), 0);
    // Starting from the top, only the new line can bring the page back to its end. It comes 55 s
    // after the last turn began, soon enough to join it.
    peek.scrollArea()->verticalScrollBar()->setValue(0);
    // The same speaker talking on only extends the last turn, but its line is new.
    model.addLine("c1", {100, lines.last().speaker, "more", now});
    QScrollBar* bar = peek.scrollArea()->verticalScrollBar();
    EXPECT_FALSE(peek.atEnd()) << "the scroll is animated";
    // A value above 0 shows that the bar really moved, not merely that the page is too short to
    // scroll.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() > 0 && peek.atEnd(); }, 2000));
    EXPECT_EQ(peek.shownRows().last().turn.text.last(), "more");
}

} // namespace
