/*
 * Feeds a notebook page with log lines written to disk and checks what it shows. The fixture sets
 * up a call folder, c1, and a PreviewModel. append() adds JSON records to that call's log and
 * polls it by hand, so the page can be inspected as soon as it returns. Tests then read the page's
 * items, card frames, headings and scroll bar. Where a scroll, move or fade is animated they wait
 * with waitFor or qWait, because the widget reaches its final state later than the layout does.
 */
#include "ui/notebook/NotebookView.h"

#include "core/KivHome.h"
#include "model/Notebook.h"
#include "model/PreviewModel.h"
#include "notebook/NotebookLog.h"
#include "notebook/PageMemory.h"
#include "platform/Bundle.h"
#include "platform/Defaults.h"
#include "support/TempHome.h"
#include "support/Wait.h"
#include "ui/RenderToPng.h"
#include "ui/notebook/IconButton.h"
#include "ui/notebook/NotebookHeader.h"
#include "ui/notebook/PaperText.h"
#include "ui/notebook/Popover.h"
#include "ui/notebook/RecapPeek.h"
#include "ui/notebook/TopicHeading.h"
#include "ui/paper/Paper.h"
#include "ui/paper/Surface.h"

#include <QDir>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Milliseconds since the epoch, and an exact minute. The clear record further down writes this
// value plus 1000 as a literal, so the two have to change together.
const qint64 t0 = 1'767'225'600'000;

// Builds one log record and the newline that ends it. Values go in without JSON escaping, so an id
// or body must hold no quote, backslash or line break. The two-string arg() fills %1 and %2 in one
// pass, and %1 is used twice: id "a" also gets the title "Card a".
QByteArray card(const QString& id, qint64 at = t0,
                const QString& body = "A card body long enough to wrap onto two lines in a narrow page.") {
    return QStringLiteral(R"({"type":"note","id":"%1","title":"Card %1","body":"%2","at":%3})")
               .arg(id, body)
               .arg(at)
               .toUtf8() +
           "\n";
}

QByteArray topic(const QString& title, qint64 at = t0) {
    return QStringLiteral(R"({"type":"topic","title":"%1","at":%2})").arg(title).arg(at).toUtf8() + "\n";
}

class NotebookViewTest : public testing::Test {
protected:
    // Stored state outlives a test, so the calls folder, the docked setting and PageMemory are
    // cleared first. Without forgetAll() a heading known from an earlier test would appear without
    // its fade. The call folder and the file that names it are written before the model is made.
    void SetUp() override {
        root = KivHome::root();
        QDir(root + "/calls").removeRecursively();
        Defaults::standard().remove("notebookDocked");
        PageMemory::forgetAll();
        QDir().mkpath(root + "/calls/c1");
        QFile current(root + "/calls/current");
        ASSERT_TRUE(current.open(QIODevice::WriteOnly));
        current.write("c1\n");
        current.close();
        model = std::make_unique<PreviewModel>(false);
    }
    // The view was built from references to the model and its notebook, so it has to go first.
    void TearDown() override {
        view.reset();
        model.reset();
        QDir(root + "/calls").removeRecursively();
        Defaults::standard().remove("notebookDocked");
    }
    // Append mode creates the log on first use and later adds after the records already there, so
    // a test can call this repeatedly. The explicit poll() is what lets tests look at the page on
    // the next line without waiting. A failed ASSERT here leaves this helper, not the test that
    // called it.
    void append(const QByteArray& lines) {
        QFile log(root + "/calls/c1/notebook.jsonl");
        ASSERT_TRUE(log.open(QIODevice::Append));
        log.write(lines);
        log.close();
        model->notebookLog().poll();
    }
    // Replaces the view of an earlier call, which makes references from that call invalid. The
    // exposure check is an EXPECT because gtest's ASSERT macros need a function that returns void.
    NotebookView& open(const QSize& size = {420, 600}) {
        view = std::make_unique<NotebookView>(*model, model->notebook());
        view->resize(size);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return *view;
    }
    // A topic and a dozen cards: more than a 500-point page shows.
    NotebookView& openLongPage() {
        QByteArray many = topic("Scope");
        for (int i = 0; i < 12; ++i)
            many += card(QString::number(i));
        append(many);
        return open({420, 500});
    }
    QScrollBar* bar() const { return view->scrollArea()->verticalScrollBar(); }
    // True as well when there is nothing to scroll, as 0 == 0, so it says something only about a
    // page longer than its window.
    bool atEnd() const { return bar()->value() == bar()->maximum(); }

