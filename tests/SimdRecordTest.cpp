// The fold reading lines through simdjson must end up where the fold of Qt's parse does: on the recorded
// call, on hostile lines (numbers at and past a double's range, repeated keys, surrogates, bad escapes,
// control characters, deep nesting) and on thousands of random mutations of real records.
#include "notebook/SimdRecord.h"

#include "notebook/NotebookFold.h"
#include "text/StrictJson.h"

#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

// What one line did to a notebook, in a form both readers can fill. The default value stands for a
// refused line, so two refusals compare equal, while a line that was accepted but changed nothing
// still differs from them through `object`.
struct Outcome {
    bool object = false;
    unsigned changes = 0;
    bool arrival = false;
    bool operator==(const Outcome&) const = default;
};

// The reference: each line parsed by QJsonDocument, its texts made well-formed, its object folded.
Outcome referenceFold(NotebookFold& fold, const QByteArray& line) {
    // fromJson gives a null document for text it can't parse, so broken lines, arrays, bare
    // strings and `null` all leave through the isObject test below without touching the notebook.
    const QJsonDocument document = QJsonDocument::fromJson(line);
    if (!document.isObject()) return {};
    const NotebookFold::Folded folded = fold.apply(StrictJson::wellFormed(document.object()));
    return {true, folded.changes, folded.arrival.has_value()};
}

// The side under test gets the raw bytes. An empty result from applyLine becomes the same default
// Outcome that referenceFold returns for a line that is no object, so both must agree on refusing
// a line too. Of the arrival only its presence is compared.
Outcome lineFold(NotebookFold& fold, const QByteArray& line) {
    const std::optional<NotebookFold::Folded> folded = fold.applyLine(line);
    if (!folded) return {};
    return {true, folded->changes, folded->arrival.has_value()};
}

// Compares the notebooks through their getters with EXPECT, not ASSERT, so one line that splits
// them reports every getter that differs. The line is printed as a C string, so a mutated line
// holding a zero byte shows up cut off there.
void expectSameNotebook(const NotebookFold& ours, const NotebookFold& reference, const QByteArray& line) {
    EXPECT_EQ(ours.title(), reference.title()) << line.constData();
    EXPECT_EQ(ours.entries(), reference.entries()) << line.constData();
    EXPECT_EQ(ours.startedAt(), reference.startedAt()) << line.constData();
    EXPECT_EQ(ours.status(), reference.status()) << line.constData();
    EXPECT_EQ(ours.apps(), reference.apps()) << line.constData();
    EXPECT_EQ(ours.topics(), reference.topics()) << line.constData();
    EXPECT_EQ(ours.currentTopic(), reference.currentTopic()) << line.constData();
}

// Folds the lines both ways, one after the other, comparing after each line.
void expectSameFold(const QList<QByteArray>& lines) {
    // Both notebooks live through the whole list, so a later line can act on cards and topics that
    // an earlier one made. To fold a line against a clean state, pass it in a list of its own.
    NotebookFold ours, reference;
    for (const QByteArray& line : lines) {
        const Outcome expected = referenceFold(reference, line);
        EXPECT_EQ(lineFold(ours, line), expected) << line.constData();
        expectSameNotebook(ours, reference, line);
        // Once the notebooks differ, later lines would fail as well and bury the first cause.
        // HasFailure looks at the whole running test, so after an earlier failure in the same test
        // this loop ends after its first line.
        if (::testing::Test::HasFailure()) return;
    }
}

// KIV_SOURCE_DIR must be defined by the build as a string literal, since it is joined to the path
// here. A final newline makes split return an empty last piece, which removeAll takes out together
// with blank lines. If the file can't be opened, the test is marked as failed and the result is an
// empty list.
QList<QByteArray> recordedCall() {
    QFile file(QString(KIV_SOURCE_DIR) + "/resources/fixtures/pr-review.jsonl");
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = file.readAll().split('\n');
    lines.removeAll(QByteArray());
    return lines;
}

