/*
 * Checks how text is escaped to fit one cell of a Markdown table, plain or as a code span, and how
 * a table line is split into fields again. The same cases drive an exact comparison and a round
 * trip through the splitter, so both sides must agree on what a backslash does to a pipe.
 */
#include "setup/MarkdownCell.h"

#include "support/QtPrint.h"

#include <gtest/gtest.h>

namespace {

struct CellCase {
    const char* name;
    const char* value;
    const char* text;
    const char* code;
    friend void PrintTo(const CellCase& c, std::ostream* os) { *os << c.name; }
};

// A code span's fence is one backtick longer than the longest run inside, so a``b gets three, and
// a backtick at the edge adds padding spaces. Line breaks are removed, not replaced. The byte
// literals are split because a following b or c would be read as more hex digits.
const CellCase cellCases[] = {
    {"plain", "sam@acme.io", "sam@acme.io", "`sam@acme.io`"},
    {"pipe", "a|b", "a\\|b", "`a\\|b`"},
    {"backtick", "a`b", "a\\`b", "``a`b``"},
    {"backtickRun", "a``b", "a\\`\\`b", "```a``b```"},
    {"edgeBacktick", "`a", "\\`a", "`` `a ``"},
    {"backslash", "a\\|", "a\\\\\\|", "`a\\\\|`"},
    {"lineBreaksAndHeadings", "x\r\n## y", "x## y", "`x## y`"},
    {"separatorsAndBidi",
     "a\xe2\x80\xa8"
     "b\xe2\x80\xae"
     "c",
     "abc", "`abc`"},
    {"utf8Kept", "caf\xc3\xa9", "caf\xc3\xa9", "`caf\xc3\xa9`"},
};

class CellTest : public testing::TestWithParam<CellCase> {};

TEST_P(CellTest, EscapesForATableCell) {
    EXPECT_EQ(MarkdownCell::text(QString::fromUtf8(GetParam().value)), QString::fromUtf8(GetParam().text));
    EXPECT_EQ(MarkdownCell::code(QString::fromUtf8(GetParam().value)), QString::fromUtf8(GetParam().code));
}

TEST_P(CellTest, EscapedTextStaysOneField) {
    const QString line = "| x | " + MarkdownCell::text(QString::fromUtf8(GetParam().value)) + " |";
    // The outer pipes add an empty field at each end, so x and the value make four; an unescaped
    // pipe in the value would make five.
    EXPECT_EQ(MarkdownCell::fields(line).size(), 4) << line.toStdString();
}

INSTANTIATE_TEST_SUITE_P(MarkdownCell, CellTest, testing::ValuesIn(cellCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MarkdownCell, FieldsSplitAtUnescapedPipesAndTrimSpacesAndTabs) {
    // Escapes stay in the fields. In d\\| the backslashes pair up with each other, so that pipe
    // still separates.
    EXPECT_EQ(MarkdownCell::fields("| a |\tb\\|c | d\\\\| e"), (QStringList{"", "a", "b\\|c", "d\\\\", "e"}));
    EXPECT_EQ(MarkdownCell::fields("no pipes"), QStringList{"no pipes"});
}

} // namespace