    QString root;
    std::unique_ptr<PreviewModel> model;
    std::unique_ptr<NotebookView> view;
};

TEST_F(NotebookViewTest, EmptyLogHasOnlyTheEndMarker) {
    NotebookView& page = open();
    EXPECT_TRUE(page.items().isEmpty());
    EXPECT_TRUE(page.startStamp()->isHidden());
    EXPECT_EQ(page.geometry().content, 14 + 1 + 16);
}

TEST_F(NotebookViewTest, CardsBeforeTheFirstTopicSitUnderTheStartStamp) {
    // The first topic goes before every card; only after a clear can cards precede a topic.
    append(topic("Scope", t0) + R"({"type":"clear","at":1767225601000}
)" + card("a", t0 + 2000) +
           topic("Risks", t0 + 60000) + card("b", t0 + 61000));
    NotebookView& page = open();
    ASSERT_FALSE(page.startStamp()->isHidden());
    // The clear and card "a" come one and two seconds after t0, within the same minute, so the
    // text cannot tell which record the stamp is taken from. It does rule out "Risks", which is a
    // full minute later.
    EXPECT_EQ(page.startStamp()->text(), QDateTime::fromMSecsSinceEpoch(t0).toLocalTime().toString("HH:mm"));
    // Card "a", the heading "Risks" and card "b": the clear took the heading "Scope" away.
    ASSERT_EQ(page.items().size(), 3);
    EXPECT_EQ(page.items()[0], page.card("a"));
    // Headings are looked up by section. The cards before the first topic form section 0, which
    // has a stamp and no heading, so "Risks" is 1 although it is the sole heading on the page.
    TopicHeading* heading = page.heading(1);
    ASSERT_TRUE(heading);
    EXPECT_EQ(page.items()[1], heading);
    EXPECT_FALSE(heading->first()) << "a rule and top padding under the start section";
    EXPECT_EQ(heading->title(), "RISKS");
    // The first card starts 12 points closer to the stamp than the spacing of 20.
    EXPECT_EQ(page.cardFrame("a")->top(), 14 + page.startStamp()->height() + 20 - 12);
}

// "Scope" is followed directly by "Risks", so it is the page's first heading and a section without
// cards at once.
TEST_F(NotebookViewTest, ATopicFirstCarriesTheTimeAndHeadsThePage) {
    append(topic("Scope") + topic("Risks") + card("a"));
    NotebookView& page = open();
    EXPECT_TRUE(page.startStamp()->isHidden());
    EXPECT_TRUE(page.heading(0)->first());
    EXPECT_FALSE(page.heading(1)->first());
    EXPECT_EQ(page.items().size(), 3) << "a topic without cards keeps its heading";
}

// Compares widget pointers, not contents: a page that rebuilt its cards on a change would show the
// same text and still fail here.
TEST_F(NotebookViewTest, CardsAreKeptByIdAndUpdatedInPlace) {
    append(topic("Scope") + card("a") + card("b"));
    NotebookView& page = open();
    MarginCard* a = page.card("a");
    MarginCard* b = page.card("b");
    TopicHeading* heading = page.heading(0);
    // One batch holds a new card and a vote on an old one. The vote changes what "a" has to show,
    // yet its widget must stay the same.
    append(card("c") + R"({"type":"vote","note":"a","vote":"up","source":"thumb","at":1}
)");
    EXPECT_EQ(page.card("a"), a);
    EXPECT_EQ(page.card("b"), b);
    EXPECT_EQ(page.heading(0), heading);
    ASSERT_TRUE(page.card("c"));
    append(R"({"type":"delete","note":"b","at":2}
)");
    EXPECT_FALSE(page.card("b"));
    EXPECT_EQ(page.items(), (QList<QWidget*>{heading, a, page.card("c")}));
    // items() lists headings as well as cards, so an empty list means that the clear removed the
    // heading too.
    append(R"({"type":"clear","at":3}
)");
    EXPECT_TRUE(page.items().isEmpty());
}

