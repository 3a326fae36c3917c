/*
 * Follows agent text from Markdown to widgets. Column counting and number detection are tested on
 * plain strings, InkLayout on the formats it derives from styled runs, and PadMarkdown on the
 * block widgets it creates, found by their C++ type. A widget that is neither shown nor rendered
 * has no layout yet, so those tests resize it and call arrange() before they read geometry.
 * Several tests also save pictures for a person to look at.
 */
#include "ui/notebook/PadMarkdown.h"

#include "text/MarkdownBlocks.h"
#include "ui/RenderToPng.h"
#include "ui/notebook/InkText.h"
#include "ui/notebook/MarkedLine.h"
#include "ui/notebook/PadTable.h"
#include "ui/notebook/SideScroll.h"
#include "ui/paper/Fonts.h"
#include "ui/paper/Paper.h"
#include "ui/paper/Surface.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QScrollBar>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

const QString renders = QStringLiteral(KIV_BUILD_DIR "/renders/markdown");

// findChildren<T*>() filters by meta-object, which for a class without Q_OBJECT is that of its
// base, so the real type is asked for with dynamic_cast. The search covers all descendants and
// keeps their order, which the test of renumbered lists relies on.
template<typename T> QList<T*> childrenOf(const QWidget* widget) {
    QList<T*> found;
    for (QWidget* child : widget->findChildren<QWidget*>()) {
        if (auto* typed = dynamic_cast<T*>(child)) found.append(typed);
    }
    return found;
}

// One table and what is expected of it. numeric holds one flag for each expected column and also
// sets how many columns the test asks about.
struct ColumnCase {
    const char* name;
    QStringList header;
    QList<QStringList> rows;
    int columns;
    QList<bool> numeric;
};

// The widest row or header decides the count: a header of one and a row of three cells give 3
// columns. A column is numeric when it has at least one number and nothing else but blanks, so
// {"", "-3.5"} is and {"12", "n/a", "14.5"} is not. Signs, "$", "%" and thousands separators are
// part of a number, but a dash alone is none.
const ColumnCase columnCases[] = {
    {"empty", {}, {}, 0, {}},
    {"headerOnly", {"Name", "Cost"}, {}, 2, {false, false}},
    {"amountsWithSignsAndSeparators",
     {"Item", "Cost"},
     {{"Seats", "$1,200"}, {"Support", "+15%"}},
     2,
     {false, true}},
    {"oneWordSpoilsTheColumn", {"Cost"}, {{"12"}, {"n/a"}, {"14.5"}}, 1, {false}},
    {"allEmptyIsNotNumeric", {"A", "B"}, {{"x", ""}, {"y", ""}}, 2, {false, false}},
    {"emptyCellsAreSkipped", {"A"}, {{""}, {"-3.5"}}, 1, {true}},
    {"shortRowsDoNotCount", {"A", "B"}, {{"x"}, {"y", "7"}}, 2, {false, true}},
    {"longRowsAddColumns", {"A"}, {{"x", "1", "2"}}, 3, {false, true, true}},
    {"loneDash", {"A"}, {{"-"}}, 1, {false}},
};

class TableColumns : public ::testing::TestWithParam<ColumnCase> {};

TEST_P(TableColumns, CountAndNumericDetection) {
    const ColumnCase& c = GetParam();
    EXPECT_EQ(PadTable::columns(c.header, c.rows), c.columns);
    for (int column = 0; column < c.numeric.size(); ++column)
        EXPECT_EQ(PadTable::numeric(c.rows, column), c.numeric[column]) << "column " << column;
}

