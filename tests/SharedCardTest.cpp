/*
 * Tests how a card to be shared is cleaned, limited and written as JSON, and how post ids and
 * failure messages are made. Most JSON tests build a Card, pass it through SharedCard::json() and
 * read the result back with decoded(). Whether others can read it is checked with a second,
 * stricter parser. The text rewriting is tested twice, against fixed cases and against a
 * regular-expression model on random input. Many limits count whole characters, others count bytes
 * or code units, and the test data is chosen to keep these apart.
 */
#include "text/SharedCard.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using SharedCard::Action;
using SharedCard::Card;
using SharedCard::Link;

namespace {

// JSON that does not parse gives an empty object here and no error, so lookups then see missing
// values.
QJsonObject decoded(const QByteArray& json) {
    return QJsonDocument::fromJson(json).object();
}

QString repeated(const QString& piece, int times) {
    return piece.repeated(times);
}

// What a strict parser (the Pavix CLI's, say) makes of it: valid UTF-8, no escaped lone surrogate.
bool strictlyParses(const QByteArray& json) {
    return nlohmann::json::accept(json.constData(), json.constData() + json.size());
}

// The two halves of U+1F600. Placed side by side in this order they would form a valid pair, so
// the tests keep other text between them or put the low half first.
const QChar loneHigh(0xD83D);
const QChar loneLow(0xDE00);

} // namespace

TEST(SharedCardJson, WritesEveryFieldWithSortedKeysAndPlainSlashes) {
    // The third value, true, comes out as the tier "high"; the cards below that have false there
    // get "later". The link's capitals must survive, since only the check of the scheme ignores
    // case.
    const Card card{"Title",  "Body",
                    true,     {{"Docs", "HTTPS://Example.com/A/b"}},
                    {"wiki"}, {Action::copy("Copy", "x"), Action::open("Open", "http://x.org/y")}};
    EXPECT_EQ(
        SharedCard::json(card),
        R"({"actions":[{"kind":"copy","label":"Copy","text":"x"},{"kind":"open","label":"Open","url":"http://x.org/y"}],)"
        R"("body":"Body","links":[{"title":"Docs","url":"HTTPS://Example.com/A/b"}],"ntype":"info",)"
        R"("sources":["wiki"],"tier":"high","title":"Title","v":1})");
}

TEST(SharedCardJson, AnEmptyCardKeepsOnlyTheFixedKeys) {
    EXPECT_EQ(SharedCard::json(Card{}), R"({"ntype":"info","tier":"later","title":"","v":1})");
    // Everything in this card cleans away: the body is only blanks, the link is not a web link,
    // the source is an empty wiki link and the action's URL is a bare scheme. The keys must then
    // be left out altogether and not written as empty lists, so the result equals that of an empty
    // card.
    const Card unusable{"", "  \n", false, {{"x", "ftp://x"}}, {"[[]]"}, {Action::open("Go", "https://")}};
    EXPECT_EQ(SharedCard::json(unusable), R"({"ntype":"info","tier":"later","title":"","v":1})");
}

TEST(SharedCardJson, KeepsTheFirstEightWebLinksAfterDroppingTheOthers) {
    Card card;
    // The unusable link comes first to show that it takes up no place: of the nine web links after
    // it, "0" to "7" are kept and only "8" is cut.
    card.links.append(Link{"bad", "file:///etc/passwd"});
    for (int i = 0; i < 9; ++i)
        card.links.append(Link{QString::number(i), "https://x.org/" + QString::number(i)});
    const auto links = decoded(SharedCard::json(card))["links"].toArray();
    ASSERT_EQ(links.size(), 8);
    EXPECT_EQ(links.first()["title"].toString(), "0");
    EXPECT_EQ(links.last()["title"].toString(), "7");
    // A link whose title cleans to nothing stays.
    card.links = {{"[[]]", "https://x.org"}};
    EXPECT_EQ(decoded(SharedCard::json(card))["links"].toArray().first()["title"].toString(), "");
}

