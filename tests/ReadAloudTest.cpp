/*
 * Checks when spoken words count as reading out a title or the first line of a body. A table of
 * cases covers the match as a whole, while two plain tests pin the splitting into words and the
 * count of words two lists share in order.
 */
#include "text/ReadAloud.h"

#include <gtest/gtest.h>

namespace {

struct MatchRow {
    const char* name;
    const char* spoken;
    const char* title;
    const char* body;
    bool matches;
};

// "well the budget moves on Friday" has three of the title's four words in order, which is enough;
// three of five is not. Empty lines before the body's first line are skipped, but a line of spaces
// counts as that first line and matches nothing.
const MatchRow rows[] = {
    {"threeSpokenWordsNeverMatch", "budget moves Friday", "budget moves Friday", "", false},
    {"fourOfFourTitleWords", "ok so the budget moves to Friday now", "Budget moves to Friday", "", true},
    {"threeOfFourIsExactlyEnough", "well the budget moves on Friday", "Budget moves to Friday", "", true},
    {"fourOfFiveWithWordsBetween", "we ship the new build maybe on monday", "Ship new build on Monday", "",
     true},
    {"threeOfFiveIsNot", "ship it the build was on tuesday", "Ship new build on Monday", "", false},
    {"orderCountsOnlyAsFarAsItIsKept", "friday to moves budget", "Budget moves to Friday", "", false},
    {"caseAndPunctuationDoNotMatter", "BUDGET... moves, to; Friday!", "budget moves to friday", "", true},
    {"apostropheSplitsWords", "we don t ship today", "We don't ship today", "", true},
    {"threeWordTitleLeavesItToTheBody", "the release is next week really", "Release next week",
     "\n\nthe release is next week\nsecond line", true},
    {"secondBodyLineAloneDoesNotCount", "call the vendor about pricing", "Vendor",
     "Intro words here now\ncall the vendor about pricing", false},
    {"bodyLineOfSpacesIsNoWords", "call the vendor about pricing", "Vendor",
     "   \ncall the vendor about pricing", false},
};

class Matching : public testing::TestWithParam<MatchRow> {};

TEST_P(Matching, Rows) {
    const MatchRow& row = GetParam();
    EXPECT_EQ(ReadAloud::matches(row.spoken, row.title, row.body), row.matches);
}

// The row's name becomes part of the test name, so it has to be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Rows, Matching, testing::ValuesIn(rows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadAloud, Words) {
    EXPECT_EQ(ReadAloud::words("It's 3.5 km — well-known"),
              (QStringList{"it", "s", "3", "5", "km", "well", "known"}));
    // Accents are kept as written: the single character and the combining one give two different
    // words.
    EXPECT_EQ(ReadAloud::words(QString::fromUtf8("Caf\u00e9 cafe\u0301")),
              (QStringList{QString::fromUtf8("caf\u00e9"), QString::fromUtf8("cafe\u0301")}));
    EXPECT_TRUE(ReadAloud::words(" ,.;  ").isEmpty());
}

TEST(ReadAloud, Common) {
    // b and c swap places in the second list, so the longest shared order is a, c, d or a, b, d.
    EXPECT_EQ(ReadAloud::common({"a", "b", "c", "d"}, {"a", "x", "c", "b", "d"}), 3);
    EXPECT_EQ(ReadAloud::common({}, {"a"}), 0);
    EXPECT_EQ(ReadAloud::common({"a"}, {}), 0);
}

} // namespace
