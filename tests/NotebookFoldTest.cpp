/*
 * Checks how NotebookFold turns JSON records, applied one after another, into the state of a
 * notebook: cards and topics, title, status, shared apps, votes, shares and action states. Most
 * cases are rows of a table; a row feeds its lines to a fresh fold and then inspects the end
 * result, so the order of the lines is part of the case. The separate tests below cover what an
 * end result can't show, such as the change flags and arrivals that are returned and the number of
 * ids hashed. Times come from the records' own "at", so no clock is involved.
 */
#include "notebook/NotebookFold.h"

#include <QJsonDocument>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Text that doesn't parse gives an empty object instead of an error, so a typo in a literal shows
// up only through the checks that follow.
QJsonObject record(const char* text) {
    return QJsonDocument::fromJson(text).object();
}

NotebookFold folded(std::initializer_list<const char*> lines) {
    NotebookFold fold;
    for (const char* line : lines)
        fold.apply(record(line));
    return fold;
}

QDateTime ms(qint64 at) {
    return QDateTime::fromMSecsSinceEpoch(at, Qt::UTC);
}

// Card a at 1000 ms comes before card b at 2000 ms; the row that puts a topic above both relies on
// the 1000.
const char* const cardA = R"({"type":"note","id":"a","title":"A","at":1000})";
const char* const cardB = R"({"type":"note","id":"b","title":"B","at":2000})";

struct FoldRow {
    const char* name;
    std::vector<const char*> lines;
    // Runs once, after the last line has been applied, so a row can't look at the states in
    // between.
    std::function<void(const NotebookFold&)> check;
};

