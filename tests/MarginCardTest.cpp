/*
 * Checks a notebook card as a widget, from the log record behind it to its pixels and clicks. A
 * case appends JSON records to the log of its call, has NotebookLog fold them in, and builds a
 * MarginCard from the resulting note. Clicks lead to new records, which the case reads back from
 * the file, and the card is set again from the folded note when the log reports a change. Fold
 * states, arrival marks, the opener and the main bundle are shared by the whole process, so SetUp
 * prepares them before each case.
 */
#include "ui/notebook/MarginCard.h"

#include "model/PreviewModel.h"
#include "notebook/NotebookLog.h"
#include "notebook/PageMemory.h"
#include "platform/Bundle.h"
#include "platform/Clock.h"
#include "platform/Opener.h"
#include "support/TempHome.h"
#include "ui/DesktopWindow.h"
#include "ui/RenderToPng.h"
#include "ui/notebook/CardParts.h"
#include "ui/notebook/InkText.h"
#include "ui/notebook/PadMarkdown.h"
#include "ui/paper/Paper.h"
#include "ui/paper/PencilButton.h"
#include "ui/paper/Surface.h"
#include "ui/paper/WorkingDots.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace {

const QString renders = QStringLiteral(KIV_BUILD_DIR "/renders/cards");
constexpr int cardWidth = 340;

// Stands in for the real opener: it keeps the URLs in order and reports success, so a case can
// check what a click would have opened without a browser starting.
class FakeOpener : public Opener {
public:
    bool open(const QUrl& url) override {
        opened.append(url);
        return true;
    }
    QList<QUrl> opened;
};

// The cast picks the 64-bit constructor of QJsonValue; on 64-bit Linux the bare literal is a long,
// which would be ambiguous between the number types. The fixed time keeps the record the same from
// run to run.
QJsonObject noteRecord(const QString& id, const QString& title, const QString& body) {
    return {
        {"type", "note"}, {"id", id}, {"title", title}, {"body", body}, {"at", qint64(1'800'000'000'000)}};
}

// The children of a type; paper kit widgets have no meta-object of their own, so findChildren cannot
// tell them apart.
template<typename T> QList<T*> childrenOf(const QWidget* widget) {
    QList<T*> found;
    // findChildren goes through the whole subtree, not just the direct children, and its order is
    // kept. The reasons case relies on that order when it picks buttons by index.
    for (QWidget* child : widget->findChildren<QWidget*>()) {
        if (auto* typed = dynamic_cast<T*>(child)) found.append(typed);
    }
    return found;
}