// The case's name becomes part of the test's name, so it must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(PadTable, TableColumns, ::testing::ValuesIn(columnCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InkLayout, FormatsComeFromTheRunsAndMarkupStaysText) {
    const QFont base = avenirFont(13);
    const StyledText styled =
        MarkdownBlocks::inlineStyles("a **b** *c* `d` ~~e~~ [f](https://x.example) <b>g</b>");
    const InkLayout::Formats formats = InkLayout::formats(styled, base, Paper::accent);
    QString text = styled.plainText();
    // Finds the format at the first occurrence of a piece in the text without its Markdown marks.
    // "b" is found at 2, in "a b c", before the one in "<b>". Where no range covers the position
    // the result is an empty format, meaning the base font applies.
    auto formatOf = [&](const QString& piece) {
        const int at = int(text.indexOf(piece));
        for (const auto& range : formats) {
            if (range.start <= at && at < range.start + range.length) return range.format;
        }
        return QTextCharFormat();
    };
    EXPECT_EQ(formatOf("b").fontWeight(), QFont::DemiBold);
    EXPECT_TRUE(formatOf("c").fontItalic());
    EXPECT_EQ(formatOf("d").fontFamilies().toStringList(), QStringList({Fonts::monospaced(13).family()}));
    EXPECT_TRUE(formatOf("e").fontStrikeOut());
    EXPECT_EQ(formatOf("f").foreground().color(), Paper::accent);
    EXPECT_TRUE(text.contains("<b>g</b>")) << "markup in agent text is shown as written";
    // The tags around "g" are plain characters, so they must not make it bold.
    EXPECT_FALSE(formatOf("g").hasProperty(QTextFormat::FontWeight));

    InkLayout ink;
    ink.setStyled(styled, base, Paper::ink, Paper::accent);
    const qreal width = ink.naturalSize().width();
    EXPECT_GT(width, 0);
    // A third of the natural width cannot hold the line, so the text needs more lines and more
    // height.
    EXPECT_GT(ink.heightFor(width / 3), ink.heightFor(width)) << "wraps when narrow";
}

TEST(InkLayout, InlineCodeIsNoLargerThanTheTextAroundIt) {
    for (qreal size : {12.0, 13.5}) {
        const QFont base = avenirFont(size);
        const InkLayout::Formats formats =
            InkLayout::formats(MarkdownBlocks::inlineStyles("see `pricing.md` now"), base, Paper::accent);
        // Just the code run needs a format of its own; the words around it use the base font.
        ASSERT_EQ(formats.size(), 1);
        // The format's pixel size is in the layout's units, and the text is drawn scaled, so the
        // product is the size that ends up on paper.
        const qreal shown =
            formats[0].format.property(QTextFormat::FontPixelSize).toInt() * Fonts::drawn(base).scale;
        // Lower-case letters as tall as the text's, measured where the outlines' proportions show.
        QFont text = base, code = Fonts::monospaced(12);
        text.setPixelSize(100);
        code.setPixelSize(100);
        // The ratio that makes both faces' small letters equally tall. If they were 50 and 55
        // pixels high at size 100, text at 12 would need code at about 10.9.
        const qreal letters = QFontMetricsF(text).xHeight() / QFontMetricsF(code).xHeight();
        // The tolerance is there because the format stores whole pixels.
        EXPECT_NEAR(shown, size * letters, 0.5) << size;
        EXPECT_LT(shown, size) << "the monospaced face is set smaller than the text at " << size;
    }
    PadMarkdown line("Prices are in `pricing.md` and **quote.pdf**, per seat.", 13.5, Paper::faint,
                     Paper::accent);
    line.resize(360, line.heightForWidth(360));
    RenderToPng::save(line, renders + "/inline-code@4x.png", 4);
}

TEST(PadMarkdown, EmptyTextDrawsNothing) {
    PadMarkdown markdown("", 13.5, Paper::faint, Paper::accent);
    EXPECT_TRUE(markdown.blocks().isEmpty());
    EXPECT_EQ(markdown.heightForWidth(300), 0);
    // Replaces the text of a live widget; lines with nothing but spaces make no block either.
    markdown.setText("\n\n  \n");
    EXPECT_TRUE(markdown.blocks().isEmpty());
}

