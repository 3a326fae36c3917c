/*
 * Pins down how Markdown text is cut into paragraphs, headings, code, lists and tables, and which
 * texts count as numeric. Case rows pair an input with its exact expected result, and one
 * parameterized body per subject runs them. The block cases call the uncached parser, so no result
 * can come from an earlier call, while a separate test holds the memoized functions to the same
 * answers. The print overloads make a mismatch readable in the failure output.
 */
#include "text/MarkdownBlocks.h"

#include <gtest/gtest.h>

using MarkdownBlocks::Block;

namespace MarkdownBlocks {

// How failures show a block.
void PrintTo(const Block& block, std::ostream* stream) {
    // GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the
    // namespace of Block.
    auto& out = *stream;
    // Joined as a QString: g++ 12 at -O3 warns falsely (-Wrestrict) on "[" + std::string.
    const auto list = [](const QStringList& items) {
        return (QLatin1Char('[') + items.join(", ") + QLatin1Char(']')).toStdString();
    };
    // There is no default, so a kind without its own case prints nothing, and the compiler has a
    // chance to warn about the gap.
    switch (block.kind) {
    case Block::Kind::Paragraph:
        out << "paragraph(" << block.text.toStdString() << ")";
        return;
    case Block::Kind::Heading:
        out << "heading(" << block.text.toStdString() << ")";
        return;
    case Block::Kind::Code:
        out << "code" << list(block.lines);
        return;
    case Block::Kind::List:
        out << (block.ordered ? "ordered" : "unordered") << list(block.items);
        return;
    case Block::Kind::Table:
        // Each row gets its own brackets, which keeps uneven rows visible: a header of Name and
        // Amount over the rows a, 1 and b prints table[Name, Amount][a, 1][b].
        out << "table" << list(block.header);
        for (const auto& row : block.rows)
            out << list(row);
        return;
    }
}

} // namespace MarkdownBlocks