// A card and the records that change it, each record naming it, so every rule is reached.
const QList<QByteArray> cardLife{
    R"({"type":"note","id":"a","title":"A","body":"b","at":1000,"alert":true,"links":[{"title":"L","url":"https://x"}],"sources":["s"],"actions":[{"type":"copy","label":"C","text":"t"},{"type":"email","label":"E","to":"x@y","subject":"s","body":"b"},{"type":"open","label":"O","url":"https://o"},{"type":"do","label":"D","prompt":"p"}],"options":[{"name":"O","pros":["p"],"cons":["c"],"state":"chosen"}]})",
    R"({"type":"revise","note":"a","title":"A2","options":[{"name":"X","state":"dropped"}],"at":1100})",
    R"({"type":"vote","note":"a","vote":"down","source":"thumb","reason":"r","at":1200})",
    R"({"type":"action","note":"a","index":1,"state":"done","text":"Sent","at":1300})",
    R"({"type":"share","note":"a","state":"failed","text":"offline","at":1400})",
    R"({"type":"topic","title":"T","at":1500})",
    R"({"type":"status","text":"thinking","at":1600})",
    R"({"type":"app","app":"com.x","name":"X","capture":3,"at":1700})",
    R"({"type":"call","title":"Call","at":1800})",
    R"({"type":"delete","note":"a","at":1900})",
    R"({"type":"clear","at":2000})",
};

// Equal notebooks don't tell which parser read a line, so parse is asked directly before the folds
// are compared.
TEST(SimdRecord, FoldsTheRecordedCallAsQtReadsIt) {
    // Every line of a real call is read by simdjson, not handed back to Qt.
    for (const QByteArray& line : recordedCall() + cardLife)
        EXPECT_TRUE(SimdRecord::parse(line)) << line.constData();
    // Each call of expectSameFold starts with two empty notebooks, so cardLife meets no card left
    // over from the recorded call.
    expectSameFold(recordedCall());
    expectSameFold(cardLife);
}

// Lines on which the two parsers are most likely to disagree: each is folded after a card it can touch.
const char* const hostile[] = {
    R"({"type":"note","id":"a","title":"A","id":"b"})", // the last of repeated keys counts
    R"({"type":"note","type":"vote","note":"a","vote":"up","source":"share"})",
    R"({"type":"vote","note":"a","vote":"up","source":"thumb","source":"link"})",
    R"({"type":"note","id":"s","title":"x\ud83dy"})", // a lone high surrogate
    R"({"type":"note","id":"t","title":"x\udc00y"})",
    R"({"type":"note","id":"u","title":"x\ud83d\ude00y"})",
    "{\"type\":\"note\",\"id\":\"v\",\"title\":\"tab\there\"}", // raw control characters
    "{\"type\":\"note\",\"id\":\"w\",\"title\":\"x\x01y\"}",
    R"({"type":"status","text":"t","at":1e400})",
    R"({"type":"status","text":"t","at":-1e400})",
    R"({"type":"status","text":"t","at":1e-400})", // Qt refuses a number that rounds to zero
    R"({"type":"status","text":"t","at":2e-324})",
    R"({"type":"status","text":"t","at":2.5e-324})",
    R"({"type":"status","text":"t","at":1e-0400})",
    R"({"type":"status","text":"t","at":0.00000000000000000000000000000000000000000000001})",
    R"({"type":"status","text":"t","at":1e-310})",
    R"({"type":"status","text":"t","at":0e-999})",
    R"({"type":"status","text":"t","at":18446744073709551616})",
    R"({"type":"status","text":"t","at":18446744073709551615})",
    R"({"type":"status","text":"t","at":9223372036854775807})",
    R"({"type":"status","text":"t","at":-9223372036854775809})",
    R"({"type":"status","text":"t","at":123456789012345678901234567890})",
    R"({"type":"status","text":"t","at":1.7976931348623159e308})",
    R"({"type":"status","text":"t","at":-0})",
    R"({"type":"status","text":"t","at":-0.0})",
    R"({"type":"status","text":"t","at":01})",
    R"({"type":"status","text":"t","at":1.})",
    R"({"type":"status","text":"t","at":.5})",
    R"({"type":"action","note":"a","index":9223372036854775807,"state":"done"})",
    R"({"type":"action","note":"a","index":9223372036854774784,"state":"done"})",
    R"({"type":"action","note":"a","index":-9223372036854775808,"state":"done"})",
    R"({"type":"action","note":"a","index":18446744073709551615,"state":"done"})",
    R"({"type":"action","note":"a","index":1e18,"state":"done"})",
    R"({"type":"action","note":"a","index":2.0,"state":"done"})",
    R"({"type":"action","note":"a","index":-0,"state":"running"})",
    R"({"type":"action","note":"a","index":1E2,"state":"failed"})",
    R"({"type":"app","app":"x","capture":9007199254740993})",
    R"({"type":"app","app":"y","capture":9007199254740992.0})",
    R"({"type":"call","title":"\x"})", // an escape Qt lets through
    R"({"type":"call","title":"\u12"})",
    R"({"type":"call","title":"\/\"\\\b\f\n\r\t\u00e9\u0000"})",
    R"({"typ\u0065":"call","title":"escaped key"})",
    R"({"type":"call","title":"x"}x)",
    R"({"type":"call","title":"x"} )",
    "\xEF\xBB\xBF{\"type\":\"call\",\"title\":\"bom\"}",
    "{\"type\":\"call\",\"title\":\"\xED\xA0\x80\"}", // bytes that are not UTF-8
    "{\"type\":\"call\",\"title\":\"\xC0\xAF\"}",
    "{\"type\":\"call\",\"title\":\"\xF4\x90\x80\x80\"}",
    "{\"type\":\"call\",\"title\":\"\xE2\x82\"}",
    "{\"type\":\"call\",\"title\":\"caf\xC3\xA9 \xF0\x9F\x98\x80\"}",
    R"({"type":"call","title":1})",
    R"({"type":"call","title":"a",})",
    R"({"type":"call" "title":"a"})",
    R"([{"type":"call","title":"array"}])",
    R"("bare")",
    R"(null)",
    "",
    " ",
    "{\"type\":\"call\",\"title\":\"form feed\"\f}",
    R"({"type":"note","id":"o","title":"O","options":[{"name":"A"},"B"],"links":[{"title":"T","url":"HTTP://x"},{"url":"https://y"},5],"sources":["s",1],"actions":[{"type":"run","label":"R"},{"type":"copy","label":""},{"label":"L"},7]})",
    R"({"type":"note","id":"p","title":"P","alert":"true","links":{"title":"T","url":"https://x"},"sources":"s","actions":{},"options":{}})",
    R"({"type":"revise","note":"a","options":[{"name":"A","pros":["x",1],"cons":"c","state":"Chosen"}]})",
    R"({"type":"vote","note":"a","vote":"sideways"})",
    R"({"type":"share","note":"a","state":"posted","text":"ignored"})",
    R"({"type":"delete","note":""})",
};