TEST(PadMarkdown, BlocksSpacedEightApart) {
    PadMarkdown markdown("One.\n\nTwo.", 13.5, Paper::faint, Paper::accent);
    ASSERT_EQ(markdown.blocks().size(), 2);
    const int one = markdown.blocks()[0]->heightForWidth(300);
    const int two = markdown.blocks()[1]->heightForWidth(300);
    // The gap is between blocks, with none before the first or after the last, so two blocks have
    // one.
    EXPECT_EQ(markdown.heightForWidth(300), one + PadMarkdown::blockSpacing + two);
}

TEST(PadMarkdown, HeadingIsOnePointLargerAndInInk) {
    // The body colour is set to alert so that the two can be told apart: a heading keeps to ink
    // whatever colour is passed in.
    PadMarkdown markdown("# Plan\n\nBody text", 13.5, Paper::alert, Paper::accent);
    ASSERT_EQ(markdown.blocks().size(), 2);
    auto* heading = dynamic_cast<InkText*>(markdown.blocks()[0]);
    auto* paragraph = dynamic_cast<InkText*>(markdown.blocks()[1]);
    ASSERT_TRUE(heading && paragraph);
    EXPECT_EQ(heading->ink().color(), Paper::ink);
    EXPECT_EQ(paragraph->ink().color(), Paper::alert);
    EXPECT_EQ(heading->ink().font(), avenirFont(14.5, QFont::DemiBold));
    EXPECT_EQ(paragraph->ink().font(), avenirFont(13.5));
}

// The source's own numbers are dropped, including the first: 3, 7 and 9 become 1, 2 and 3.
TEST(PadMarkdown, OrderedListsAreRenumbered) {
    PadMarkdown markdown("3. first\n7. second\n9. third", 13.5, Paper::faint, Paper::accent);
    QStringList marks;
    for (const MarkedLine* line : childrenOf<MarkedLine>(&markdown))
        marks.append(line->mark()->ink().text());
    EXPECT_EQ(marks, QStringList({"1.", "2.", "3."}));
}

TEST(PadMarkdown, CodeIsUnstyledAndScrollsSideways) {
    const QString longLine =
        "let total = values.map { $0 * 2 }.filter { $0 > 10 }.reduce(0, +) // **not bold** _x_";
    PadMarkdown markdown("```swift\n" + longLine + "\n```", 13.5, Paper::faint, Paper::accent);
    // The height depends on the width, so it is asked for at the same 200 the widget gets.
    markdown.resize(200, markdown.heightForWidth(200));
    markdown.arrange();
    const QList<SideScroll*> scrolls = childrenOf<SideScroll>(&markdown);
    ASSERT_EQ(scrolls.size(), 1);
    EXPECT_GT(scrolls[0]->widget()->sizeHint().width(), 200) << "the line is not wrapped";
    // As high as its content: no room is set aside for a scroll bar.
    EXPECT_EQ(scrolls[0]->height(), scrolls[0]->widget()->sizeHint().height());
    const QImage image = RenderToPng::render(markdown, 2);
    image.save(renders + "/code@2x.png");
    EXPECT_FALSE(image.isNull());
}

TEST(PadMarkdown, TableGetsColumnsForLongRowsAndScrollsWhenWide) {
    // The last row has three cells under a header of two, and the extra one needs a column too.
    PadMarkdown markdown("| Item | Cost |\n|---|---:|\n| Seats | $1,200 |\n| Support | $300 | extra |", 13.5,
                         Paper::faint, Paper::accent);
    const QList<PadTable*> tables = childrenOf<PadTable>(&markdown);
    ASSERT_EQ(tables.size(), 1);
    // The width the table would like. Offering half of it makes scrolling necessary whatever the
    // font's measures are.
    const int wide = tables[0]->widget()->sizeHint().width();
    markdown.resize(wide / 2, markdown.heightForWidth(wide / 2));
    markdown.arrange(); // shown or rendered, it arranges itself; here it is neither
    EXPECT_EQ(tables[0]->width(), wide / 2) << "the table takes the width offered and scrolls";
    EXPECT_EQ(tables[0]->widget()->width(), wide) << "its columns are not squeezed";
}

