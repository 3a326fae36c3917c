/*
 * Checks the card texts and decisions in CardRules: folding, thumbs and their reasons, action
 * rows, and sharing. Three tables drive parameterised tests, which compare a row's inputs with its
 * expected results. The last three tests use fixed values and build up a note or action state step
 * by step. The checks call the rules directly with values made here, so no window, process or log
 * is involved.
 */
#include "notebook/CardRules.h"

#include <gtest/gtest.h>

namespace {

using CardRules::Thumb;

// The lead is the text expected to stay visible when folded, and foldable says whether there is
// more text beneath it.
struct FoldCase {
    const char* name;
    const char* body;
    const char* lead;
    bool foldable;
};

// A blank line ends the lead, while a single newline does not. Only blanks after the first
// paragraph leave nothing to fold. A blank first paragraph counts as one: "   \n\nThe text" gives
// an empty lead and is still foldable.
const FoldCase foldCases[] = {
    {"empty", "", "", false},
    {"oneParagraph", "Just one paragraph.", "Just one paragraph.", false},
    {"oneParagraphThenBlankLines", "One paragraph.\n\n\n", "One paragraph.", false},
    {"twoParagraphs", "First.\n\nSecond.", "First.", true},
    {"twoLinesNoBlank", "First line\nsecond line", "First line\nsecond line", false},
    {"spacesAround", "  \n First. \n\nSecond.", "First.", true},
    {"blankFirstParagraph", "   \n\nThe text", "", true},
    {"onlyBlanks", "  \n\n  ", "", false},
};

class Fold : public ::testing::TestWithParam<FoldCase> {};

TEST_P(Fold, LeadAndFoldability) {
    const FoldCase& c = GetParam();
    EXPECT_EQ(CardRules::lead(c.body), QString(c.lead));
    EXPECT_EQ(CardRules::foldable(c.body), c.foldable);
}

// The row name becomes part of the test name, so it must be unique within the table and hold only
// letters and digits.
INSTANTIATE_TEST_SUITE_P(CardRules, Fold, ::testing::ValuesIn(foldCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Holds the vote before the click, the thumb clicked, the vote to write (no value means clear it)
// and whether the reasons are then offered.
struct ThumbCase {
    const char* name;
    std::optional<bool> vote;
    Thumb thumb;
    std::optional<bool> writes;
    bool picking;
};

// Clicking the thumb that already matches the vote clears it. The reasons open only when the click
// sets a down vote, so down on down clears it and leaves them closed.
const ThumbCase thumbCases[] = {
    {"noneUp", std::nullopt, Thumb::Up, true, false},
    {"noneDown", std::nullopt, Thumb::Down, false, true},
    {"upUpClears", true, Thumb::Up, std::nullopt, false},
    {"upDown", true, Thumb::Down, false, true},
    {"downUp", false, Thumb::Up, true, false},
    {"downDownClears", false, Thumb::Down, std::nullopt, false},
};

class ThumbTable : public ::testing::TestWithParam<ThumbCase> {};

TEST_P(ThumbTable, ClickWritesAndShowsTheReasons) {
    const ThumbCase& c = GetParam();
    const CardRules::ThumbClick click = CardRules::thumbClick(c.vote, c.thumb);
    EXPECT_EQ(click.vote, c.writes);
    EXPECT_EQ(click.picking, c.picking);
}

INSTANTIATE_TEST_SUITE_P(CardRules, ThumbTable, ::testing::ValuesIn(thumbCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct HelpCase {
    const char* name;
    std::optional<bool> vote;
    const char* source;
    const char* reason;
    const char* up;
    const char* down;
};

// The source changes the up text only for read_aloud, action and share. Other sources fall back to
// the text that offers clearing. A down reason replaces that offer, with its underscores shown as
// spaces.
const HelpCase helpCases[] = {
    {"noVote", std::nullopt, "", "", "Useful", "Not useful"},
    {"thumbUp", true, "thumb", "", "Useful (click to clear)", "Not useful"},
    {"linkUp", true, "link", "", "Useful (click to clear)", "Not useful"},
    {"otherSourceUp", true, "", "", "Useful (click to clear)", "Not useful"},
    {"readAloud", true, "read_aloud", "", "Useful: you read it out", "Not useful"},
    {"action", true, "action", "", "Useful: you used its action", "Not useful"},
    {"share", true, "share", "", "Useful: you shared it with the call", "Not useful"},
    {"downNoReason", false, "thumb", "", "Useful", "Not useful (click to clear)"},
    {"downWithReason", false, "thumb", "not_my_thread", "Useful", "Not useful: not my thread"},
};

class ThumbHelp : public ::testing::TestWithParam<HelpCase> {};

TEST_P(ThumbHelp, TextsFollowTheVoteAndItsSource) {
    const HelpCase& c = GetParam();
    PadNote note;
    note.vote = c.vote;
    note.voteSource = c.source;
    note.reason = c.reason;
    EXPECT_EQ(CardRules::thumbHelp(note, Thumb::Up), QString(c.up));
    EXPECT_EQ(CardRules::thumbHelp(note, Thumb::Down), QString(c.down));
    // An optional without a value equals neither true nor false, so the noVote row expects both
    // thumbs unlit.
    EXPECT_EQ(CardRules::thumbLit(note, Thumb::Up), c.vote == true);
    EXPECT_EQ(CardRules::thumbLit(note, Thumb::Down), c.vote == false);
}

INSTANTIATE_TEST_SUITE_P(CardRules, ThumbHelp, ::testing::ValuesIn(helpCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Both the stored values and their order are pinned. Votes are recorded with these values, so
// changing one affects more than the button's title.
TEST(CardRules, ReasonsInOrderWithLowerCaseTitles) {
    QStringList values, titles;
    for (const CardRules::Reason& reason : CardRules::reasons()) {
        values.append(reason.value);
        titles.append(reason.buttonTitle());
    }
    EXPECT_EQ(values, QStringList({"wrong", "already_known", "too_late", "not_relevant", "not_my_thread",
                                   "too_many"}));
    EXPECT_EQ(titles, QStringList({"wrong", "already known", "too late", "not relevant", "not my thread",
                                   "too many"}));
}

// Fills the same fields for each kind, so a difference in the results below comes from the kind
// alone.
PadAction action(PadAction::Kind kind) {
    PadAction a;
    a.kind = kind;
    a.label = "Label";
    a.url = "https://example.com/x";
    a.prompt = "Look it up";
    return a;
}

TEST(CardRules, ActionRowsHelpAndPrompt) {
    const PadAction run = action(PadAction::Kind::Run);
    using Phase = PadActionState::Phase;
    // Without a state the row invites a click. A message in the state replaces the label: Done
    // with "Copied" reads "✓ Copied", while an empty message falls back to "Label".
    EXPECT_EQ(CardRules::actionRowText(run, std::nullopt), "Label →");
    EXPECT_EQ(CardRules::actionRowText(run, PadActionState{Phase::Running, ""}), "Label…");
    EXPECT_EQ(CardRules::actionRowText(run, PadActionState{Phase::Done, ""}), "✓ Label");
    EXPECT_EQ(CardRules::actionRowText(run, PadActionState{Phase::Done, "Copied"}), "✓ Copied");
    EXPECT_EQ(CardRules::actionRowText(run, PadActionState{Phase::Failed, ""}),
              "✗ Couldn't: Label. Try again →");
    EXPECT_EQ(CardRules::actionRowText(run, PadActionState{Phase::Failed, "Kiv's scripts aren't installed"}),
              "✗ Kiv's scripts aren't installed. Try again →");

    EXPECT_EQ(CardRules::actionHelp(action(PadAction::Kind::Copy)), "Copies it to the clipboard");
    EXPECT_EQ(CardRules::actionHelp(action(PadAction::Kind::Email)),
              "Opens a draft in your mail app. Nothing is sent.");
    EXPECT_EQ(CardRules::actionHelp(action(PadAction::Kind::Open)), "https://example.com/x");
    EXPECT_EQ(CardRules::actionHelp(run), "Kiv does this now: Look it up");

    // The prompt needs a Run action, an unfolded card and no finished run. The three checks below
    // break one condition each.
    EXPECT_TRUE(CardRules::showsPrompt(run, std::nullopt, true));
    EXPECT_FALSE(CardRules::showsPrompt(run, std::nullopt, false)) << "folded";
    EXPECT_FALSE(CardRules::showsPrompt(run, PadActionState{Phase::Done, ""}, true)) << "once it ran";
    EXPECT_FALSE(CardRules::showsPrompt(action(PadAction::Kind::Copy), std::nullopt, true))
        << "not a do action";
}

TEST(CardRules, SharingTextsAndWhenTheyShow) {
    // A fresh note has no share, so its mark depends on the second argument alone.
    PadNote note;
    EXPECT_FALSE(CardRules::showsShareMark(note, false));
    EXPECT_TRUE(CardRules::showsShareMark(note, true));
    EXPECT_TRUE(CardRules::offersShare(note, true));
    EXPECT_FALSE(CardRules::failedShareLine(note, false));

    // The same note moves from untried to failed to posted, so each block relies on the share set
    // just before it.
    note.share = PadShare::failed("Pavix didn't answer");
    EXPECT_TRUE(CardRules::showsShareMark(note, false)) << "a tried share keeps its mark";
    EXPECT_TRUE(CardRules::offersShare(note, true)) << "a failed share may be tried again";
    EXPECT_EQ(CardRules::failedShareLine(note, false), "✗ Couldn't share: Pavix didn't answer. Try again →");
    EXPECT_FALSE(CardRules::failedShareLine(note, true)) << "hidden while a new share runs";

    // Posting is final: the mark stays, but neither a new share nor a retry line is offered.
    note.share = PadShare::makePosted();
    EXPECT_TRUE(CardRules::showsShareMark(note, false));
    EXPECT_FALSE(CardRules::offersShare(note, true));
    EXPECT_FALSE(CardRules::failedShareLine(note, false));

    // The first flag means already shared, the second that a share is running.
    EXPECT_EQ(CardRules::shareHelp(true, false), "Shared with everyone on the call");
    EXPECT_EQ(CardRules::shareHelp(false, true), "Sharing…");
    EXPECT_EQ(CardRules::shareHelp(false, false), "Share with everyone on the call");
    EXPECT_EQ(CardRules::foldHelp(true), "Fold");
    EXPECT_EQ(CardRules::foldHelp(false), "Show the detail");
}

} // namespace