TEST(SharedCardJson, DropsEmptySourcesBeforeTakingEight) {
    Card card;
    // Ten entries, of which the blank, the embed and the control character clean to nothing,
    // leaving seven. Taking eight before cleaning would keep only a, b, c, d and e.
    card.sources = {"a", " ", "b", "![[x.png]]", "c", "d", "\u0007", "e", "f", "g"};
    EXPECT_EQ(decoded(SharedCard::json(card))["sources"].toArray(),
              QJsonArray({"a", "b", "c", "d", "e", "f", "g"}));
    card.sources.clear();
    for (int i = 0; i < 12; ++i)
        card.sources.append(QString::number(i));
    EXPECT_EQ(decoded(SharedCard::json(card))["sources"].toArray().size(), 8);
}

TEST(SharedCardJson, DropsOpenActionsWithoutWebURLsBeforeTakingFour) {
    Card card;
    // The mail link is dropped first, so all four others fit. Cutting to four beforehand would
    // lose the action labelled "4".
    card.actions = {Action::open("Bad", "mailto:x@y"), Action::copy("1", "a"), Action::open("2", "https://x"),
                    Action::copy("3", "c"), Action::copy("4", "d")};
    const auto actions = decoded(SharedCard::json(card))["actions"].toArray();
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions.first()["label"].toString(), "1");
    EXPECT_EQ(actions.last()["label"].toString(), "4");
    // Labels and copy texts are cut, never trimmed or rewritten.
    card.actions = {Action::copy(" " + QString(50, 'L'), "[[x]] \r\n")};
    const auto action = decoded(SharedCard::json(card))["actions"].toArray().first().toObject();
    // The label has 51 characters, a blank and 50 letters; the first 40 stay, with the leading
    // blank among them. In the copy text only the carriage return goes, while the wiki brackets
    // stay as they are.
    EXPECT_EQ(action["label"].toString(), " " + QString(39, 'L'));
    EXPECT_EQ(action["text"].toString(), "[[x]] \n");
}

TEST(SharedCardJson, ShrinksSourcesThenBodyThenLinksThenActions) {
    Card card;
    card.title = "Plan";
    card.body = QString(1000, 'b');
    for (int i = 0; i < 8; ++i)
        card.links.append(Link{"link", "https://x.org/" + QString(400, 'u')});
    card.sources = {"one", "two"};
    // The copy texts alone come to 16,000 characters. Dropping the sources, the body and the links
    // is therefore not enough and the last action has to go too, which leaves the labels "0" to
    // "2". The title is kept throughout.
    for (int i = 0; i < 4; ++i)
        card.actions.append(Action::copy(QString::number(i), QString(4000, 'c')));
    const auto json = SharedCard::json(card);
    EXPECT_LE(json.size(), SharedCard::maxEncoded);
    const auto object = decoded(json);
    EXPECT_FALSE(object.contains("sources"));
    EXPECT_FALSE(object.contains("body"));
    EXPECT_FALSE(object.contains("links"));
    const auto actions = object["actions"].toArray();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions.last()["label"].toString(), "2");
    EXPECT_EQ(object["title"].toString(), "Plan");
}

TEST(SharedCardJson, StopsShrinkingAsSoonAsTheCardFits) {
    Card card;
    card.body = QString(1000, 'b');
    card.sources = QStringList(8, QString(200, 's'));
    // Without the sources, the body and these texts come to 13,000 characters, which has to fit,
    // so shrinking must stop before it touches the body.
    card.actions = {Action::copy("a", QString(4000, 'c')), Action::copy("b", QString(4000, 'c')),
                    Action::copy("c", QString(4000, 'c'))};
    // Dropping the sources is enough.
    auto object = decoded(SharedCard::json(card));
    EXPECT_FALSE(object.contains("sources"));
    EXPECT_EQ(object["body"].toString().size(), 1000);

    // Halving the body once is enough.
    card.actions.append(Action::copy("d", QString(1500, 'c')));
    // The fourth action brings the texts to 14,500 characters without the sources, which is too
    // much. Halving the body takes off 500, and 14,000 fits with all four actions kept.
    object = decoded(SharedCard::json(card));
    EXPECT_EQ(object["body"].toString(), QString(500, 'b'));
    EXPECT_EQ(object["actions"].toArray().size(), 4);
}