const FoldRow rows[] = {
    {"missingAtIsTheEpochAndStartsTheLog",
     {R"({"type":"status","text":"thinking"})"},
     [](const NotebookFold& f) {
         // A record without "at" counts as time 0. As it is also the first record, the log starts
         // at the epoch as well.
         EXPECT_EQ(f.status()->at, ms(0));
         EXPECT_EQ(f.startedAt(), ms(0));
     }},
    {"anyFirstObjectFixesTheStart",
     {R"({"at":500})", R"({"type":"call","title":"Standup","at":900})"},
     [](const NotebookFold& f) {
         // The first object has no type and changes nothing else, yet it sets the start to 500.
         // The call record at 900 doesn't move it.
         EXPECT_EQ(f.startedAt(), ms(500));
         EXPECT_EQ(f.title(), "Standup");
     }},
    {"fractionalMillisecondsAreDropped",
     {R"({"type":"status","text":"x","at":1500.75})"},
     [](const NotebookFold& f) { EXPECT_EQ(f.status()->at, ms(1500)); }},
    {"emptyCallTitleIsNoTitle",
     {R"({"type":"call","title":"A"})", R"({"type":"call","title":5})"},
     [](const NotebookFold& f) { EXPECT_FALSE(f.title()); }},
    {"emptyTopicIsNotCounted",
     {R"({"type":"topic","title":""})", R"({"type":"topic","title":"One","at":5})"},
     [](const NotebookFold& f) {
         // The empty topic adds no entry and uses up no index, so "One" still gets index 0 and the
         // count is 1.
         ASSERT_EQ(f.entries().size(), 1);
         EXPECT_EQ(f.entries()[0].index, 0);
         EXPECT_EQ(f.topics(), 1);
     }},
    {"firstTopicGoesAboveEarlierCardsAtTheStart",
     {cardA, cardB, R"({"type":"topic","title":"Intro","at":3000})"},
     [](const NotebookFold& f) {
         ASSERT_EQ(f.entries().size(), 3);
         // The first topic is put in front of the cards already there. It takes the time of the
         // first record, 1000 from card a, and not its own 3000.
         EXPECT_EQ(f.entries()[0], PadEntry::topic(0, "Intro", ms(1000)));
         EXPECT_EQ(f.note("b")->title, "B"); // lookups survive the shift
     }},
    {"laterTopicsAreAppendedAtTheirTime",
     {R"({"type":"topic","title":"One","at":10})", cardA, R"({"type":"topic","title":"Two","at":3000})"},
     [](const NotebookFold& f) {
         // Only the first topic is moved to the front. The second goes to the end with its own
         // time and index 1.
         EXPECT_EQ(f.entries().last(), PadEntry::topic(1, "Two", ms(3000)));
         EXPECT_EQ(f.currentTopic(), "Two");
     }},
    {"clearThenTopicTakesTheNextIndexAfterNewCards",
     {R"({"type":"topic","title":"One"})", cardA, R"({"type":"clear"})", cardB,
      R"({"type":"topic","title":"Two","at":4000})"},
     [](const NotebookFold& f) {
         // A clear removes "One" but not its place in the count. "Two" therefore gets index 1 and,
         // not being the first topic, is appended behind card b instead of going above it.
         ASSERT_EQ(f.entries().size(), 2);
         EXPECT_EQ(f.entries()[0].note.id, "b");
         EXPECT_EQ(f.entries()[1], PadEntry::topic(1, "Two", ms(4000)));
         EXPECT_EQ(f.currentTopic(), "Two");
     }},
    {"clearKeepsTitleStatusAppsAndStart",
     {R"({"type":"call","title":"T","at":1})", R"({"type":"status","text":"s"})",
      R"({"type":"app","app":"x","capture":1})", R"({"type":"topic","title":"One"})", R"({"type":"clear"})"},
     [](const NotebookFold& f) {
         EXPECT_TRUE(f.entries().isEmpty());
         EXPECT_EQ(f.title(), "T");
         EXPECT_TRUE(f.status());
         EXPECT_EQ(f.apps().size(), 1);
         EXPECT_EQ(f.startedAt(), ms(1));
         // The current topic goes with the entries, while everything checked above it outlives the
         // clear.
         EXPECT_FALSE(f.currentTopic());
     }},
    {"noTopicsNoCurrentTopic", {cardA}, [](const NotebookFold& f) { EXPECT_FALSE(f.currentTopic()); }},
    {"noteBuildsEveryField",
     {R"({"type":"note","id":"a","title":"A","body":"b","alert":true,"at":7,
          "links":[{"title":"L","url":"https://x"},{"title":"M","url":"ftp://y"}],
          "sources":["s1","s2"],"actions":[{"type":"copy","label":"C","text":"t"}],
          "options":[{"name":"O"}]})"},
     [](const NotebookFold& f) {
         const PadNote* n = f.note("a");
         // note() gives a null pointer for an id that isn't there, so this has to stop the check
         // before the fields are read.
         ASSERT_TRUE(n);
         EXPECT_EQ(n->at, ms(7));
         EXPECT_EQ(n->body, "b");
         EXPECT_TRUE(n->alert);
         // The ftp link is dropped by itself; the https link beside it and the rest of the card
         // are kept.
         EXPECT_EQ(n->links, (QList<PadLink>{{"L", "https://x"}}));
         EXPECT_EQ(n->sources, (QStringList{"s1", "s2"}));
         EXPECT_EQ(n->actions.size(), 1);
         EXPECT_EQ(n->options.size(), 1);
         EXPECT_FALSE(n->vote);
         EXPECT_FALSE(n->share);
     }},
    {"noteWithMixedSourcesOrStringAlertKeepsNeither",
     {R"({"type":"note","id":"a","title":"A","alert":"yes","sources":["s",1]})"},
     [](const NotebookFold& f) {
         // Values of the wrong type are not converted, so "yes" doesn't mean true. One number
         // among the sources discards the whole list, whereas links are dropped one at a time.
         EXPECT_FALSE(f.note("a")->alert);
         EXPECT_TRUE(f.note("a")->sources.isEmpty());
     }},
    {"noteNeedsIdAndTitle",
     {R"({"type":"note","id":"a"})", R"({"type":"note","title":"A"})",
      R"({"type":"note","id":"","title":"A"})"},
     [](const NotebookFold& f) { EXPECT_TRUE(f.entries().isEmpty()); }},
    {"secondNoteWithTheSameIdIsIgnored",
     {cardA, R"({"type":"note","id":"a","title":"Other"})"},
     [](const NotebookFold& f) {
         // The first card wins: a second note with its id neither adds an entry nor changes the
         // title.
         ASSERT_EQ(f.entries().size(), 1);
         EXPECT_EQ(f.note("a")->title, "A");
     }},
    {"noteReaddedAfterDelete",
     {cardA, cardB, R"({"type":"delete","note":"a"})", R"({"type":"note","id":"a","title":"Again"})"},
     [](const NotebookFold& f) {
         ASSERT_EQ(f.entries().size(), 2);
         // Deleting a card frees its id. The new "a" counts as a new card and goes to the end, not
         // back to its old place before b.
         EXPECT_EQ(f.entries()[0].note.id, "b");
         EXPECT_EQ(f.entries()[1].note.title, "Again");
     }},
    {"recordsForAMissingCardAreLostEvenWhenItArrivesLater",
     {R"({"type":"vote","note":"a","vote":"up","source":"thumb"})", cardA},
     [](const NotebookFold& f) { EXPECT_FALSE(f.note("a")->vote); }},
    {"reviseReplacesOptionsAndTitle",
     {cardA, R"({"type":"revise","note":"a","title":"A2","options":[{"name":"X"},{"name":"Y"}]})"},
     [](const NotebookFold& f) {
         // A revise takes effect only if it brings options. The next two rows show the limits: an
         // empty list leaves even the title alone, and options without a title keep the old one.
         EXPECT_EQ(f.note("a")->title, "A2");
         EXPECT_EQ(f.note("a")->options.size(), 2);
     }},
    {"reviseWithoutOptionsChangesNotEvenTheTitle",
     {cardA, R"({"type":"revise","note":"a","title":"A2","options":[]})"},
     [](const NotebookFold& f) { EXPECT_EQ(f.note("a")->title, "A"); }},
    {"reviseWithEmptyTitleKeepsIt",
     {cardA, R"({"type":"revise","note":"a","options":[{"name":"X"}]})"},
     [](const NotebookFold& f) { EXPECT_EQ(f.note("a")->title, "A"); }},
    {"linkVoteDoesNotReplaceThumb",
     {cardA, R"({"type":"vote","note":"a","vote":"down","source":"thumb","reason":"wrong"})",
      R"({"type":"vote","note":"a","vote":"up","source":"link"})"},
     [](const NotebookFold& f) {
         // A vote inferred from a link ranks below a thumb, so both the direction and the reason
         // of the thumb vote stay.
         EXPECT_EQ(f.note("a")->vote, false);
         EXPECT_EQ(f.note("a")->reason, "wrong");
     }},
    {"readAloudVoteReplacesAnotherInferredVote",
     {cardA, R"({"type":"vote","note":"a","vote":"down","source":"link"})",
      R"({"type":"vote","note":"a","vote":"up","source":"read_aloud"})"},
     [](const NotebookFold& f) { EXPECT_EQ(f.note("a")->voteSource, "read_aloud"); }},
    {"shareVoteReplacesThumb",
     {cardA, R"({"type":"vote","note":"a","vote":"down","source":"thumb","reason":"r"})",
      R"({"type":"vote","note":"a","vote":"up","source":"share"})"},
     [](const NotebookFold& f) {
         // A share vote, unlike one from a link, does replace a thumb. It replaces it whole: the
         // old reason "r" is emptied, because the share record brings none.
         EXPECT_EQ(f.note("a")->vote, true);
         EXPECT_EQ(f.note("a")->reason, "");
         EXPECT_EQ(f.note("a")->voteSource, "share");
     }},
    {"noneClearsAnyVote",
     {cardA, R"({"type":"vote","note":"a","vote":"up","source":"share"})",
      R"({"type":"vote","note":"a","vote":"none","source":"link"})"},
     [](const NotebookFold& f) {
         // Here a "none" that comes from a link takes back a share vote, and the stored source is
         // emptied along with it.
         EXPECT_FALSE(f.note("a")->vote);
         EXPECT_EQ(f.note("a")->voteSource, "");
     }},
    {"voteWithoutDirectionIsDown",
     {cardA, R"({"type":"vote","note":"a","source":"thumb"})"},
     [](const NotebookFold& f) { EXPECT_EQ(f.note("a")->vote, false); }},
    {"actionIndexIsNotCheckedAgainstTheActions",
     {cardA, R"({"type":"action","note":"a","index":7,"state":"done","text":"Copied"})",
      R"({"type":"action","note":"a","index":"1","state":"done"})",
      R"({"type":"action","note":"a","index":2,"state":"Done"})",
      R"({"type":"action","note":"a","index":1.5,"state":"done"})"},
     [](const NotebookFold& f) {
         const auto& states = f.note("a")->actionStates;
         // Only the first record counts, although card a has no action 7, or any action at all.
         // The others fail on their own form: "1" is a string, "Done" has the wrong case and 1.5
         // is not a whole number.
         ASSERT_EQ(states.size(), 1);
         EXPECT_EQ(states.value(7), (PadActionState{PadActionState::Phase::Done, "Copied"}));
     }},
    {"actionIndexIsA64BitInteger",
     {cardA, R"({"type":"action","note":"a","index":2147483648,"state":"done","text":"big"})",
      R"({"type":"action","note":"a","index":-4294967296,"state":"failed"})",
      R"({"type":"action","note":"a","index":1e300,"state":"done"})"},
     [](const NotebookFold& f) {
         const auto& states = f.note("a")->actionStates;
         // Cut down to 32 bits, -4294967296 would become 0 and 2147483648 would turn negative. The
         // value 1e300 doesn't fit into 64 bits either, so its record is ignored instead of being
         // clamped.
         EXPECT_EQ(states.keys(), (QList<qint64>{-4294967296LL, 2147483648LL})) << "1e300 is out of range";
         EXPECT_EQ(states.value(2147483648LL).text, "big");
     }},
    {"captureIsA64BitInteger",
     {R"({"type":"app","app":"x","capture":2147483648})", R"({"type":"app","app":"y","capture":0})",
      R"({"type":"app","app":"z","capture":2147483648})",
      R"({"type":"app","app":"w","capture":9007199254740993})"},
     [](const NotebookFold& f) {
         // App z repeats the capture of x and is dropped, which leaves x, y and w.
         ASSERT_EQ(f.apps().size(), 3) << "a capture of 2^31 is neither 0 nor lost";
         EXPECT_EQ(f.apps()[0].capture, 2147483648LL);
         EXPECT_EQ(f.apps()[1].capture, 0);
         // This is 2^53 + 1, the first whole number that a double can't hold; read through one, it
         // would end in 992.
         EXPECT_EQ(f.apps()[2].capture, 9007199254740993LL) << "read exactly, not through a double";
     }},
    {"postedShareIgnoresText",
     {cardA, R"({"type":"share","note":"a","state":"posted","text":"why"})"},
     [](const NotebookFold& f) { EXPECT_EQ(f.note("a")->share, PadShare::makePosted()); }},
    {"otherShareStateIsAFailure",
     {cardA, R"({"type":"share","note":"a","state":"odd","text":"no call"})"},
     [](const NotebookFold& f) { EXPECT_EQ(f.note("a")->share, PadShare::failed("no call")); }},
    {"appsWithoutCaptureBothAddWithZero",
     {R"({"type":"app","app":"x","name":"X"})", R"({"type":"app","app":"y","name":"Y","at":3})"},
     [](const NotebookFold& f) {
         ASSERT_EQ(f.apps().size(), 2);
         // A missing capture reads as 0, and 0 is exempt from the check for duplicates. Otherwise
         // the second app would be taken for a repeat of the first.
         EXPECT_EQ(f.apps()[1], (SharedApp{"y", "Y", 0, ms(3)}));
     }},
    {"appWithAKnownCaptureIsIgnoredWhateverItsId",
     {R"({"type":"app","app":"x","capture":4})", R"({"type":"app","app":"y","capture":4})",
      R"({"type":"app","app":"","capture":5})"},
     [](const NotebookFold& f) { EXPECT_EQ(f.apps().size(), 1); }},
    {"emptyStatusClearsIt",
     {R"({"type":"status","text":"a"})", R"({"type":"status","text":""})"},
     [](const NotebookFold& f) { EXPECT_FALSE(f.status()); }},
    {"unknownOrMissingTypeChangesNothingButTheStart",
     {R"({"type":"Note","id":"a","title":"A","at":9})", R"({"id":"b","title":"B"})"},
     [](const NotebookFold& f) {
         // Types are compared with case, so "Note" makes no card. As the first record it still
         // sets the start to 9.
         EXPECT_TRUE(f.entries().isEmpty());
         EXPECT_EQ(f.startedAt(), ms(9));
     }},
};