// A notebook under the test's data root, followed through calls/current by a preview-mode model.
class CardTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int counter = 0;
        Bundle::setMainForTesting(KIV_BUNDLE_DIR);
        // Fold states and arrival marks are kept by note id, and ids such as "x1" and "l1" come
        // back in several cases.
        PageMemory::forgetAll();
        // A new name for each case gives it a log of its own, so records of an earlier case are
        // not folded into this one.
        call_ = QStringLiteral("card-test-%1").arg(++counter);
        const QString root = TempHome::processDataRoot();
        QDir().mkpath(root + "/calls/" + call_);
        QFile current(root + "/calls/current");
        ASSERT_TRUE(current.open(QIODevice::WriteOnly | QIODevice::Truncate));
        current.write(call_.toUtf8() + '\n');
        current.close();
        // calls/current has to be written and closed by now, since it tells the model which call
        // to follow.
        model_ = std::make_unique<PreviewModel>(false);
        // The opener is a member of the fixture, so TearDown takes the shared pointer back before
        // the object is gone.
        Opener::setShared(&opener_);
    }
    void TearDown() override { Opener::setShared(nullptr); }

    NotebookLog& log() { return model_->notebookLog(); }

    // Writes records as the agent side would and folds them; unless `arriving`, the cards count as
    // having arrived long ago.
    void write(const QList<QJsonObject>& records, bool arriving = false) {
        QFile file(NotebookLog::url(call_));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
        for (const QJsonObject& record : records)
            file.write(QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n');
        file.close();
        // Folds the new records at once, so that note() finds them straight after this call.
        log().poll();
        // This forgets the fold states too, so a case that writes a second time must not count on
        // cards remembered as unfolded.
        if (!arriving) PageMemory::forgetAll();
    }

    PadNote note(const QString& id) {
        const auto found = log().note(id);
        // An unknown id fails the case here but still returns an empty note, so the rest of the
        // case can run instead of reading an empty optional.
        EXPECT_TRUE(found.has_value()) << id.toStdString();
        return found.value_or(PadNote());
    }

    // The last record in the log.
    QJsonObject lastRecord() {
        QFile file(NotebookLog::url(call_));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        // Each record ends with a newline. Without trimmed() the split would yield an empty last
        // piece, and that would be parsed in place of the record.
        const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
        return QJsonDocument::fromJson(lines.last()).object();
    }
    // The cases compare this count before and after a click, so the records they wrote themselves
    // do not matter.
    int recordCount() {
        QFile file(NotebookLog::url(call_));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return int(file.readAll().trimmed().split('\n').size());
    }

    // A card as the page holds it: redrawn from the folded card whenever the notebook changes.
    std::unique_ptr<MarginCard> card(const QString& id, CardOptions options = {}) {
        auto view = std::make_unique<MarginCard>(*model_, note(id), options);
        MarginCard* raw = view.get();
        // The card is the context object of the connection, so it ends with the card and the
        // lambda cannot run on a deleted one. When the note is no longer in the log, as after a
        // delete, the card keeps what it last showed.
        QObject::connect(&log(), &NotebookLog::entriesChanged, raw, [this, raw] {
            if (const auto current = log().note(raw->noteId())) raw->setNote(*current);
        });
        // No layout holds the card here, so it gets its height from its own heightForWidth.
        view->resize(cardWidth, view->heightForWidth(cardWidth));
        return view;
    }

    // The card on ruled paper, as on the page, saved under the build folder for a look.
    QImage render(MarginCard& view, const QString& name) {
        Surface sheet;
        // Room for 10 on each side of the card; inRender and the mark check add the same 10.
        sheet.resize(cardWidth + 20, view.heightForWidth(cardWidth) + 20);
        QWidget* oldParent = view.parentWidget();
        view.setParent(&sheet);
        view.setGeometry(10, 10, cardWidth, view.heightForWidth(cardWidth));
        // setParent hides a widget, so the card has to be shown again before it is painted.
        view.show();
        // The dots follow a clock that stands still here, so their animation does not move between
        // the two renders.
        for (WorkingDots* dots : childrenOf<WorkingDots>(&view))
            dots->setClock(&clock_);
        RenderToPng::save(sheet, renders + "/" + name + "@2x.png", 2);
        // This second render is at single scale, so a position in the card plus the 10 of the
        // margin is a pixel in the image. The one saved above at double scale is not used for
        // checks.
        const QImage image = RenderToPng::render(sheet);
        image.save(renders + "/" + name + ".png");
        // The sheet would delete the card together with its other children, although the caller
        // still owns it, so the card has to leave before the sheet goes out of scope.
        view.setParent(oldParent);
        return image;
    }

    QString call_;
    std::unique_ptr<PreviewModel> model_;
    FakeOpener opener_;
    ManualClock clock_{1'800'000'000'000};
};

// The record is taken by value, so the caller's copy stays as it was and calls can be nested, as
// actionsCard does for actions and links.
QJsonObject withItems(QJsonObject record, const QString& key, const QJsonArray& items) {
    record.insert(key, items);
    return record;
}

QJsonObject vote(const QString& id, const QString& direction, const QString& source,
                 const QString& reason = {}) {
    QJsonObject record{{"type", "vote"}, {"note", id}, {"vote", direction}, {"source", source}};
    // Without a reason the key is left out altogether instead of being written empty.
    if (!reason.isEmpty()) record.insert("reason", reason);
    return record;
}

// The index counts from 0 in the "actions" array of the card, so 1 in actionsCard is "Draft a
// follow-up".
QJsonObject actionState(const QString& id, int index, const QString& state, const QString& text) {
    return {{"type", "action"}, {"note", id}, {"index", index}, {"state", state}, {"text", text}};
}

// Whether some pixel in the area is within `tolerance` of the colour on each channel.
bool showsColour(const QImage& image, const QRect& area, const QColor& colour, int tolerance = 24) {
    // The area is cut to the image first, so a frame that reaches past the edge is fine and one
    // wholly outside gives false. QRect counts bottom and right as inside, hence "<=". One pixel
    // is enough: with a tolerance of 24, a channel of 200 matches from 176 to 224.
    for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y) {
        for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right()); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - colour.red()) <= tolerance &&
                std::abs(pixel.green() - colour.green()) <= tolerance &&
                std::abs(pixel.blue() - colour.blue()) <= tolerance)
                return true;
        }
    }
    return false;
}

// A widget's frame in the render of its card (drawn 10 in from the sheet's corner).
QRect inRender(const QWidget* widget, const MarginCard& view) {
    // mapTo needs the card to be a parent of the widget at some level. A widget at (30, 5) in the
    // card is found at (40, 15) in the image.
    return QRect(widget->mapTo(&view, QPoint(0, 0)) + QPoint(10, 10), widget->size());
}

// The blank line is what counts: it ends the lead that a folded card shows, and gives the card
// something to fold away.
const QString twoParagraphs = QStringLiteral("The vendor quoted **$12,400** for the pilot.\n\n"
                                             "The second paragraph holds the detail: three seats, one year.");

