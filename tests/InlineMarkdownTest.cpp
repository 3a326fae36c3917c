/*
 * Checks the inline Markdown parser by turning its styled runs into a short notation and comparing
 * that with the expected string. Three groups of cases share one parameterised test: emphasis,
 * code and plain text, and links. After them come properties that hold for arbitrary input, tried
 * on random texts, and very large inputs that would stall a parser with quadratic steps. Markup
 * that does not pair up is expected to remain as text.
 */
#include "text/InlineMarkdown.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

// Runs written as "{flags→link}text", joined by "|": s strong, e emphasis, c code, x strikethrough.
QString show(const StyledText& styled) {
    // One entry per run, so the expected strings also fix where runs begin and end. "an *idea*"
    // gives "an |{e}idea": a plain run without braces, then an emphasised one.
    QStringList shown;
    for (const auto& run : styled.runs) {
        QString marks;
        if (run.styles & InlineStyle::Strong) marks += 's';
        if (run.styles & InlineStyle::Emphasis) marks += 'e';
        if (run.styles & InlineStyle::Code) marks += 'c';
        if (run.styles & InlineStyle::Strikethrough) marks += 'x';
        // Comes last, after the style letters: a strong link to u reads "{s→u}".
        if (!run.link.isEmpty()) marks += "→" + run.link;
        shown.append(marks.isEmpty() ? run.text : "{" + marks + "}" + run.text);
    }
    return shown.join('|');
}

// The name serves both as the test's name and in failure messages, so it must be unique within its
// group and made of letters and digits.
struct InlineCase {
    const char* name;
    QString markdown;
    QString shown;
};

void PrintTo(const InlineCase& row, std::ostream* out) {
    *out << row.name;
}

class InlineMarkdownStyles : public testing::TestWithParam<InlineCase> {};

TEST_P(InlineMarkdownStyles, Reads) {
    EXPECT_EQ(show(InlineMarkdown::parse(GetParam().markdown)), GetParam().shown);
}

// Generic, so that the three groups can share it.
const auto name = [](const auto& info) { return std::string(info.param.name); };

// RuleOfThree follows CommonMark: a marker that could both open and close does not pair with
// another if their lengths add up to a multiple of three. In "*foo**bar*" the middle "**" cannot
// close the first star (1 + 2 = 3), nor can the last star close it (2 + 1 = 3). The outer stars
// pair instead (1 + 1 = 2) and the middle stays text. Underscores inside a word do nothing, while
// stars there do. Tildes pair only in equal runs of one or two.
INSTANTIATE_TEST_SUITE_P(
    Emphasis, InlineMarkdownStyles,
    testing::Values(
        InlineCase{"Plain", "plain text", "plain text"}, InlineCase{"Empty", "", ""},
        InlineCase{"StarEmphasis", "an *idea*", "an |{e}idea"},
        InlineCase{"UnderscoreEmphasis", "_idea_", "{e}idea"},
        InlineCase{"Strong", "**bold** move", "{s}bold| move"},
        InlineCase{"UnderscoreStrong", "__bold__", "{s}bold"},
        InlineCase{"StrongEmphasis", "***both***", "{se}both"},
        InlineCase{"StrongInsideEmphasis", "*a **b** c*", "{e}a |{se}b|{e} c"},
        InlineCase{"EmphasisInsideStrong", "**a *b* c**", "{s}a |{se}b|{s} c"},
        InlineCase{"RuleOfThree", "*foo**bar**baz*", "{e}foo|{se}bar|{e}baz"},
        InlineCase{"RuleOfThreeKeepsStars", "*foo**bar*", "{e}foo**bar"},
        InlineCase{"LeftoverCloser", "*a**", "{e}a|*"}, InlineCase{"LeftoverOpener", "**a*", "*|{e}a"},
        InlineCase{"Unclosed", "*unclosed and **this", "*unclosed and **this"},
        InlineCase{"UnclosedBeforeClosed", "**open *em*", "**open |{e}em"},
        InlineCase{"IntrawordUnderscore", "snake_case_name", "snake_case_name"},
        InlineCase{"IntrawordStar", "a*b*c", "a|{e}b|c"}, InlineCase{"SpacedStars", "2 * 3 * 4", "2 * 3 * 4"},
        InlineCase{"LoneMarkers", "* ** _ __", "* ** _ __"}, InlineCase{"AcrossLines", "*a\nb*", "{e}a\nb"},
        InlineCase{"Strikethrough", "~~gone~~ and ~this~", "{x}gone| and |{x}this"},
        InlineCase{"ThreeTildesStay", "~~~no~~~", "~~~no~~~"}, InlineCase{"UnequalTildes", "~~no~", "~~no~"}),
    name);