// The pixel delta is left empty, as with a plain mouse wheel, so the angle alone counts. Qt gives
// 120 for one notch, and a negative y for turning down.
QWheelEvent wheel(QPoint angle, Qt::KeyboardModifiers modifiers) {
    return QWheelEvent(QPointF(10, 10), QPointF(10, 10), QPoint(), angle, Qt::NoButton, modifiers,
                       Qt::NoScrollPhase, false);
}

// The darkest pixel of a strip of a picture: a chevron drawn there shows in it.
int darkest(const QImage& image, const QRect& strip) {
    // Starts at the lightness of white, the highest there is, so any darker pixel replaces it.
    int least = 255;
    for (int y = strip.top(); y <= strip.bottom(); ++y)
        for (int x = strip.left(); x <= strip.right(); ++x)
            least = std::min(least, image.pixelColor(x, y).lightness());
    return least;
}

TEST(PadMarkdown, AWideTableScrollsWithShiftAndTheWheelAndShowsItHasMore) {
    Surface sheet;
    // Made with new because the sheet, as its parent, deletes it.
    PadMarkdown& markdown =
        *new PadMarkdown("| Item | Seats | Cost | Support | Term | Owner |\n"
                         "|---|---:|---:|---|---|---|\n"
                         "| Pilot | 3 | $12,400 | Email only | One year | Procurement |\n"
                         "| Rollout | 40 | $96,000 | Phone and email | Three years | Finance |",
                         13.5, Paper::faint, Paper::accent, &sheet);
    // 240 for the text and 10 on either side.
    sheet.resize(260, markdown.heightForWidth(240) + 20);
    markdown.setGeometry(10, 10, 240, markdown.heightForWidth(240));
    sheet.show();
    markdown.arrange();
    PadTable* table = childrenOf<PadTable>(&markdown).value(0);
    ASSERT_TRUE(table);
    QScrollBar* bar = table->horizontalScrollBar();
    // The table has to overflow, or the cues and scrolling below would have nothing to show.
    ASSERT_GT(table->widget()->width(), table->width());
    EXPECT_FALSE(table->moreBefore());
    EXPECT_TRUE(table->moreAfter());
    // Rendered at scale 2 for smoother strokes, then reduced to the sheet's size so that the
    // strips below are in widget coordinates.
    QImage image = RenderToPng::render(sheet, 2).scaled(sheet.size());
    RenderToPng::save(sheet, renders + "/wide-table-start@2x.png", 2);
    // The table's trailing edge on the sheet: the markdown sits at 10. The strip covers four
    // columns and leaves the last three before the edge out.
    const int right = 10 + table->width();
    // The text under the fade is nearly paper; only the chevron is dark there.
    EXPECT_LT(darkest(image, QRect(right - 7, 12, 4, 20)), 170) << "a chevron at the trailing edge";

    // The wheel alone scrolls the page, not the table.
    QWheelEvent plain = wheel({0, -120}, Qt::NoModifier);
    QCoreApplication::sendEvent(table->viewport(), &plain);
    EXPECT_FALSE(plain.isAccepted());
    EXPECT_EQ(bar->value(), 0);
    // Shift and the wheel turned down scroll it towards its end; turned up, back.
    QWheelEvent down = wheel({0, -120}, Qt::ShiftModifier);
    QCoreApplication::sendEvent(table->viewport(), &down);
    EXPECT_TRUE(down.isAccepted());
    EXPECT_GT(bar->value(), 0);
    EXPECT_TRUE(table->moreBefore());
    // More notches than the table needs. The bar stops at its maximum, so the surplus changes
    // nothing.
    for (int i = 0; i < 20; ++i) {
        QWheelEvent more = wheel({0, -120}, Qt::ShiftModifier);
        QCoreApplication::sendEvent(table->viewport(), &more);
    }
    // The bar's end is the part of the content that does not fit in the viewport.
    EXPECT_EQ(bar->value(), table->widget()->width() - table->viewport()->width());
    EXPECT_FALSE(table->moreAfter()) << "at its end nothing lies past the trailing edge";
    image = RenderToPng::render(sheet, 2).scaled(sheet.size());
    RenderToPng::save(sheet, renders + "/wide-table-end@2x.png", 2);
    // The mirror of the first strip: three columns in from the edge at 10, and four wide.
    EXPECT_LT(darkest(image, QRect(13, 12, 4, 20)), 170) << "the chevron moved to the leading edge";
    QWheelEvent up = wheel({0, 120}, Qt::ShiftModifier);
    QCoreApplication::sendEvent(table->viewport(), &up);
    EXPECT_TRUE(table->moreAfter());

    // A table that fits scrolls nowhere and shows no cue.
    PadMarkdown narrow("| A | B |\n|---|---|\n| 1 | 2 |", 13.5, Paper::faint, Paper::accent);
    narrow.resize(240, narrow.heightForWidth(240));
    narrow.arrange();
    PadTable* small = childrenOf<PadTable>(&narrow).value(0);
    ASSERT_TRUE(small);
    EXPECT_FALSE(small->moreAfter());
    QWheelEvent ignored = wheel({0, -120}, Qt::ShiftModifier);
    QCoreApplication::sendEvent(small->viewport(), &ignored);
    // An event the table has no use for must stay unaccepted, so that the page around it can
    // scroll instead.
    EXPECT_FALSE(ignored.isAccepted());
}