TEST_F(CardTest, PlainCardRender) {
    write({noteRecord("n1", "Ask about the rollout date",
                      "They said **next week**, but the plan says *May*.")});
    auto view = card("n1");
    EXPECT_FALSE(view->foldable());
    // isHidden is the right question here: the card has not been shown, so isVisible would be
    // false for its children whatever their own state.
    EXPECT_TRUE(view->foldBox()->isHidden());
    EXPECT_FALSE(view->title()->clickable()) << "a card that does not fold has a plain title";
    const QImage image = render(*view, "plain");
    EXPECT_EQ(image.width(), cardWidth + 20);
    EXPECT_TRUE(showsColour(image, inRender(view->title(), *view), Paper::ink, 10)) << "the title in ink";
    EXPECT_FALSE(showsColour(image, image.rect(), Paper::alert, 30)) << "no alert colour on a plain card";
}

TEST_F(CardTest, AlertCardIsRedWithItsMarkAndCloud) {
    QJsonObject alert = noteRecord("a1", "Legal hasn't approved this clause", twoParagraphs);
    alert.insert("alert", true);
    write({alert});
    auto view = card("a1");
    ASSERT_TRUE(view->foldable());
    EXPECT_FALSE(view->foldBox()->isHidden());
    // The frames checked from here on are in the coordinates of the card, before it is moved onto
    // the sheet for the render.
    const QRectF mark = view->alertMarkFrame();
    EXPECT_EQ(mark.size(), QSizeF(15, 13));
    // The fold box stands 6 below the mark, moved right by 1 from the margin column's trailing edge.
    EXPECT_EQ(view->foldBox()->geometry().top(), int(mark.bottom() + 6));
    EXPECT_EQ(view->foldBox()->geometry().left(), MarginCard::marginWidth - 17 + 1);
    // The text keeps its place: the cloud reaches 8 into the gap.
    EXPECT_EQ(view->title()->mapTo(view.get(), QPoint()).x(), MarginCard::marginWidth + MarginCard::gap);
    EXPECT_EQ(view->cloudFrame().left(), MarginCard::marginWidth + MarginCard::gap - 8);

    const QImage image = render(*view, "alert");
    EXPECT_TRUE(showsColour(image, inRender(view->title(), *view), Paper::alert, 10)) << "the title in red";
    // The mark is known by its frame and not as a widget, so inRender cannot be used and the 10 is
    // added by hand.
    const QRect markInRender = mark.toRect().translated(10, 10);
    EXPECT_TRUE(showsColour(image, markInRender, Paper::alert, 40)) << "the triangle";
}