TEST_F(NotebookViewTest, TheEntryListMovesToItsNewPlacesOverAFewTenthsOfASecond) {
    append(topic("Scope") + card("a") + card("b") + card("c"));
    NotebookView& page = open({420, 700});
    QTest::qWait(800); // the cards have faded in
    MarginCard* c = page.card("c");
    const int before = c->y();
    append(R"({"type":"delete","note":"b","at":2}
)");
    // cardFrame() gives the place the layout has already assigned, while y() is where the widget
    // is at this moment. The test rests on the two differing during the move.
    const int after = page.cardFrame("c")->top();
    ASSERT_LT(after, before);
    EXPECT_EQ(c->y(), before) << "the move starts where the card was";
    // Lands about half-way through the 0.4 s move. Both strict comparisons below hold only while
    // the card is under way, so this wait must stay clearly shorter than the move.
    QTest::qWait(200);
    EXPECT_GT(c->y(), after);
    EXPECT_LT(c->y(), before) << "on its way, easing in and out";
    RenderToPng::save(page, QStringLiteral(KIV_BUILD_DIR "/renders/notebook-page-moving.png"));
    EXPECT_TRUE(waitFor([&] { return c->y() == after; }, 0.6)) << "there after 0.4 s";

    // A card added at the end moves nothing that was there.
    append(card("d"));
    EXPECT_EQ(c->y(), after);
}

TEST_F(NotebookViewTest, FollowsTheNewestCardUntilTheUserScrollsUp) {
    NotebookView& page = openLongPage();
    // Guards the checks below, which a page without overflow would pass with value and maximum
    // both 0.
    ASSERT_GT(bar()->maximum(), 0);
    EXPECT_TRUE(waitFor([&] { return atEnd(); })) << "a new page shows its end";
    append(card("new"));
    EXPECT_FALSE(atEnd()) << "the scroll is animated";
    EXPECT_TRUE(waitFor([&] { return atEnd(); }));
    EXPECT_TRUE(page.following());

    // Moving the bar directly stands in for the user's scrolling: leaving the end switches
    // following off, and coming back near it switches following on.
    bar()->setValue(0);
    EXPECT_FALSE(page.following());
    append(card("unfollowed"));
    // Long enough for an unwanted animated scroll to show itself before the position is read.
    QTest::qWait(400);
    EXPECT_EQ(bar()->value(), 0) << "new cards do not move the page";

    // 20 points short of the end is inside the 24 that count as being there, but atEnd() is still
    // false, so the next card has to cause a real scroll.
    bar()->setValue(bar()->maximum() - 20);
    EXPECT_TRUE(page.following()) << "back within 24 points of the end";
    append(card("followed"));
    EXPECT_TRUE(waitFor([&] { return atEnd(); }));

    // A resize keeps the end in view at once.
    page.resize(420, 450);
    EXPECT_TRUE(waitFor([&] { return atEnd(); }, 0.2));
}

TEST_F(NotebookViewTest, PinnedHeadingShowsItsPaperOnlyOnAScrolledPage) {
    NotebookView& page = openLongPage();
    ASSERT_TRUE(waitFor([&] { return atEnd(); }));
    TopicHeading* heading = page.heading(0);
    EXPECT_TRUE(page.scrolled());
    EXPECT_TRUE(heading->backdropShown());
    // The heading's y is in the coordinates of the scrolled content, so it grows with the bar.
    // With the bar at 300, y plus backdropAbove must be 314 for the heading to stay 14 below the
    // top of the view.
    EXPECT_EQ(heading->y() + TopicHeading::backdropAbove - bar()->value(), 14) << "stuck at the top";
    QDir().mkpath(QStringLiteral(KIV_BUILD_DIR "/renders"));
    RenderToPng::save(page, QStringLiteral(KIV_BUILD_DIR "/renders/notebook-page-pinned.png"));
    bar()->setValue(0);
    EXPECT_FALSE(page.scrolled());
    EXPECT_FALSE(heading->backdropShown());
}