// Code spans lose one space at each end unless they hold nothing but spaces: "`  a  `" keeps one
// on either side. Backticks pair only with a run of the same length, so "``" inside a span opened
// by "`" is content. Code is found before emphasis, which is why the star in "*a `*` b*" closes
// nothing. A backslash before a letter stays, and so does the name "&copy;", while "&#65;" and
// "&#x42;" become A and B.
INSTANTIATE_TEST_SUITE_P(CodeAndText, InlineMarkdownStyles,
                         testing::Values(InlineCase{"CodeSpan", "run `make *all*`", "run |{c}make *all*"},
                                         InlineCase{"DoubleBackticks", "``a`b``", "{c}a`b"},
                                         InlineCase{"CodeStripsOneSpace", "`  a  `", "{c} a "},
                                         InlineCase{"CodeAllSpaces", "`  `", "{c}  "},
                                         InlineCase{"CodeLineBreakIsSpace", "`a\nb`", "{c}a b"},
                                         InlineCase{"BackticksPairByLength", "`open ``x`", "{c}open ``x"},
                                         InlineCase{"UnclosedBackticks", "``open `x", "``open `x"},
                                         InlineCase{"CodeBeatsEmphasis", "*a `*` b*", "{e}a |{ec}*|{e} b"},
                                         InlineCase{"Escapes", "\\*not\\* \\[x\\] \\a", "*not* [x] \\a"},
                                         InlineCase{"Entities", "R&amp;D &lt;3 &#65;&#x42; &copy; & x",
                                                    "R&D <3 AB &copy; & x"},
                                         InlineCase{"WhiteSpaceKept", "a  b\n  c\t", "a  b\n  c\t"},
                                         InlineCase{"HtmlStaysText", "<b>bold</b> <script>alert(1)</script>",
                                                    "<b>bold</b> <script>alert(1)</script>"},
                                         InlineCase{"HtmlAttributesStayText", "<a href=\"https://x\">x</a>",
                                                    "<a href=\"https://x\">x</a>"}),
                         name);

// A link cannot contain another: in "[out [in](a)](b)" the inner one wins and the outer brackets
// remain text. Emphasis cannot start outside a link and end within it, so both stars of "*[a*](u)"
// are literal. Two adjacent links to the same destination become a single run, and an empty
// destination gives ordinary text that merges with what follows. An address in angle brackets gets
// "mailto:" in its link but not in its text.
INSTANTIATE_TEST_SUITE_P(
    Links, InlineMarkdownStyles,
    testing::Values(InlineCase{"Link", "see [the plan](https://x.org/p)", "see |{→https://x.org/p}the plan"},
                    InlineCase{"LinkWithTitle", "[a](u \"Title\")", "{→u}a"},
                    InlineCase{"PointyDestination", "[a](<u v>)", "{→u v}a"},
                    InlineCase{"ParenthesesInDestination", "[a](f(x))", "{→f(x)}a"},
                    InlineCase{"EmptyDestination", "[a]() b", "a b"},
                    InlineCase{"SameDestinationReadsAsOneLink", "[a](u)[b](u)", "{→u}ab"},
                    InlineCase{"BracketsInText", "[a [b] c](u)", "{→u}a [b] c"},
                    InlineCase{"DoubleBrackets", "[[a]](u)", "{→u}[a]"},
                    InlineCase{"NoNestedLinks", "[out [in](a)](b)", "[out |{→a}in|](b)"},
                    InlineCase{"StrongLink", "**[bold](u)**", "{s→u}bold"},
                    InlineCase{"EmphasisInLink", "[*a*](u)", "{e→u}a"},
                    InlineCase{"EmphasisDoesNotCrossLink", "*[a*](u)", "*|{→u}a*"},
                    InlineCase{"SpaceBeforeParenthesis", "[a] (u)", "[a] (u)"},
                    InlineCase{"UnclosedDestination", "[a](u", "[a](u"},
                    InlineCase{"UnbalancedBrackets", "]a[ [b", "]a[ [b"},
                    InlineCase{"Autolink", "<https://x.org/a?b=1>",
                               "{→https://x.org/a?b=1}https://x.org/a?b=1"},
                    InlineCase{"EmailAutolink", "<me@x.org>", "{→mailto:me@x.org}me@x.org"},
                    InlineCase{"NoAutolinkWithSpace", "<https://x y>", "<https://x y>"},
                    InlineCase{"EscapedDestination", "[a](u\\)v)", "{→u)v}a"}),
    name);

