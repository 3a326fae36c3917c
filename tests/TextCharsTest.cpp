/*
 * Checks text handling at the level of UTF-16 surrogates and user-visible characters. Tables of
 * rows drive the repair of unpaired surrogates and two ways of cutting a text short, one counting
 * characters and one counting code units. Inputs are built from code points or from single
 * surrogate halves, so that broken text can be written down too.
 */
#include "text/TextChars.h"

#include <gtest/gtest.h>

namespace {

QString ucs4(std::u32string_view text) {
    return QString::fromUcs4(text.data(), qsizetype(text.size()));
}

// The two halves of U+1F600: high followed by low is a valid pair, and any other arrangement
// leaves a half alone.
const QChar high(0xD83D);
const QChar low(0xDE00);

} // namespace

struct WellFormedCase {
    const char* name;
    QString in;
    QString out;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as the
// row type. Failures then show the row's name.
void PrintTo(const WellFormedCase& row, std::ostream* out) {
    *out << row.name;
}

class TextCharsWellFormed : public testing::TestWithParam<WellFormedCase> {};

TEST_P(TextCharsWellFormed, ReplacesOnlyUnpairedHalves) {
    const QString out = TextChars::withPairedSurrogates(GetParam().in);
    EXPECT_EQ(out, GetParam().out);
    // Checked apart from the expected text, so a row whose expectation is itself malformed fails
    // as well.
    EXPECT_TRUE(out.isValidUtf16());
}

// Each lone half becomes one U+FFFD. With two highs and a low, the first high has no partner and
// is replaced, while the second pairs with the low and survives.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextCharsWellFormed,
    testing::Values(WellFormedCase{"Plain", "plain", "plain"},
                    WellFormedCase{"PairStays", ucs4(U"a\U0001F600b"), ucs4(U"a\U0001F600b")},
                    WellFormedCase{"LoneHigh", QString("a") + high + "b", "a\ufffdb"},
                    WellFormedCase{"LoneLow", QString("a") + low + "b", "a\ufffdb"},
                    WellFormedCase{"HighAtTheEnd", QString("a") + high, "a\ufffd"},
                    WellFormedCase{"LowThenHigh", QString(low) + high, "\ufffd\ufffd"},
                    WellFormedCase{"TwoHighsThenLow", QString(high) + high + low, ucs4(U"\ufffd\U0001F600")}),
    [](const auto& info) { return std::string(info.param.name); });

struct CutCase {
    const char* name;
    QString text;
    int count; // characters for firstCharacters, code units for firstCharactersWithin
    QString first;
    // When even the first character is too long, it is cut between code points: "a" with nine
    // accents, limited to 2 units, gives "a" and one accent. A surrogate pair isn't split, so an
    // emoji limited to 1 unit gives an empty text.
    QString within;
};

void PrintTo(const CutCase& row, std::ostream* out) {
    *out << row.name;
}

class TextCharsCut : public testing::TestWithParam<CutCase> {};

// Both functions get the same count, which shows how the units differ: for three accented letters
// and a count of 2, the first keeps two letters (four code units) and the second keeps one.
TEST_P(TextCharsCut, KeepsWholeCharactersAndNeverHalfAPair) {
    const CutCase& row = GetParam();
    EXPECT_EQ(TextChars::firstCharacters(row.text, row.count), row.first);
    EXPECT_EQ(TextChars::firstCharactersWithin(row.text, row.count), row.within);
}

// Qt's grapheme finder reports a boundary inside a surrogate pair that follows a Thai letter: a Thai
// title ending in an emoji was cut into two lone surrogates.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextCharsCut,
    testing::Values(CutCase{"Ascii", "abcdef", 3, "abc", "abc"},
                    CutCase{"CombiningMarks", "e\u0301e\u0301e\u0301", 2, "e\u0301e\u0301", "e\u0301"},
                    CutCase{"Emoji", ucs4(U"\U0001F600\U0001F600x"), 1, ucs4(U"\U0001F600"), ""},
                    CutCase{"ThaiThenEmoji", ucs4(U"\u0e02\U0001F600\U0001F600"), 2,
                            ucs4(U"\u0e02\U0001F600"), ucs4(U"\u0e02")},
                    CutCase{"ThaiThenOtherPlane", ucs4(U"\u0e0e\U000875DDx"), 2, ucs4(U"\u0e0e\U000875DD"),
                            ucs4(U"\u0e0e")},
                    CutCase{"OneHugeCharacter", "a" + QString(9, QChar(0x0301)), 2,
                            "a" + QString(9, QChar(0x0301)), "a\u0301"},
                    CutCase{"OneHugeCharacterAfterAPair", ucs4(U"\U0001F600\u0301\u0301"), 1,
                            ucs4(U"\U0001F600\u0301\u0301"), ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The first text has five code units but three characters, and an accent counts with its letter.
TEST(TextChars, CountsCharactersNeverHalvesOfAPair) {
    EXPECT_EQ(TextChars::characterCount(ucs4(U"\u0e02\U0001F600\U0001F600")), 3);
    EXPECT_EQ(TextChars::characterCount("e\u0301x"), 2);
    EXPECT_EQ(TextChars::characterCount(""), 0);
}