// Folds each hostile line twice: first in fresh notebooks right after card "a", which shows what
// that line does alone, then with all the others in one long run, where it meets whatever the
// lines before it left behind.
TEST(SimdRecord, FoldsHostileLinesAsQtReadsThem) {
    for (const char* line : hostile) {
        SCOPED_TRACE(line);
        // cardLife[0] makes card "a" with four actions, indexes 0 to 3. So the action line with
        // index 2.0 has an action to point at, while those with 1E2 or 1e18 lie past the end. The
        // QByteArray is built up to the first zero byte, which suits these lines because none
        // holds a raw one.
        expectSameFold({cardLife[0], QByteArray(line)});
    }
    // If a line already failed in the loop above, this run stops after its first line, because
    // expectSameFold sees the earlier failure.
    QList<QByteArray> all{cardLife[0]};
    for (const char* line : hostile)
        all << QByteArray(line);
    expectSameFold(all);
}

// The depths sit just below, at and just above 512 and 1024, with 2 as the plain case and 3000 far
// past both. The test doesn't say which depth is refused, only that both sides decide alike.
TEST(SimdRecord, NestingAtAndPastTheLimitsOfBoth) {
    for (int depth : {2, 511, 512, 513, 1023, 1024, 1025, 3000}) {
        // The outer object is the first level, hence depth - 1 brackets. Depth 2 gives `"x":[]`
        // inside the object, and depth 1024 gives 1023 nested arrays.
        const QByteArray line = R"({"type":"call","title":"deep","x":)" + QByteArray(depth - 1, '[') +
                                QByteArray(depth - 1, ']') + "}";
        SCOPED_TRACE(depth);
        expectSameFold({line});
    }
}

// Here the size of a number comes from its count of digits, so looking at the exponent alone would
// miss it. 330 zeros and a 1 make 1e-331, below the smallest double of about 4.9e-324.
TEST(SimdRecord, NumbersThatRoundToZeroWithoutAnExponentOfThreeDigits) {
    // The second number is 1e-251 times 1e-90, so 1e-341, which rounds to zero although neither
    // part does. The third is a true zero written at length. The last is 1e-301 times 1e9, so
    // 1e-292, which a double can hold.
    for (const QByteArray& number : {"0." + QByteArray(330, '0') + "1", "0." + QByteArray(250, '0') + "1e-90",
                                     "-0." + QByteArray(400, '0'), "0." + QByteArray(300, '0') + "1e+9"}) {
        SCOPED_TRACE(number.constData());
        // The digits are spliced in without quotes, so the parsers meet them as a number and not
        // as a text.
        expectSameFold({R"({"type":"status","text":"t","at":)" + number + "}"});
    }
}