TEST(SharedCardJson, HalvesTheBodyByCharactersNotCodeUnits) {
    Card card;
    card.body = QString("e\u0301").repeated(1000); // 1000 characters of two code units each
    // In UTF-8 the body is 3,000 bytes, three for each character, and the copy texts are 12,000.
    // One halving leaves 500 whole characters, or 1,500 bytes, and each accent stays with its
    // letter.
    for (int i = 0; i < 4; ++i)
        card.actions.append(Action::copy(QString::number(i), QString(3000, 'c')));
    const auto body = decoded(SharedCard::json(card))["body"].toString();
    EXPECT_EQ(body, QString("e\u0301").repeated(500));
}

TEST(SharedCardJson, IsValidJsonWhateverTheTextHolds) {
    Card card;
    card.title = "\"quoted\" \\ back\tslash \u2028 \U0001F600";
    // The zero is added as a QChar because a string literal would end at it. Of the colour code
    // only the invisible escape character is removed; its printable rest, "[31m", stays in the
    // text.
    card.body = QString("line\nline") + QChar(0) + "\u001b[31m";
    card.actions = {Action::copy("c", "tab\t\"x\"")};
    const auto json = SharedCard::json(card);
    QJsonParseError error;
    const auto object = QJsonDocument::fromJson(json, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    // The title must come back unchanged: quotes, backslash, tab, line separator and emoji need
    // correct escaping or encoding, not removal.
    EXPECT_EQ(object["title"].toString(), card.title);
    EXPECT_EQ(object["body"].toString(), "line\nline[31m");
}

TEST(SharedCardJson, ReplacesLoneSurrogatesSoStrictParsersAccept) {
    // The title as Qt reads it from the notebook line {"title":"Budget \ud83d review"}.
    const auto title =
        QJsonDocument::fromJson(R"({"title":"Budget \ud83d review"})").object()["title"].toString();
    // Makes sure that Qt's reader really hands over a lone half; if it repaired the text itself,
    // the test would prove nothing.
    ASSERT_FALSE(title.isValidUtf16());
    // Puts one half in the middle and the other at the very end, where no next character is left
    // to look at.
    const QString stray = QString("x") + loneLow + "y" + loneHigh;
    const Card card{
        title,   stray,
        false,   {{stray, "https://x.org/a"}, {"bad", "https://x.org/" + stray}},
        {stray}, {Action::copy(stray, stray), Action::open(stray, "https://x.org/" + QString(loneHigh))}};
    const auto json = SharedCard::json(card);
    EXPECT_TRUE(strictlyParses(json)) << json.constData();
    const auto object = decoded(json);
    EXPECT_EQ(object["title"].toString(), "Budget \ufffd review");
    const QString replaced = "x\ufffdy\ufffd";
    EXPECT_EQ(object["body"].toString(), replaced);
    EXPECT_EQ(object["sources"].toArray().first().toString(), replaced);
    // Text and URLs are treated differently. A lone half in text is replaced by U+FFFD, while a
    // URL that holds one makes the whole link or open action go, since a changed URL would lead
    // somewhere else.
    ASSERT_EQ(object["links"].toArray().size(), 1) << "a URL with a lone surrogate is no web URL";
    EXPECT_EQ(object["links"][0]["title"].toString(), replaced);
    ASSERT_EQ(object["actions"].toArray().size(), 1);
    EXPECT_EQ(object["actions"][0]["label"].toString(), replaced);
    EXPECT_EQ(object["actions"][0]["text"].toString(), replaced);
    EXPECT_EQ(SharedCard::plain(QString("\U0001F600") + loneHigh, 10), "\U0001F600\ufffd")
        << "a pair stays, a lone half goes";
}

// A card whose few characters take up very many bytes, with the name that its test case gets.
struct HugeCharacterCase {
    const char* name;
    Card card;
};

class SharedCardHugeCharacters : public testing::TestWithParam<HugeCharacterCase> {};

// A "character" is a grapheme cluster, and one base letter may carry thousands of combining marks: the
// character limits then say nothing about bytes, yet the whole card must still fit.
TEST_P(SharedCardHugeCharacters, StillFitsTheByteLimit) {
    const auto json = SharedCard::json(GetParam().card);
    EXPECT_LE(json.size(), SharedCard::maxEncoded);
    EXPECT_TRUE(strictlyParses(json));
    const auto title = decoded(json)["title"].toString();
    // The title has a cap in code units besides its limit in characters, because a single
    // character can be thousands of units long.
    EXPECT_LE(title.size(), SharedCard::maxTitleUnits);
    // A title that was there must not vanish, even when its first character alone is over the cap;
    // it is then cut inside that character.
    EXPECT_EQ(title.isEmpty(), GetParam().card.title.isEmpty());
}

namespace {

// One visible character made of a base letter and its marks: marked(3) is four code units and,
// with the base 'a', seven bytes in UTF-8. marked(7316) still counts as one character but takes
// 14,633 bytes.
QString marked(int marks, QChar base = 'a') {
    return QString(base) + QString(marks, QChar(0x0301));
}

// Follows the order of Card's fields but leaves out the flag, which is false, so the cases need to
// name only the fields they fill.
Card cardOf(QString title, QString body = {}, QList<Link> links = {}, QStringList sources = {},
            QList<Action> actions = {}) {
    return Card{std::move(title), std::move(body),    false,
                std::move(links), std::move(sources), std::move(actions)};
}

} // namespace

// The cases reach the limit in different ways. One character may be huge, or many may each be
// heavy: marked(40) repeated 160 times is within the 160 characters of a title, yet 6,560 code
// units long. The others fill all the fields, or only the body, to make the shrinking steps do the
// work.
INSTANTIATE_TEST_SUITE_P(
    Cases, SharedCardHugeCharacters,
    testing::Values(HugeCharacterCase{"TitleOf7316Marks", cardOf(marked(7316))},
                    HugeCharacterCase{"TitleOf8000Marks", cardOf(marked(8000))},
                    HugeCharacterCase{"TitleOfManyHeavyCharacters", cardOf(marked(40).repeated(160))},
                    HugeCharacterCase{"MarksAfterASurrogatePair",
                                      cardOf(QString("\U0001F600") + QString(9000, QChar(0x0301)))},
                    HugeCharacterCase{"EveryFieldHeavy",
                                      cardOf(marked(5000), marked(5000).repeated(3),
                                             QList<Link>(8, Link{marked(3000), "https://x.org"}),
                                             QStringList(8, marked(3000)),
                                             QList<Action>(4, Action::copy(marked(2000), marked(6000))))},
                    HugeCharacterCase{"HeavyBodyOnly", cardOf("Plan", marked(20000))}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SharedCardJson, TitleCutInCodeUnitsKeepsWholeCharactersAndPairs) {
    // Ordinary titles never meet the code-unit cap; heavy ones are cut at a character boundary.
    EXPECT_EQ(decoded(SharedCard::json(cardOf(QString(160, 'x'))))["title"].toString(), QString(160, 'x'));
    // Each of the 20 characters is 100 code units long. Ten of them, 1,000 units, fit under the
    // cap and an eleventh does not; it is left out whole and not cut in its marks.
    const auto heavy = decoded(SharedCard::json(cardOf(marked(99).repeated(20))))["title"].toString();
    EXPECT_EQ(heavy, marked(99).repeated(10));
    // A single character of 2,002 code units offers no boundary to cut at, so the cut falls
    // between its marks. The cap is then filled exactly and the surrogate pair at the front stays
    // whole.
    const auto pairs =
        decoded(SharedCard::json(cardOf(QString("\U0001F600") + QString(2000, QChar(0x0301)))));
    const auto title = pairs["title"].toString();
    EXPECT_EQ(title.size(), SharedCard::maxTitleUnits);
    EXPECT_TRUE(title.isValidUtf16());
}

struct URLCase {
    const char* name;
    QString url;
    bool web;
};

class SharedCardWebURL : public testing::TestWithParam<URLCase> {};

TEST_P(SharedCardWebURL, Decides) {
    EXPECT_EQ(SharedCard::isWebURL(GetParam().url), GetParam().web);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SharedCardWebURL,
    testing::Values(URLCase{"Https", "https://x.org/a", true}, URLCase{"Http", "http://x", true},
                    URLCase{"CapitalScheme", "HTTPS://X.ORG", true}, URLCase{"MixedScheme", "hTTp://x", true},
                    URLCase{"SchemeAlone", "https://", false}, URLCase{"HttpSchemeAlone", "http://", false},
                    URLCase{"OtherScheme", "ftp://x.org", false}, URLCase{"NoScheme", "x.org", false},
                    URLCase{"OneSlash", "https:/x.org", false}, URLCase{"Space", "https://x.org/a b", false},
                    URLCase{"Tab", "https://x.org/\ta", false},
                    URLCase{"LineFeed", "https://x.org/\n", false},
                    URLCase{"NoBreakSpace", "https://x.org/\u00a0", false},
                    URLCase{"LineSeparator", "https://x.org/\u2028", false},
                    URLCase{"ZeroWidthFormat", "https://x.org/\u200b", false},
                    URLCase{"Control", "https://x.org/\u0001", false},
                    URLCase{"Bytes2048", "https://x.org/" + QString(2048 - 14, 'a'), true},
                    URLCase{"Bytes2049", "https://x.org/" + QString(2049 - 14, 'a'), false},
                    URLCase{"MultiByte2049", "https://x.org/" + QString(2033, 'a') + "\u00e9", false},
                    URLCase{"LongSLookalike", "httpſ://x.org", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct TextCase {
    const char* name;
    QString in;
    // Counted in whole characters as a reader sees them, not in code units.
    int limit;
    QString out;
};

class SharedCardText : public testing::TestWithParam<TextCase> {};

TEST_P(SharedCardText, Cleans) {
    EXPECT_EQ(SharedCard::text(GetParam().in, GetParam().limit), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SharedCardText,
    testing::Values(
        TextCase{"WikiAlias", "See [[people/ana|Ana]] now", 160, "See Ana now"},
        TextCase{"WikiLastPathPart", "See [[people/ana]]", 160, "See ana"},
        TextCase{"WikiTrailingSlash", "[[people/ana/]]", 160, "ana"},
        TextCase{"WikiEmptyAlias", "[[a/b|]]", 160, "b"}, TextCase{"WikiEmpty", "x[[]]y", 160, "xy"},
        TextCase{"WikiUnclosed", "[[a] b", 160, "[[a] b"},
        TextCase{"EmbedVanishesAndTrims", "![[chart.png]]  Revenue  ![[x]]", 160, "Revenue"},
        TextCase{"WebLinkStays", "Read [the doc](https://x.org/a)", 160, "Read [the doc](https://x.org/a)"},
        TextCase{"FileLinkBecomesLabel", "Read [notes](notes/a.md).", 160, "Read notes."},
        TextCase{"LinkWithSpaceInURLIsNoLink", "[a](b c)", 160, "[a](b c)"},
        TextCase{"WikiInsideLinkLabel", "[see [[x|y]]](a.md)", 160, "see y"},
        TextCase{"CarriageReturnGoes", "a\r\nb\tc", 160, "a\nb\tc"},
        TextCase{"ControlAfterTrim", "\u0001 a", 160, " a"},
        TextCase{"FormatCharacterGoes", "a\u200db\ufeff", 160, "ab"},
        TextCase{"CutToLimit", QString(200, 'x'), 160, QString(160, 'x')},
        TextCase{"CutCountsCharacters", QString("e\u0301").repeated(3), 2, QString("e\u0301").repeated(2)},
        TextCase{"CutKeepsEmojiWhole", "\U0001F44D\U0001F3FD\U0001F600", 1, "\U0001F44D\U0001F3FD"}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

// The rewrites as the three patterns describe them, for comparison on short random texts.
QString patternRewrite(QString text) {
    // The patterns are static so that they are compiled once and not in each of the thousands of
    // rounds.
    static const QRegularExpression embed(R"(!\[\[[^\]]*\]\])");
    static const QRegularExpression wikiLink(R"(\[\[([^\]|]*)(?:\|([^\]]*))?\]\])");
    static const QRegularExpression mdLink(R"(\[([^\]]*)\]\(([^)\s]*)\))");
    // Embeds have to go first. The wiki pattern would otherwise match the brackets inside "![[x]]"
    // and leave "!x".
    text.remove(embed);
    // Matches are looked for in the unchanged input while the output is built apart from it, so
    // replaced text is not scanned again in the same step. The variable copied marks the end of
    // the last match; the text from there up to the next match is taken over as it is.
    const auto replaceAll = [](const QString& in, const QRegularExpression& pattern, auto replacement) {
        QString out;
        qsizetype copied = 0;
        for (auto it = pattern.globalMatch(in); it.hasNext();) {
            const auto match = it.next();
            out += in.mid(copied, match.capturedStart() - copied) + replacement(match);
            copied = match.capturedEnd();
        }
        return out + in.mid(copied);
    };
    text = replaceAll(text, wikiLink, [](const QRegularExpressionMatch& m) {
        // An absent alias and an empty one are treated alike: "[[a/b|]]" falls back to the path.
        // Empty path parts are skipped, so "people/ana/" still gives "ana", and a path without any
        // parts gives nothing.
        if (!m.captured(2).isEmpty()) return m.captured(2);
        const auto parts = m.captured(1).split('/', Qt::SkipEmptyParts);
        return parts.isEmpty() ? QString() : parts.last();
    });
    return replaceAll(text, mdLink, [](const QRegularExpressionMatch& m) {
        // A web link stays exactly as written, brackets and all; any other link is reduced to its
        // label.
        return SharedCard::isWebURL(m.captured(2)) ? m.captured(0) : m.captured(1);
    });
}

} // namespace

TEST(SharedCardText, RewritesAsThePatternsDoOnRandomTexts) {
    const QStringList pieces{"[", "]", "[[", "]]", "![[", "|", "(", ")", "/", "a", "b", " ", "https://x"};
    // The fixed seed gives the same texts in each run, so a mismatch can be repeated.
    QRandomGenerator random(7);
    for (int round = 0; round < 20000; ++round) {
        QString text = "<";
        // The upper bound is exclusive, so a text has 1 to 13 pieces. The longest piece has 9
        // characters, which with the two end marks makes at most 119, so the limit of 1,000 never
        // cuts and only the rewriting is compared.
        const int length = random.bounded(1, 14);
        for (int i = 0; i < length; ++i)
            text += pieces[random.bounded(int(pieces.size()))];
        text += ">"; // keeps both ends from being trimmed
        ASSERT_EQ(SharedCard::text(text, 1000), patternRewrite(text)) << text.toStdString();
    }
}

TEST(SharedCardText, StaysLinearOnHugeBracketRuns) {
    // Each of these would make a backtracking pattern take quadratic time.
    for (const QString piece : {"[", "[[", "![[", "[[a|", "[a](", "]("}) {
        // Each piece is repeated 262,144 times; "[[a|" alone gives more than a million characters
        // without one closing bracket. Quadratic work would show as a test that hardly ends.
        const auto text = repeated(piece, 1 << 18);
        // The limit is 160 characters, and a character may take several code units, so the bound
        // allows four for each.
        EXPECT_LE(SharedCard::text(text, 160).size(), 160 * 4);
    }
}

TEST(SharedCardFailureReason, NeverEndsInHalfAPairAfterAThaiLetter) {
    // Found by fuzzing: the 120-character cut fell inside the emoji that follows a Thai letter.
    const QString output = QString(118, 'x') + QString::fromUcs4(U"\u0e02\U0001F600\U0001F600 tail");
    // The letters and the Thai letter fill 119 code units, and the first emoji takes units 120 and
    // 121. A cut after 120 code units would split it; a cut after 120 characters keeps it whole
    // and gives 121 units.
    const QString reason = SharedCard::failureReason(output, false);
    EXPECT_TRUE(reason.isValidUtf16());
    EXPECT_EQ(reason, QString(118, 'x') + QString::fromUcs4(U"\u0e02\U0001F600"));
}

// Characters that are not allowed are dropped, not replaced, so different inputs can give the same
// id. The prefix takes 3 of the 64 characters, which leaves 61 for the name, and an empty name
// gives the prefix alone.
TEST(SharedCardPostID, KeepsOnlyASCIINameCharacters) {
    EXPECT_EQ(SharedCard::postID("a1-B2_c"), "qz-a1-B2_c");
    EXPECT_EQ(SharedCard::postID(QString(100, 'x')), "qz-" + QString(61, 'x'));
    EXPECT_EQ(SharedCard::postID("caf\u00e9 / ../n\u00f8te 7"), "qz-cafnte7");
    EXPECT_EQ(SharedCard::postID(""), "qz-");
}

struct ReasonCase {
    const char* name;
    QString output;
    bool timedOut;
    QString reason;
};

class SharedCardFailureReason : public testing::TestWithParam<ReasonCase> {};

TEST_P(SharedCardFailureReason, Explains) {
    EXPECT_EQ(SharedCard::failureReason(GetParam().output, GetParam().timedOut), GetParam().reason);
}

// A timeout wins over any output. Then come the known messages, matched in any case, and for the
// rest the first line with text on it, without its "Error:" and a three-digit status: "Error: 500:
// card too large" becomes "card too large". That prefix must be written exactly so, hence "error:
// 500: x" stays whole. The result is limited to 120 characters, and when nothing readable is left
// a general message takes its place.
INSTANTIATE_TEST_SUITE_P(
    Cases, SharedCardFailureReason,
    testing::Values(
        ReasonCase{"TimedOutWins", "Error: unknown command", true, "Pavix didn't answer"},
        ReasonCase{"UnknownCommand", "Error: Unknown command \"cards\"", false,
                   "this Pavix can't share cards yet"},
        ReasonCase{"UnknownFlag", "unknown flag: --card", false, "this Pavix can't share cards yet"},
        ReasonCase{"NotInCallCapitals", "ERROR: NOT IN A CALL", false, "not on a call"},
        ReasonCase{"Gone410", "Error: 410: gone", false, "not on a call"},
        ReasonCase{"Forbidden403", "Error: 403: forbidden", false, "sharing cards is off for this account"},
        ReasonCase{"NoSocket", "dial: connect: no such file or directory", false, "Pavix isn't running"},
        ReasonCase{"Refused", "connect: Connection refused", false, "Pavix isn't running"},
        ReasonCase{"ConnectAloneIsNotEnough", "cannot connect", false, "cannot connect"},
        ReasonCase{"StatusAndMessage", "Error: 500: card too large", false, "card too large"},
        ReasonCase{"BlankFirstLineSkipped", " \t\n  Error:  bad card  \nmore", false, "bad card"},
        ReasonCase{"ErrorPrefixIsCaseSensitive", "error: 500: x", false, "error: 500: x"},
        ReasonCase{"StatusMustBeThreeDigits", "5000: x", false, "5000: x"},
        ReasonCase{"StatusMustBeNumeric", "abc: x", false, "abc: x"},
        ReasonCase{"Empty", "", false, "the Pavix CLI failed"},
        ReasonCase{"ErrorAlone", "Error:", false, "the Pavix CLI failed"},
        ReasonCase{"OnlyControlCharacters", "\u0001\u0002\n", false, "the Pavix CLI failed"},
        ReasonCase{"CutTo120", QString(300, 'x'), false, QString(120, 'x')},
        ReasonCase{"ControlsDropped", "bad\u0007 card\r", false, "bad card"}),
    [](const auto& info) { return std::string(info.param.name); });