TEST_F(NotebookViewTest, APinnedHeadingCoversTheMarginOfTheCardsUnderIt) {
    // Alert cards that fold: triangles, fold boxes and clouds in the margin column.
    QByteArray many = topic("Risks");
    // In the raw string \n stays two characters, a JSON escape that yields two paragraphs. A real
    // line break there would split the record over two log lines.
    for (int i = 0; i < 10; ++i)
        many +=
            QStringLiteral(
                R"({"type":"note","id":"r%1","title":"Risk %1","body":"First.\n\nSecond.","alert":true,"at":%2})")
                .arg(i)
                .arg(t0)
                .toUtf8() +
            "\n";
    append(many);
    NotebookView& page = open({420, 500});
    ASSERT_TRUE(waitFor([&] { return atEnd(); }));
    QTest::qWait(800); // the cards have faded in
    TopicHeading* heading = page.heading(0);
    ASSERT_TRUE(heading->backdropShown());
    // Half-way between two cards' tops: some card lies under the heading, mark and cloud included.
    bar()->setValue(page.cardFrame("r6")->top() - 20);
    // Rendered at scale 1, so a pixel of the image is a point of the page and the loop below can
    // use widget coordinates. The file saved at scale 2 is just for looking at.
    const QImage shown = RenderToPng::render(page);
    RenderToPng::save(page, QStringLiteral(KIV_BUILD_DIR "/renders/notebook-page-pinned-over-alerts@2x.png"),
                      2);
    // The reference: the same ruled paper at the page's size with nothing on it, so grid lines
    // fall on the same pixels in both pictures.
    QImage paper(page.size(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&paper);
    Surface::paintRuled(painter, QRectF(paper.rect()), Surface::page);
    painter.end();
    // The heading's strip across the page. mapTo() goes through the scrolled content, so the bar's
    // position is already included.
    const QRect band(QPoint(0, heading->mapTo(&page, QPoint(0, 0)).y()),
                     QSize(page.width(), heading->height()));
    // If the strip reached into the header, the header's own pixels would be counted as
    // differences.
    ASSERT_GT(band.top(), page.header()->height());
    int differing = 0;
    // Counts instead of expecting per pixel, so a failure gives one number rather than thousands
    // of messages. QRect::bottom() is the last row inside the rectangle, hence <=.
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = 0; x < TopicHeading::indent; ++x)
            differing += shown.pixel(x, y) != paper.pixel(x, y);
    EXPECT_EQ(differing, 0) << "beside a pinned heading the margin is bare ruled paper";
    // Without a card under the heading, the pixel count would pass for nothing. The bar was set to
    // this card's top less 20, so its shifted top comes out at 20.
    const QRect under = page.cardFrame("r6")->translated(0, -bar()->value());
    EXPECT_LT(under.top(), band.bottom() - 10) << "a card does lie under the heading";
}

TEST_F(NotebookViewTest, RevealScrollsTheCardUnderItsHeading) {
    NotebookView& page = openLongPage();
    ASSERT_TRUE(waitFor([&] { return atEnd(); }));
    model->notebook().show("2", 0);
    // The pinned heading takes up the first 14 points plus its own height, and the card should
    // start right below that. With a card top of 300 and a heading 30 high the bar goes to 256,
    // which puts the card at 44.
    const int target =
        page.cardFrame("2")->top() - 14 - page.heading(0)->headingHeight(page.heading(0)->width());
    EXPECT_TRUE(waitFor([&] { return bar()->value() == target; }));
    // Moves away first, so that the second request for the same card has a distance to cover.
    bar()->setValue(bar()->maximum());
    model->notebook().show("2", 0);
    EXPECT_TRUE(waitFor([&] { return bar()->value() == target; }))
        << "the same card with a new serial scrolls again";
}

TEST_F(NotebookViewTest, FirstUnseenClearsWhenThatCardIsSeen) {
    append(topic("Scope") + card("old"));
    NotebookView& page = open({420, 500});
    // With the page hidden and the notebook docked, the cards that follow count as unseen.
    page.hide();
    model->notebook().dock();
    // Twelve later cards push the first unseen one out of a 500-point page that opens at its end.
    QByteArray arrivals = card("first-unseen");
    for (int i = 0; i < 12; ++i)
        arrivals += card("later-" + QString::number(i));
    append(arrivals);
    ASSERT_EQ(model->notebook().firstUnseen(), "first-unseen");
    page.show();
    ASSERT_TRUE(waitFor([&] { return atEnd(); }));
    EXPECT_EQ(model->notebook().firstUnseen(), "first-unseen") << "other cards do not clear it";
    // Puts the card 100 points below the top of the view. The mark is expected to clear during
    // setValue() itself, as nothing waits before the check.
    bar()->setValue(page.cardFrame("first-unseen")->top() - 100);
    EXPECT_EQ(model->notebook().firstUnseen(), std::nullopt);
}