// The rows run under the name Rows/Fold, apart from the plain TEST(Fold, ...) cases below, which
// don't use this class.
class Fold : public testing::TestWithParam<FoldRow> {};

TEST_P(Fold, Records) {
    NotebookFold fold;
    for (const char* line : GetParam().lines)
        fold.apply(record(line));
    GetParam().check(fold);
}

INSTANTIATE_TEST_SUITE_P(Rows, Fold, testing::ValuesIn(rows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Fold, ReportsArrivalsAndOnlyRealChanges) {
    NotebookFold fold = folded({R"({"type":"call","title":"T"})"});
    // The title is already "T", so nothing is reported: the flags stand for a difference in the
    // state, not for a record received. The repeated vote below is treated the same way.
    EXPECT_EQ(fold.apply(record(R"({"type":"call","title":"T"})")).changes, NotebookFold::None);
    const auto card = fold.apply(record(cardA));
    EXPECT_EQ(card.changes, unsigned(NotebookFold::Entries));
    ASSERT_TRUE(card.arrival);
    EXPECT_EQ(card.arrival->entry->note.id, "a");
    const char* const vote = R"({"type":"vote","note":"a","vote":"up","source":"thumb"})";
    EXPECT_EQ(fold.apply(record(vote)).changes, unsigned(NotebookFold::Entries));
    EXPECT_EQ(fold.apply(record(vote)).changes, NotebookFold::None);
    const auto topic = fold.apply(record(R"({"type":"topic","title":"One","at":5000})"));
    ASSERT_TRUE(topic.arrival);
    // The topic was inserted above card a, so the pointer must name its final place at the front
    // of the fold's own list.
    EXPECT_EQ(topic.arrival->entry, &fold.entries()[0]);
    // The arrival carries the record's own time, even though a first topic placed above earlier
    // cards is itself stamped with the start of the log.
    EXPECT_EQ(topic.arrival->at, ms(5000));
}

TEST(Fold, StatusLeavesOnlyForANotNewerArrival) {
    NotebookFold fold = folded({R"({"type":"status","text":"s","at":100})"});
    // The status dates from 100. An arrival at 99 is older and leaves it alone; one at exactly 100
    // already removes it, since an equal time counts as not newer.
    EXPECT_EQ(fold.dropStatusNotNewerThan(ms(99)), NotebookFold::None);
    EXPECT_EQ(fold.dropStatusNotNewerThan(ms(100)), unsigned(NotebookFold::Status));
    EXPECT_FALSE(fold.status());
}

TEST(Fold, ResetEmptiesEverythingAndSaysWhat) {
    NotebookFold fold = folded({R"({"type":"topic","title":"One"})", cardA});
    // The records set no title, status or app, so only the entries and the start had anything to
    // lose.
    EXPECT_EQ(fold.reset(), unsigned(NotebookFold::Entries | NotebookFold::StartedAt));
    EXPECT_EQ(fold.topics(), 0);
    EXPECT_FALSE(fold.note("a"));
    fold.apply(record(R"({"type":"topic","title":"Again"})"));
    // A reset also starts the topic count over, unlike a clear, after which the next topic would
    // have got index 1.
    EXPECT_EQ(fold.entries()[0].index, 0);
}

TEST(Fold, DeletedCardsLeaveEveryOtherCardInPlace) {
    NotebookFold fold = folded({cardA, cardB, R"({"type":"note","id":"c","title":"C","at":3000})",
                                R"({"type":"delete","note":"b"})"});
    EXPECT_FALSE(fold.note("b"));
    EXPECT_EQ(fold.lastNotes(12).size(), 2);
    fold.apply(record(R"({"type":"vote","note":"c","vote":"up","source":"thumb"})"));
    // As the first topic this goes to the front and shifts the cards, after one has already been
    // deleted from the middle. The look-ups by id below have to keep up with both.
    fold.apply(record(R"({"type":"topic","title":"One","at":4000})"));
    fold.apply(record(R"({"type":"delete","note":"a"})"));
    fold.apply(record(R"({"type":"note","id":"b","title":"B again","at":5000})"));
    QStringList ids;
    for (const PadEntry& entry : fold.entries())
        ids << entry.id();
    // The topic is on top although it came after c, and the new b is last because it was added
    // again after its delete.
    EXPECT_EQ(ids, QStringList({"topic:0", "note:c", "note:b"}));
    EXPECT_EQ(fold.note("c")->vote, true);
    EXPECT_EQ(fold.note("b")->title, "B again");
    fold.apply(record(R"({"type":"vote","note":"b","vote":"down","source":"thumb"})"));
    EXPECT_EQ(fold.note("b")->vote, false) << "found at its place after the entries closed up";
    // Three entries but two cards, since notes() leaves out the topic.
    EXPECT_EQ(fold.notes().size(), 2);
}

TEST(Fold, ClearAfterDeletingEveryCardChangesNothingVisible) {
    NotebookFold fold = folded({cardA, R"({"type":"delete","note":"a"})"});
    // The delete has already emptied the entries, so the clear finds nothing to remove and reports
    // no change.
    EXPECT_EQ(fold.apply(record(R"({"type":"clear"})")).changes, NotebookFold::None);
    // The start set by card a outlives both the delete and the clear, so it is all that is left to
    // report.
    EXPECT_EQ(fold.reset(), unsigned(NotebookFold::StartedAt));
}

// Each delete used to throw the id map away, so the next record hashed every card's id again: ten
// thousand deletes took seconds in one turn of the main thread.
TEST(Fold, EachDeleteCostsOneLookUp) {
    constexpr int cards = 3000;
    NotebookFold fold;
    for (int i = 0; i < cards; ++i)
        fold.apply(
            record(QStringLiteral(R"({"type":"note","id":"n%1","title":"T"})").arg(i).toUtf8().constData()));
    // Read after the cards are in, so the hashing done to add them is not counted.
    const quint64 before = fold.hashedIds();
    // Deletes the even ids and votes on the odd neighbour right after each delete, so a map thrown
    // away by the delete would have to be rebuilt for the vote.
    for (int i = 0; i < cards; i += 2) {
        fold.apply(record(QStringLiteral(R"({"type":"delete","note":"n%1"})").arg(i).toUtf8().constData()));
        fold.apply(record(
            QStringLiteral(R"({"type":"vote","note":"n%1","vote":"up"})").arg(i + 1).toUtf8().constData()));
    }
    // The loop applies 1500 deletes and 1500 votes, hence the bound of 3000. Hashing the remaining
    // cards again would cost at least 1500 in each round. Counting hashes instead of time keeps
    // the result independent of the machine's speed.
    EXPECT_LE(fold.hashedIds() - before, quint64(cards)) << "one look-up per delete and per vote";
    EXPECT_EQ(fold.notes().size(), cards / 2);
    // n2999 gets its vote in the last round, when i is 2998. The record names no source and still
    // counts.
    EXPECT_EQ(fold.note("n2999")->vote, true);
    // The entries must shrink as well, so deleted cards can't merely be hidden from notes().
    EXPECT_EQ(fold.entries().size(), cards / 2);
}

TEST(Fold, LastNotesSkipsTopics) {
    const NotebookFold fold =
        folded({cardA, R"({"type":"topic","title":"One"})", cardB, R"({"type":"topic","title":"Two"})"});
    const auto last = fold.lastNotes(12);
    ASSERT_EQ(last.size(), 2);
    // The cards come oldest first, and asking for 12 when there are two simply returns both.
    EXPECT_EQ(last[0]->id, "a");
    // The last entry is topic "Two", yet a count of 1 gives card b: topics don't use up the count.
    EXPECT_EQ(fold.lastNotes(1).at(0)->id, "b");
    EXPECT_EQ(fold.notes().size(), 2);
}

} // namespace