TEST_F(CardTest, FoldedShowsTheLeadAndUnfoldedTheWholeBodyWithSources) {
    write({withItems(noteRecord("f1", "Pilot pricing", twoParagraphs), "sources",
                     {"Vendor deck, slide 4", "*Pricing sheet* 2025"})});
    auto folded = card("f1");
    EXPECT_EQ(folded->body()->text(), "The vendor quoted **$12,400** for the pilot.");
    EXPECT_TRUE(folded->title()->clickable());
    EXPECT_EQ(folded->title()->toolTip(), "Show the detail");
    EXPECT_EQ(folded->foldBox()->toolTip(), "Show the detail");
    EXPECT_EQ(folded->sources().size(), 2);
    // isHidden tells just the widget's own flag, so a source also counts as hidden when the row
    // that holds it is.
    EXPECT_TRUE(folded->sources().first()->isHidden() ||
                folded->sources().first()->parentWidget()->isHidden())
        << "sources only show unfolded";
    render(*folded, "folded");

    auto unfolded = card("f1", {.startsUnfolded = true});
    EXPECT_TRUE(unfolded->unfolded());
    EXPECT_EQ(unfolded->body()->text(), twoParagraphs);
    EXPECT_EQ(unfolded->title()->toolTip(), "Fold");
    EXPECT_TRUE(PageMemory::isUnfolded("f1")) << "unfolding is mirrored into the page memory";
    // The margin of 30 asks for real extra text, the second paragraph and the sources, and not a
    // few pixels of spacing.
    EXPECT_GT(unfolded->heightForWidth(cardWidth), folded->heightForWidth(cardWidth) + 30);
    render(*unfolded, "unfolded");

    // Folding by the fold box; a card made again keeps the fold state of the page memory.
    QTest::mouseClick(unfolded->foldBox(), Qt::LeftButton);
    EXPECT_FALSE(unfolded->unfolded());
    EXPECT_FALSE(PageMemory::isUnfolded("f1"));
    // This card kept its own fold state while the other one was folded and unfolded. The click
    // unfolds it and updates the page memory, which is where the new card in the last check gets
    // its state.
    QTest::mouseClick(folded->title(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(folded->unfolded());
    EXPECT_TRUE(card("f1")->unfolded());
}

TEST_F(CardTest, OptionsChosenOpenAndDropped) {
    // The second option has no "state" and is the open one, next to one chosen and one dropped.
    // Each lists different sides: both pros and cons, or pros alone.
    const QJsonArray options{
        QJsonObject{{"name", "Buy the pilot"},
                    {"state", "chosen"},
                    {"pros", QJsonArray{"fast", "cheap"}},
                    {"cons", QJsonArray{"lock-in"}}},
        QJsonObject{{"name", "Build it ourselves"}, {"pros", QJsonArray{"control"}}},
        QJsonObject{{"name", "Wait a quarter"}, {"state", "dropped"}, {"pros", QJsonArray{"no cost"}}},
    };
    write({withItems(noteRecord("o1", "Three ways forward", ""), "options", options)});
    auto view = card("o1");
    EXPECT_TRUE(view->body()->isHidden()) << "an empty body leaves its item out";
    const QImage image = render(*view, "options");
    // The chosen option's tick is drawn in the tick colour.
    const QRect optionsArea = inRender(view->options(), *view);
    // Just the first 12 by 20 pixels of the options are searched, where the tick of the first
    // option stands, so the same colour further on cannot satisfy the check.
    EXPECT_TRUE(showsColour(image, QRect(optionsArea.topLeft(), QSize(12, 20)), Paper::tick, 40));
    EXPECT_EQ(view->options()->items().size(), 3);
}

} // namespace

namespace {

// Holds two "do" actions so that one can be running while the other still waits, and a second link
// with an empty title to show what is left of its text.
QJsonObject actionsCard() {
    const QJsonArray actions{
        QJsonObject{{"type", "copy"}, {"label", "Copy the quote"}, {"text", "$12,400"}},
        QJsonObject{{"type", "email"}, {"label", "Draft a follow-up"}, {"to", "ada@example.com"}},
        QJsonObject{
            {"type", "open"}, {"label", "Open the contract"}, {"url", "https://example.com/contract"}},
        QJsonObject{{"type", "do"}, {"label", "Compare with last year"}, {"prompt", "Compare the quote"}},
        QJsonObject{
            {"type", "do"}, {"label", "Summarise for the team"}, {"prompt", "Write a three-line summary"}},
    };
    const QJsonArray links{QJsonObject{{"title", "Vendor deck"}, {"url", "https://example.com/deck"}},
                           QJsonObject{{"title", ""}, {"url", "https://example.com/untitled"}}};
    return withItems(
        withItems(noteRecord("x1", "Next steps on the pilot", twoParagraphs), "actions", actions), "links",
        links);
}

} // namespace

TEST_F(CardTest, ActionsInEachStateAndLinks) {
    // Actions 0 and 4 get no state record and stay on offer, while 1 is done, 2 has failed and 3
    // is running. The cards below therefore show the four situations side by side.
    write({actionsCard(), actionState("x1", 1, "done", "Draft opened"), actionState("x1", 2, "failed", ""),
           actionState("x1", 3, "running", "")});
    for (const bool unfolded : {false, true}) {
        auto view = card("x1", {.startsUnfolded = unfolded});
        const QList<SuggestedAction*> actions = view->actions();
        ASSERT_EQ(actions.size(), 5);
        EXPECT_EQ(actions[0]->row()->ink().text(), "Copy the quote →");
        EXPECT_EQ(actions[0]->row()->toolTip(), "Copies it to the clipboard");
        EXPECT_EQ(actions[1]->row()->ink().text(), "✓ Draft opened");
        // The failed record came with an empty text, so the message falls back to the label of the
        // action. The done action above shows the text of its record instead.
        EXPECT_EQ(actions[2]->row()->ink().text(), "✗ Couldn't: Open the contract. Try again →");
        EXPECT_FALSE(actions[3]->running()->isHidden());
        EXPECT_TRUE(actions[3]->row()->isHidden());
        EXPECT_TRUE(actions[3]->prompt()->isHidden()) << "a running action shows no prompt";
        // Of the two "do" actions this one follows the fold state; the prompt of the running one
        // stays hidden in both rounds of the loop.
        EXPECT_EQ(actions[4]->prompt()->isHidden(), !unfolded) << "the prompt shows only unfolded";
        EXPECT_EQ(actions[4]->row()->toolTip(), "Kiv does this now: Write a three-line summary");

        const QList<SeeLink*> links = view->links();
        ASSERT_EQ(links.size(), 2);
        EXPECT_EQ(links[0]->ink().text(), "see Vendor deck");
        EXPECT_EQ(links[1]->ink().text(), "see ") << "a link without a title shows only \"see \"";
        EXPECT_EQ(links[0]->toolTip(), "https://example.com/deck");

        const QImage image = render(*view, unfolded ? "actions-unfolded" : "actions-folded");
        EXPECT_TRUE(showsColour(image, inRender(actions[1]->row(), *view), Paper::tick, 30))
            << "done in tick";
        EXPECT_TRUE(showsColour(image, inRender(actions[2]->row(), *view), Paper::alert, 30))
            << "failed in red";
        EXPECT_TRUE(showsColour(image, inRender(actions[0]->row(), *view), Paper::accent, 30));
    }
}

TEST_F(CardTest, ALinkWiderThanTheColumnWrapsInsteadOfBeingCut) {
    const QJsonArray links{
        QJsonObject{{"title", "Review notes"}, {"url", "https://example.com/notes"}},
        QJsonObject{{"title", "The migration guide for the second release of the payments card a"},
                    {"url", "https://example.com/guide"}}};
    write({withItems(noteRecord("l1", "Where the migration stands", "Two steps are left."), "links", links)});
    auto view = card("l1");
    // The card has not been shown, so it is laid out by hand before the positions of its links are
    // read.
    view->arrange();
    const QList<SeeLink*> shown = view->links();
    ASSERT_EQ(shown.size(), 2);
    // geometry() is relative to the parent, so the checks below measure both links against this
    // one row.
    QWidget* row = shown[1]->parentWidget();
    for (SeeLink* link : shown) {
        const QRect inRow = link->geometry();
        // QRect::right is left + width - 1, so a link that ends exactly at the edge of the row has
        // right equal to width - 1.
        EXPECT_LE(inRow.right(), row->width() - 1) << "inside the links row";
        EXPECT_GE(inRow.height(), link->heightForWidth(inRow.width())) << "as tall as its wrapped text";
        // Checks both ways at once: the long link must take more than one line, and the short one
        // must not.
        EXPECT_EQ(link->ink().lineCount(inRow.width()) > 1, link == shown[1]);
    }
    EXPECT_EQ(shown[1]->width(), row->width()) << "the long link takes the row and wraps";
    EXPECT_EQ(shown[1]->ink().text(), "see The migration guide for the second release of the payments card a")
        << "every word kept";
    render(*view, "long-link");
}

TEST_F(CardTest, ThumbsDownRecordsAVoteAndAsksWhy) {
    write({noteRecord("t1", "Their budget closes in June", "")});
    auto view = card("t1");
    EXPECT_EQ(view->thumbs()->down()->toolTip(), "Not useful");
    // The vote is written by this click, before a reason is given, so it stands even when the row
    // of reasons is left alone.
    QTest::mouseClick(view->thumbs()->down(), Qt::LeftButton);
    EXPECT_EQ(lastRecord().value("vote").toString(), "down");
    EXPECT_EQ(lastRecord().value("source").toString(), "thumb");
    EXPECT_FALSE(lastRecord().contains("reason"));
    // The row opens for the card on which the click was made; the vote itself has come back
    // through the log by now, which is why the thumb is lit.
    EXPECT_TRUE(view->pickingReason());
    EXPECT_FALSE(view->reasons()->isHidden());
    EXPECT_TRUE(view->thumbs()->down()->lit());
    EXPECT_EQ(view->thumbs()->down()->toolTip(), "Not useful (click to clear)");
    const QImage image = render(*view, "reasons");
    EXPECT_TRUE(showsColour(image, inRender(view->thumbs()->down(), *view), Paper::alert, 40))
        << "lit in red";

    // A reason records a down vote with it and puts the row away.
    const QList<PencilButton*> buttons = childrenOf<PencilButton>(view->reasons());
    QStringList titles;
    for (const PencilButton* button : buttons)
        titles.append(button->text());
    // The order matters to the rest of the case, which takes "too late" as the third button and
    // "skip" as the last.
    EXPECT_EQ(titles, QStringList({"wrong", "already known", "too late", "not relevant", "not my thread",
                                   "too many", "skip"}));
    // The log gets the key "too_late", while the button and the tool tip show the words "too
    // late".
    QTest::mouseClick(buttons[2], Qt::LeftButton);
    EXPECT_EQ(lastRecord().value("reason").toString(), "too_late");
    EXPECT_EQ(lastRecord().value("vote").toString(), "down");
    EXPECT_EQ(lastRecord().value("source").toString(), "thumb");
    EXPECT_FALSE(view->pickingReason());
    EXPECT_EQ(view->thumbs()->down()->toolTip(), "Not useful: too late");

    // The lit thumbs down clears the vote; once more votes down and asks again.
    QTest::mouseClick(view->thumbs()->down(), Qt::LeftButton);
    // Clearing is itself a record, with the vote "none"; once it is folded in, the note has no
    // vote at all.
    EXPECT_EQ(lastRecord().value("vote").toString(), "none");
    EXPECT_FALSE(view->note().vote.has_value());
    EXPECT_FALSE(view->pickingReason());
    QTest::mouseClick(view->thumbs()->down(), Qt::LeftButton);
    EXPECT_TRUE(view->pickingReason());

    // "skip" writes nothing and keeps the down vote without a reason.
    const int before = recordCount();
    QTest::mouseClick(childrenOf<PencilButton>(view->reasons()).last(), Qt::LeftButton);
    EXPECT_EQ(recordCount(), before);
    EXPECT_FALSE(view->pickingReason());
    // The vote is an optional bool: false is a vote down and an empty one is no vote, which is why
    // the cleared state above is checked with has_value.
    EXPECT_EQ(view->note().vote, false);
}

TEST_F(CardTest, ThumbsUpVotesAndClearsWhateverGaveTheVote) {
    write({noteRecord("u1", "Shared card", ""), vote("u1", "up", "share")});
    auto view = card("u1");
    EXPECT_EQ(view->thumbs()->up()->toolTip(), "Useful: you shared it with the call");
    // The vote came from a share, yet the lit thumb clears it like one of its own, and the
    // clearing is recorded with the source "thumb". The tool tip then drops the mention of the
    // call.
    QTest::mouseClick(view->thumbs()->up(), Qt::LeftButton);
    EXPECT_EQ(lastRecord().value("vote").toString(), "none");
    EXPECT_EQ(lastRecord().value("source").toString(), "thumb");
    EXPECT_EQ(view->thumbs()->up()->toolTip(), "Useful");
    QTest::mouseClick(view->thumbs()->up(), Qt::LeftButton);
    EXPECT_EQ(lastRecord().value("vote").toString(), "up");
    EXPECT_EQ(view->thumbs()->up()->toolTip(), "Useful (click to clear)");
}

TEST_F(CardTest, ReasonsScreenshotOpensTheRowOnlyForADownVote) {
    write({noteRecord("r1", "Down", ""), vote("r1", "down", "thumb", "not_my_thread"),
           noteRecord("r2", "Up", ""), vote("r2", "up", "thumb"), noteRecord("r3", "None", "")});
    // The option opens the row just for a note that is voted down, even when a reason was already
    // given. An up vote, no vote, or the same card without the option leaves it closed.
    auto down = card("r1", {.showsReasons = true});
    EXPECT_TRUE(down->pickingReason());
    EXPECT_EQ(down->thumbs()->down()->toolTip(), "Not useful: not my thread");
    EXPECT_FALSE(card("r2", {.showsReasons = true})->pickingReason());
    EXPECT_FALSE(card("r3", {.showsReasons = true})->pickingReason());
    EXPECT_FALSE(card("r1")->pickingReason());
}

TEST_F(CardTest, ALinkOpensAndInfersAVoteOnlyWhenTheCardHasNone) {
    write({actionsCard()});
    auto view = card("x1");
    const int before = recordCount();
    QTest::mouseClick(view->links()[0], Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_EQ(opener_.opened.size(), 1);
    EXPECT_EQ(opener_.opened[0], QUrl("https://example.com/deck"));
    // Following the link adds exactly one record, the vote inferred from it, and its source "link"
    // keeps it apart from a click on the thumb.
    EXPECT_EQ(recordCount(), before + 1);
    EXPECT_EQ(lastRecord().value("vote").toString(), "up");
    EXPECT_EQ(lastRecord().value("source").toString(), "link");

    // The card has a vote now: following a link again opens it and records nothing.
    QTest::mouseClick(view->links()[1], Qt::LeftButton, {}, QPoint(2, 5));
    EXPECT_EQ(opener_.opened.size(), 2);
    EXPECT_EQ(recordCount(), before + 1);
}

TEST_F(CardTest, ALinkThatIsNoWebPageOpensNothingButStillCounts) {
    // The scheme has to match as a whole: "httpx" begins like "http" but is a different one, so
    // nothing reaches the opener. The click is still recorded as interest in the card.
    write({withItems(noteRecord("l1", "Odd link", ""), "links",
                     {QJsonObject{{"title", "handler"}, {"url", "httpx:/etc/passwd"}}})});
    auto view = card("l1");
    QTest::mouseClick(view->links()[0], Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(opener_.opened.isEmpty());
    EXPECT_EQ(lastRecord().value("source").toString(), "link");
}

TEST_F(CardTest, ShareMarkFollowsTheShare) {
    write({noteRecord("s1", "Share me", ""), noteRecord("s2", "Shared", ""),
           QJsonObject{{"type", "share"}, {"note", "s2"}, {"state", "posted"}},
           noteRecord("s3", "Failed", ""),
           QJsonObject{{"type", "share"}, {"note", "s3"}, {"state", "failed"}, {"text", "not on a call"}}});
    auto open = card("s1");
    EXPECT_EQ(open->shareMark()->toolTip(), "Share with everyone on the call");
    EXPECT_TRUE(open->shareMark()->isEnabled());
    EXPECT_TRUE(open->failedShare()->isHidden());
    // A share in progress is state of the model and not a record in the log, so the card has to
    // follow the model for this as well as the notebook.
    model_->setSharing({"s1"});
    EXPECT_EQ(open->shareMark()->toolTip(), "Sharing…");
    EXPECT_FALSE(open->shareMark()->isEnabled()) << "no second share while one runs";
    render(*open, "sharing");
    model_->setSharing({});

    auto posted = card("s2");
    EXPECT_EQ(posted->shareMark()->toolTip(), "Shared with everyone on the call");
    EXPECT_FALSE(posted->shareMark()->isEnabled());
    const QImage image = render(*posted, "shared");
    EXPECT_TRUE(showsColour(image, inRender(posted->shareMark(), *posted), Paper::tick, 40))
        << "filled, in tick";
    // The caller owns the menu that makeMenu returns, hence the unique_ptr.
    std::unique_ptr<QMenu> menu(posted->makeMenu());
    QStringList items;
    for (const QAction* action : menu->actions())
        items.append(action->text());
    // A divider is an action with an empty text, which is the "" between Copy and Delete.
    EXPECT_EQ(items, QStringList({"Copy", "", "Delete"})) << "a posted card is not offered for sharing again";

    auto failed = card("s3");
    EXPECT_FALSE(failed->failedShare()->isHidden());
    // The middle of the message, "not on a call", is the text of the failed share record.
    EXPECT_EQ(failed->failedShare()->ink().text(), "✗ Couldn't share: not on a call. Try again →");
    const QImage failedImage = render(*failed, "share-failed");
    EXPECT_TRUE(showsColour(failedImage, inRender(failed->failedShare(), *failed), Paper::alert, 30));
    model_->setSharing({"s3"});
    EXPECT_TRUE(failed->failedShare()->isHidden()) << "hidden while a new share runs";
    model_->setSharing({});
    std::unique_ptr<QMenu> failedMenu(failed->makeMenu());
    // The failed share puts the sharing entry back, so the menu has one item more than that of the
    // posted card.
    EXPECT_EQ(failedMenu->actions().size(), 4) << "Copy, Share with the Call, a divider, Delete";
    EXPECT_EQ(failedMenu->actions()[1]->text(), "Share with the Call");
}

TEST_F(CardTest, MenuCopiesTheTitleAndDetailAndDeletes) {
    const QJsonArray options{QJsonObject{{"name", "Buy"}, {"state", "chosen"}}};
    write({withItems(noteRecord("c1", "Options only", ""), "options", options),
           noteRecord("c2", "Title only", ""), noteRecord("c3", "With body", "Body text")});
    // A card without a body copies its options as a Markdown list, with a tick after the chosen
    // one. With neither body nor options the title stands alone, without blank lines after it.
    const std::pair<const char*, const char*> cases[] = {
        {"c1", "Options only\n\n- **Buy** ✓"}, {"c2", "Title only"}, {"c3", "With body\n\nBody text"}};
    for (const auto& [id, copied] : cases) {
        auto view = card(id);
        std::unique_ptr<QMenu> menu(view->makeMenu());
        // trigger() runs an action without opening the menu. Copy is the first entry and Delete
        // the last, for which the other entries do not matter.
        menu->actions().first()->trigger();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QString(copied)) << id;
    }
    const int before = recordCount();
    auto view = card("c3");
    std::unique_ptr<QMenu> menu(view->makeMenu());
    EXPECT_EQ(recordCount(), before) << "copying is not recorded";
    menu->actions().last()->trigger();
    EXPECT_EQ(lastRecord().value("type").toString(), "delete");
    // The delete is a record like the others; folding it in takes the note out of the notebook,
    // although its earlier records were written to the same log.
    EXPECT_FALSE(log().note("c3").has_value());
}

TEST_F(CardTest, MenuIsLightWhateverTheDesktop) {
    write({noteRecord("m1", "A card", "Body")});
    auto view = card("m1");
    std::unique_ptr<QMenu> menu(view->makeMenu());
    // One colour of the background and, next, one of the disabled text are compared, since
    // disabled entries have a palette group of their own that could keep the colours of the
    // desktop.
    EXPECT_EQ(menu->palette().color(QPalette::Window), DesktopWindow::lightPalette().color(QPalette::Window));
    EXPECT_EQ(menu->palette().color(QPalette::Disabled, QPalette::Text),
              DesktopWindow::lightPalette().color(QPalette::Disabled, QPalette::Text));
    // Marks the first entry, so that the saved picture also shows how a highlighted one looks.
    menu->setActiveAction(menu->actions().first());
    // The menu has not been opened, so it gets its size here before it is rendered.
    menu->resize(menu->sizeHint());
    ASSERT_TRUE(RenderToPng::save(*menu, QStringLiteral(KIV_BUILD_DIR "/renders/menus/card-menu@2x.png"), 2));
}

TEST_F(CardTest, AnArrivingCardFadesInOnceOnScreen) {
    // Passing true keeps the arrival mark that write would otherwise forget, and without it the
    // card would be settled from the start.
    write({noteRecord("z1", "Just arrived", "")}, true);
    ASSERT_TRUE(PageMemory::isArriving("z1"));
    auto view = card("z1");
    EXPECT_FALSE(view->settled());
    ASSERT_NE(view->graphicsEffect(), nullptr);
    view->show();
    EXPECT_FALSE(PageMemory::isArriving("z1")) << "its fade-in took the mark";
    // qWaitFor keeps the event loop running, so the fade can advance, and it returns as soon as
    // the card has settled. The 3 seconds are a limit, not a fixed delay.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->settled(); }, 3000));
    // The effect has to be gone after the fade, not just fully opaque.
    EXPECT_EQ(view->graphicsEffect(), nullptr);

    // With the mark forgotten, the same note stands for one that arrived long ago.
    PageMemory::forgetAll();
    auto later = card("z1");
    EXPECT_TRUE(later->settled()) << "a card drawn after its arrival is opaque from the start";
}

TEST_F(CardTest, SetNoteUpdatesInPlace) {
    write({noteRecord("p1", "Before", "")});
    auto view = card("p1");
    // Kept to compare the pointer later: the same title widget has to take the new text, so
    // setNote may not rebuild it.
    InkText* title = view->title();
    // The revise record names the note it changes and carries a new title and options, neither of
    // which the card showed before.
    write({QJsonObject{{"type", "revise"},
                       {"note", "p1"},
                       {"title", "After"},
                       {"options", QJsonArray{QJsonObject{{"name", "New option"}}}}}});
    view->setNote(note("p1"));
    EXPECT_EQ(view->title(), title);
    EXPECT_EQ(view->title()->ink().text(), "After");
    // The note had no options when the card was built, so their part of the card has to appear
    // during the update.
    EXPECT_FALSE(view->options()->isHidden());
    EXPECT_EQ(view->options()->items().size(), 1);
}

TEST_F(CardTest, ShareMarkAndActionsRunThroughTheModel) {
    write({actionsCard()});
    auto view = card("x1");
    // In preview mode a share is posted at once.
    QTest::mouseClick(view->shareMark(), Qt::LeftButton);
    EXPECT_TRUE(view->note().share && view->note().share->posted);
    // Sharing counts as a vote too, and its source tells it from a thumb or a link.
    EXPECT_EQ(view->note().voteSource, "share");
    EXPECT_FALSE(view->shareMark()->isEnabled());

    // No waiting is needed after this click: the record, the clipboard and the new text of the row
    // are in place when mouseClick returns.
    QTest::mouseClick(view->actions()[0]->row(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(lastRecord().value("type").toString(), "action");
    EXPECT_EQ(lastRecord().value("state").toString(), "done");
    EXPECT_EQ(view->actions()[0]->row()->ink().text(), "✓ Copied");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "$12,400");
    const int before = recordCount();
    QTest::mouseClick(view->actions()[0]->row(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(recordCount(), before) << "a done action takes no more clicks";
}

TEST_F(CardTest, UnfoldingEasesTheCardToItsNewHeightInThePage) {
    write({noteRecord("h1", "Pilot pricing", twoParagraphs)});
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    // The layout makes the page the parent of the card, and the page deletes it at the end, so the
    // unique_ptr has to give it up.
    MarginCard* view = card("h1").release();
    layout->addWidget(view);
    // The stretch takes up the spare height, so the card keeps its own height and does not fill
    // the 400 of the page.
    layout->addStretch();
    page.resize(cardWidth, 400);
    page.show();
    const int folded = view->height();
    QTest::mouseClick(view->foldBox(), Qt::LeftButton);
    QSet<int> heights;
    QElapsedTimer elapsed;
    elapsed.start();
    // Samples the height about every 10 ms for half a second while qWait keeps the event loop
    // running. The set collects the different heights met on the way.
    while (elapsed.elapsed() < 500) {
        QTest::qWait(10);
        heights.insert(view->height());
    }
    const int unfolded = view->height();
    EXPECT_GT(unfolded, folded + 30);
    EXPECT_EQ(unfolded, view->heightForWidth(view->width())) << "it settles at the unfolded height";
    // With the folded and the unfolded height taken out, what remains was seen in between. A card
    // that jumped straight to its new height would leave the set empty.
    heights.remove(folded);
    heights.remove(unfolded);
    EXPECT_FALSE(heights.isEmpty()) << "heights in between while it eases";
}