// The page with a popover laid over it where it opened, as the desktop shows the two.
QImage withPopover(NotebookView& page, Popover& popover) {
    // The popover is a window of its own, so both areas are taken in global coordinates and then
    // shifted by the corner of their union.
    const QRect pageArea(page.mapToGlobal(QPoint()), page.size());
    const QRect popoverArea(popover.mapToGlobal(QPoint()), popover.size());
    const QRect all = pageArea.united(popoverArea);
    // Twice the pixels with a device pixel ratio of 2, so the painter below still works in points
    // and matches the renders at scale 2.
    QImage image(all.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    // A new QImage starts with undefined pixels, and the popover's translucent shadow needs
    // something opaque behind it.
    image.fill(QColor(90, 90, 96));
    QPainter painter(&image);
    painter.drawImage(pageArea.topLeft() - all.topLeft(), RenderToPng::render(page, 2));
    painter.drawImage(popoverArea.topLeft() - all.topLeft(), RenderToPng::render(popover, 2));
    return image;
}

TEST_F(NotebookViewTest, PopoversOpenUnderTheRuleWithAnArrowAndAVisibleEdge) {
    Bundle::setMainForTesting(KIV_BUNDLE_DIR);
    append(topic("Scope") + card("a") + card("b"));
    NotebookView& page = open({420, 640});
    QTest::qWait(800); // the cards have faded in
    NotebookHeader* header = page.header();
    const QString folder = QStringLiteral(KIV_BUILD_DIR "/renders/popovers/");
    QDir().mkpath(folder);

    header->setRecapping(true);
    Popover* recap = header->recapPopover();
    ASSERT_TRUE(recap);
    EXPECT_TRUE(recap->shadowed()) << "offscreen renders keep their alpha, as under a compositor";
    // Compares global coordinates: the tip must be 1 to 4 pixels below the rule and within 1 pixel
    // of the button's middle. It takes the popover as an argument so that all three popovers are
    // held to the same placement.
    auto checkPlace = [&](Popover& popover, QWidget* button) {
        const QPoint tip = popover.mapToGlobal(popover.arrowTip().toPoint());
        EXPECT_GT(tip.y(), header->ruleBottom()) << "clear of the header rule";
        EXPECT_LE(tip.y(), header->ruleBottom() + 4);
        EXPECT_NEAR(tip.x(), button->mapToGlobal(QPoint(button->width() / 2, 0)).x(), 1)
            << "the arrow points at its button";
    };
    checkPlace(*recap, header->recapButton());
    QImage picture = withPopover(page, *recap);
    picture.save(folder + "recap-with-shadow@2x.png");
    const QImage alone = RenderToPng::render(*recap);
    const QRect body = recap->body();
    // Alpha runs to 255, so more than 10 asks for a faint shadow, 4 pixels under the body's last
    // row.
    EXPECT_GT(qAlpha(alone.pixel(body.center().x(), body.bottom() + 4)), 10) << "a shadow below the body";
    EXPECT_EQ(qAlpha(alone.pixel(1, 1)), 0) << "nothing in the corner beside the arrow";
    header->setRecapping(false);

    header->setPeeking(true);
    checkPlace(*header->transcriptPopover(), header->transcriptButton());
    withPopover(page, *header->transcriptPopover()).save(folder + "transcript-with-shadow@2x.png");
    header->setPeeking(false);

    // Without a compositor: shaped to the body and its arrow, with an edge that stands out.
    Popover edged(new RecapPeek(model->recap()), header->recapButton(), false);
    edged.open(header->ruleBottom());
    checkPlace(edged, header->recapButton());
    EXPECT_FALSE(edged.testAttribute(Qt::WA_TranslucentBackground));
    // Moving the top of the mask's bounds up by one row must give the full widget, so the mask may
    // leave out row 0 and no other row or column at the edges.
    EXPECT_EQ(edged.mask().boundingRect().adjusted(0, -1, 0, 0), edged.rect()) << "all but the arrow's tip";
    EXPECT_FALSE(edged.mask().contains(QPoint(1, 1))) << "the corner beside the arrow is cut away";
    withPopover(page, edged).save(folder + "recap-with-edge@2x.png");
    const QImage flat = RenderToPng::render(edged);
    // Taken half-way down the left side, away from the corners and the arrow.
    const QColor edge = flat.pixelColor(edged.body().left(), edged.body().center().y());
    EXPECT_LT(edge.lightness(), Paper::sheet.lightness() - 60) << "a darker border";
    edged.close();
}

TEST_F(NotebookViewTest, ATopicThatArrivesWhileShownFadesIn) {
    append(card("a"));
    NotebookView& page = open();
    // Has to come after open(): the fade is for a topic that arrives on a page already shown. As
    // the first topic it goes before card "a", which is why it is heading 0.
    append(topic("Fresh", t0 + 5000));
    TopicHeading* heading = page.heading(0);
    ASSERT_TRUE(heading);
    EXPECT_LT(heading->opacity(), 1);
    EXPECT_FALSE(PageMemory::isArriving(heading->key())) << "the heading took its key";
    EXPECT_TRUE(waitFor([&] { return heading->opacity() == 1; }, 1.5));
    // Built again (the window's page made anew), the known heading shows at once.
    view.reset();
    NotebookView& again = open();
    // Read without a wait, so a fade that started again would be caught. PageMemory is not part of
    // the view and still knows the heading's key.
    EXPECT_EQ(again.heading(0)->opacity(), 1);
}

} // namespace