// Sizes are taken from the limits in SimdRecord, so the test follows them when they change. The
// first title alone is lineLimit bytes long, which puts its whole line over that limit. In the
// second line one source and the label are exactly repeatedLimit long, and the other source is one
// byte longer through the extra `y`.
TEST(SimdRecord, LongLinesAndLongTextsAreTheSame) {
    const QByteArray text(SimdRecord::lineLimit, 'x');
    const QByteArray shortText(SimdRecord::repeatedLimit, 'y');
    expectSameFold({R"({"type":"note","id":"a","title":")" + text + R"("})",
                    R"({"type":"note","id":"b","title":"B","sources":[")" + shortText + R"(",")" + shortText +
                        R"(y"],"actions":[{"type":"copy","label":")" + shortText + R"("}]})"});
}

// Random edits of real records, weighted towards the bytes that make JSON: most end up broken, some
// change a number, a key or a value's kind, a few are still the same record.
QByteArray mutated(QByteArray line, QRandomGenerator& random) {
    // Besides punctuation and pieces of numbers, the list holds a half surrogate escape, two bytes
    // that are not UTF-8 by themselves, and whole keys. Inserting `"at":` or `"type":"note",` can
    // repeat a key or turn one kind of record into another.
    static const QByteArray pieces[] = {"\"",
                                        "\\",
                                        "{",
                                        "}",
                                        "[",
                                        "]",
                                        ":",
                                        ",",
                                        "-",
                                        "e",
                                        "E",
                                        "0",
                                        "1e-",
                                        "9",
                                        ".",
                                        "\\u",
                                        "\\ud800",
                                        "true",
                                        "null",
                                        "\x80",
                                        "\xC3",
                                        " ",
                                        "\"at\":",
                                        "\"type\":\"note\",",
                                        "\"note\":\"a\","};
    // The upper bound of bounded is excluded, so a line gets one to three edits.
    const int edits = random.bounded(1, 4);
    // Removals can use up a short line. The loop stops then, because an empty line has no position
    // to draw.
    for (int i = 0; i < edits && !line.isEmpty(); ++i) {
        const qsizetype at = random.bounded(line.size());
        switch (random.bounded(4)) {
        case 0:
            // Takes out one to three bytes. Near the end QByteArray removes only what is left, so
            // the position needs no check.
            line.remove(at, random.bounded(1, 4));
            break;
        case 1:
            line.insert(at, pieces[random.bounded(int(std::size(pieces)))]);
            break;
        case 2:
            // Any byte value from 0 to 255 can come up, including zero and bytes that break a
            // UTF-8 sequence.
            line[at] = char(random.bounded(256));
            break;
        default:
            // Puts a piece in place of one byte. Pieces can be longer than that, so the line may
            // grow.
            line.replace(at, 1, pieces[random.bounded(int(std::size(pieces)))]);
        }
    }
    return line;
}

// Makes 300 rounds of 20 mutated lines, 6000 in all. Each round has its own pair of notebooks, so
// a mutated line acts on what the earlier lines of its round left there.
TEST(SimdRecord, FoldsRandomMutationsAsQtReadsThem) {
    QList<QByteArray> seeds = recordedCall() + cardLife;
    for (const char* line : hostile)
        seeds << QByteArray(line);
    // The fixed seed gives the same lines on each run as long as the seed lines and the order of
    // the draws stay the same, so a failure can be repeated.
    QRandomGenerator random(20260101);
    for (int round = 0; round < 300; ++round) {
        // A card first, so that records naming it have something to change.
        QList<QByteArray> lines{cardLife[0]};
        // The generator is passed by reference and moves on with each draw. The seed line goes in
        // by value, so the list of seeds stays intact.
        for (int i = 0; i < 20; ++i)
            lines << mutated(seeds[random.bounded(int(seeds.size()))], random);
        expectSameFold(lines);
        // The return inside expectSameFold leaves only that helper, so the rounds need their own
        // way out.
        if (HasFailure()) return;
    }
}

} // namespace