namespace {

// The name becomes part of the test's name, so GoogleTest needs it to be unique within its suite
// and made of letters, digits and underscores.
struct BlocksCase {
    const char* name;
    QString markdown;
    QList<Block> blocks;
};

void PrintTo(const BlocksCase& row, std::ostream* out) {
    *out << row.name;
}

Block paragraph(const QString& text) {
    return Block::paragraph(text);
}
Block heading(const QString& text) {
    return Block::heading(text);
}

class MarkdownBlocksParse : public testing::TestWithParam<BlocksCase> {};

TEST_P(MarkdownBlocksParse, Reads) {
    const auto blocks = MarkdownBlocks::parseUncached(GetParam().markdown);
    EXPECT_EQ(blocks, GetParam().blocks) << testing::PrintToString(blocks);
}

// Shared by the block suites below; it puts the row's name in place of the running index
// GoogleTest would use.
const auto name = [](const auto& info) { return std::string(info.param.name); };

// A list marker counts only with a space and some text after it, so 1.5, 1.a and -x stay prose.
// Only the line feed ends a line, and a carriage return is not trimmed with the spaces: a\r\nb\r\n
// becomes a\r, the joining space, then b\r.
INSTANTIATE_TEST_SUITE_P(
    Paragraphs, MarkdownBlocksParse,
    testing::Values(BlocksCase{"Empty", "", {}}, BlocksCase{"OnlyBlankLines", "\n \n\t\n", {}},
                    BlocksCase{"LinesJoinWithOneSpace", "  first  \n\tsecond", {paragraph("first second")}},
                    BlocksCase{"BlankLineSplits", "a\n\nb\n", {paragraph("a"), paragraph("b")}},
                    BlocksCase{"DecimalIsNoListItem", "1.5 percent\nmore", {paragraph("1.5 percent more")}},
                    BlocksCase{"NumberWithoutSpaceIsNoListItem", "1.a", {paragraph("1.a")}},
                    BlocksCase{"DashAlone", "- ", {paragraph("-")}},
                    BlocksCase{"DashWithoutSpace", "-x", {paragraph("-x")}},
                    BlocksCase{"CarriageReturnsStay", "a\r\nb\r\n", {paragraph("a\r b\r")}}),
    name);

// Leading hashes go, whatever their number, and need no space after them, while closing hashes
// stay in the text. A heading ends an open paragraph without a blank line, and hashes alone still
// give a heading, with empty text.
INSTANTIATE_TEST_SUITE_P(
    Headings, MarkdownBlocksParse,
    testing::Values(BlocksCase{"Heading", "# Title", {heading("Title")}},
                    BlocksCase{"LevelIsDropped", "### Deep  ", {heading("Deep")}},
                    BlocksCase{"NoSpaceAfterHashes", "##Tight", {heading("Tight")}},
                    BlocksCase{"ClosingHashesStay", "# Closed ##", {heading("Closed ##")}},
                    BlocksCase{"HashAlone", "#", {heading("")}},
                    BlocksCase{"HashesAlone", "  ###", {heading("")}},
                    BlocksCase{
                        "HeadingEndsParagraph", "a\n# h\nb", {paragraph("a"), heading("h"), paragraph("b")}}),
    name);

// Between fences nothing is interpreted: indentation, blank lines, hashes and dashes arrive as
// written. The word after the opening fence is dropped, and an indented fence closes the block
// too. With no closing fence the block runs to the end of the input, so a fence on the last line
// yields an empty code block.
INSTANTIATE_TEST_SUITE_P(
    Code, MarkdownBlocksParse,
    testing::Values(
        BlocksCase{"Fenced",
                   "intro\n```swift\n  let x = 1\n# not a heading\n- not an item\n\n  ```\nafter",
                   {paragraph("intro"), Block::code({"  let x = 1", "# not a heading", "- not an item", ""}),
                    paragraph("after")}},
        BlocksCase{"UnclosedFenceTakesTheRest", "```\na\n\n| b |", {Block::code({"a", "", "| b |"})}},
        BlocksCase{"FenceOnLastLine", "text\n```", {paragraph("text"), Block::code({})}},
        BlocksCase{"EmptyFence", "```\n```", {Block::code({})}}),
    name);

// Exactly one space after the marker is consumed, which is why "10.  c" keeps a leading space in
// its item. Indentation doesn't nest, and the numbers themselves are dropped. A blank line or a
// switch between numbers and bullets starts a new list. Digits outside ASCII count as well, here
// an Arabic-Indic three.
INSTANTIATE_TEST_SUITE_P(
    Lists, MarkdownBlocksParse,
    testing::Values(
        BlocksCase{"Unordered", "- a\n* b\n  - c", {Block::list({"a", "b", "c"}, false)}},
        BlocksCase{"Ordered", "1. a\n2. b\n10.  c", {Block::list({"a", "b", " c"}, true)}},
        BlocksCase{
            "OrderedThenUnordered", "1. a\n- b", {Block::list({"a"}, true), Block::list({"b"}, false)}},
        BlocksCase{"ListThenPlainLine", "- a\nplain", {Block::list({"a"}, false), paragraph("plain")}},
        BlocksCase{"ParagraphThenList", "intro\n- a", {paragraph("intro"), Block::list({"a"}, false)}},
        BlocksCase{
            "BlankLineSplitsLists", "- a\n\n- b", {Block::list({"a"}, false), Block::list({"b"}, false)}},
        BlocksCase{"OtherDigits", "\u0663. three", {Block::list({"three"}, true)}},
        BlocksCase{"BareMarkersArePlainLines", "1. \n- ", {paragraph("1. -")}}),
    name);

// A line with pipes opens a table only if the next line is a separator with dashes; otherwise both
// fall back to paragraph text. Rows keep their own cell count, neither padded nor cut to the
// header's, and a lone pipe is a row with one empty cell. A carriage return at the end of the
// separator is enough to spoil it, so that whole input stays a paragraph.
INSTANTIATE_TEST_SUITE_P(
    Tables, MarkdownBlocksParse,
    testing::Values(
        BlocksCase{
            "ShortAndLongRows",
            "| Name | Amount |\n|:---|---:|\n| a | 1 |\n| b |\n| c | 2 | extra |\nafter",
            {Block::table({"Name", "Amount"}, {{"a", "1"}, {"b"}, {"c", "2", "extra"}}), paragraph("after")}},
        BlocksCase{"EmptyCellsStay", "| a || b\n| - | - | - |\n|", {Block::table({"a", "", "b"}, {{""}})}},
        BlocksCase{"HeaderOnly", "|a|\n|--|", {Block::table({"a"}, {})}},
        BlocksCase{"NoSeparatorIsParagraph", "| a |\n| b |", {paragraph("| a | | b |")}},
        BlocksCase{"SeparatorNeedsDashes", "| a |\n| :: |", {paragraph("| a | | :: |")}},
        BlocksCase{"HeaderOnLastLine", "text\n| a |", {paragraph("text | a |")}},
        BlocksCase{"CarriageReturnsBreakTheSeparator",
                   "| A |\r\n|---|\r\n| 1 |\r\n",
                   {paragraph("| A |\r |---|\r | 1 |\r")}}),
    name);

TEST(MarkdownBlocks, ParseGoesThroughTheMemoWithTheSameResult) {
    const QString text = "# Plan\n- one\n- two\n\n| a |\n|---|\n| 1 |";
    // Asked twice on purpose: the first call can fill the memo and the second can be answered from
    // it, and both must equal a fresh parse.
    EXPECT_EQ(MarkdownBlocks::parse(text), MarkdownBlocks::parseUncached(text));
    EXPECT_EQ(MarkdownBlocks::parse(text), MarkdownBlocks::parseUncached(text));
    EXPECT_EQ(MarkdownBlocks::inlineStyles("**a**"), MarkdownBlocks::inlineStylesUncached("**a**"));
}

// The block parse is a single pass over the lines; these finish at once or not at all.
TEST(MarkdownBlocks, HugeInputsStayLinear) {
    const int megabyte = 1 << 20;
    for (const QString piece : {"*", "[", "|", "|\n", "```\n", "- \n", "1. a\n", "#", "\n"}) {
        // The division keeps each input at about the same length whatever the piece: four
        // characters repeat 262144 times, five repeat 209715 times.
        const auto text = piece.repeated(megabyte / piece.size());
        const auto blocks = MarkdownBlocks::parseUncached(text);
        // A loose sanity bound, since a block needs at least one character. Time isn't asserted; a
        // parse that is no longer linear shows up as a test that drags on.
        EXPECT_LE(blocks.size(), text.size()) << piece.toStdString();
    }
}

struct NumericCase {
    const char* name;
    QString text;
    bool numeric;
};

class MarkdownBlocksNumeric : public testing::TestWithParam<NumericCase> {};

TEST_P(MarkdownBlocksNumeric, Decides) {
    EXPECT_EQ(MarkdownBlocks::looksNumeric(GetParam().text), GetParam().numeric);
}

// Currency, percent and plus signs and thousands commas don't stop a text from being numeric, but
// something must remain besides them, so "$%" fails. Spaces and tabs around the number are
// accepted, a leading line feed is not. Exponents, hexadecimal, inf and nan pass too.
INSTANTIATE_TEST_SUITE_P(
    Cases, MarkdownBlocksNumeric,
    testing::Values(NumericCase{"Integer", "42", true}, NumericCase{"ThousandsSeparators", "1,234,567", true},
                    NumericCase{"Percent", "12.5%", true}, NumericCase{"Dollars", "$1,200", true},
                    NumericCase{"Plus", "+3", true}, NumericCase{"NegativeDecimal", "-0.75", true},
                    NumericCase{"Padded", " \t42 ", true}, NumericCase{"Exponent", "1e3", true},
                    NumericCase{"Hexadecimal", "0x1A", true}, NumericCase{"Infinity", "inf", true},
                    NumericCase{"NotANumber", "nan", true}, NumericCase{"Empty", "", false},
                    NumericCase{"LoneDash", "-", false}, NumericCase{"OnlySigns", "$%", false},
                    NumericCase{"TrailingLetters", "12abc", false}, NumericCase{"InnerSpace", "1 2", false},
                    NumericCase{"LeadingLineFeed", "\n5", false}, NumericCase{"DecimalComma", "1.2.3", false},
                    NumericCase{"Fraction", "\u00bd", false}, NumericCase{"Words", "N/A", false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