// A sample of every block on paper, for a look.
TEST(PadMarkdown, RenderOfEveryBlock) {
    // Covers the cases that need special care too: a list with odd numbers, marks inside code, an
    // empty cell and a column mixing numbers with "n/a".
    const QString text =
        "## Where we are\n\n"
        "The vendor quoted **$12,400**, see [the deck](https://example.com) and `pricing.md`; "
        "the old offer is ~~gone~~ *for now*.\n\n"
        "- seats for the whole team\n- support in our time zone\n\n"
        "3. agree the price\n7. sign\n9. start the pilot\n\n"
        "```\nquote = seats * 1200 + support  # **unstyled**\n```\n\n"
        "| Item | Seats | Cost |\n|---|---|---|\n| Pilot | 10 | $12,400 |\n| Support | | +15% |\n"
        "| Training | 2 | n/a |";
    Surface sheet;
    // Declared after the sheet, so it is destroyed first and leaves its parent. The other way
    // round the sheet would delete an object on the stack.
    PadMarkdown markdown(text, 13.5, Paper::faint, Paper::accent, &sheet);
    markdown.setGeometry(36, 10, 300, markdown.heightForWidth(300));
    // 36 on the left, 300 for the text and 10 on the right make 346.
    sheet.resize(346, markdown.height() + 20);
    ASSERT_TRUE(RenderToPng::save(sheet, renders + "/every-block@2x.png", 2));
    const QImage image = RenderToPng::render(sheet);
    EXPECT_EQ(image.size(), sheet.size());
    // The table's top rule is drawn in ink across the grid.
    const QList<PadTable*> tables = childrenOf<PadTable>(&markdown);
    ASSERT_EQ(tables.size(), 1);
    // Read after the renders above, because rendering is what arranges the blocks here. The point
    // is on the table's top row, 20 in from its left side.
    const QPoint ruleAt = tables[0]->mapTo(&sheet, QPoint(20, 0));
    const QColor rule = image.pixelColor(ruleAt);
    // 60 darker than the sheet is asked for so that a pale line of the grid is not taken for the
    // rule.
    EXPECT_LT(rule.lightness(), Paper::sheet.lightness() - 60) << "the strong rule above the table";
}

} // namespace