TEST(InlineMarkdown, NeighbouringRunsAlwaysDiffer) {
    // The escape, the entity, the brackets and the backticks are handled separately, yet they all
    // yield unstyled text and must end up in one run. The backticks do not pair because their
    // lengths are 1 and 2.
    const auto styled = InlineMarkdown::parse("a\\*b &amp; c[d] `x``y");
    ASSERT_EQ(styled.runs.size(), 1);
    EXPECT_EQ(styled.plainText(), "a*b & c[d] `x``y");
}

TEST(InlineMarkdown, RunsAreNeverEmptyAndNeighboursAlwaysDifferOnRandomTexts) {
    // Mostly markup, so that even short texts contain many half-open constructs. The last piece
    // takes two UTF-16 units in a QString.
    const QStringList pieces{"*",        "**", "_", "~~",    "[",      "]",         "(", ")",
                             "`",        "<",  ">", "&amp;", "\\",     "\n",        " ", "a",
                             "http://x", "@",  "!", "\"",    "\u00e9", "\U0001F600"};
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    QRandomGenerator random(11);
    for (int round = 0; round < 20000; ++round) {
        QString text;
        // The upper bound is exclusive: a text has 1 to 23 pieces.
        for (int i = random.bounded(1, 24); i > 0; --i)
            text += pieces[random.bounded(int(pieces.size()))];
        const auto runs = InlineMarkdown::parse(text).runs;
        for (qsizetype i = 0; i < runs.size(); ++i) {
            ASSERT_FALSE(runs[i].text.isEmpty()) << text.toStdString();
            if (i > 0) {
                // Neighbours may share their styles or their link, but not both, or they should
                // have been one run.
                ASSERT_FALSE(runs[i].styles == runs[i - 1].styles && runs[i].link == runs[i - 1].link)
                    << text.toStdString();
            }
        }
    }
}

// None of these may take more than linear time; the test passes when it finishes at all.
TEST(InlineMarkdown, HugeInputsStayLinear) {
    const int megabyte = 1 << 20;
    // Each piece repeats an opening, closing or half-finished construct. If a parser searched to
    // the end of the text for every unclosed "[a](", about 262,000 of them would make the work
    // quadratic.
    for (const QString piece :
         {"*",  "_",  "~",     "[",        "]",       "`",    "<",    "&",     "\\",  "[a](", "](",
          "*a", "a_", "[a](<", "[a](b \"", "[a](b (", "**a*", "`a``", "[*a](", "<a@", "&#1"}) {
        // Whole pieces only, so the text can be slightly under the megabyte: seven characters fit
        // 149,796 times.
        const auto text = piece.repeated(megabyte / piece.size());
        const auto styled = InlineMarkdown::parse(text);
        // A bound instead of an exact text: for these inputs parsing may drop markup but must not
        // add characters.
        EXPECT_LE(styled.plainText().size(), text.size()) << piece.toStdString();
    }
}

} // namespace
