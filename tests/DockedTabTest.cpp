/*
 * Checks the docked tab without a desktop, by drawing it into pictures and by sending it events
 * directly. For the pictures, render() sets up a new tab, saves it and reads the file back, and
 * the tests then probe single pixels, mostly through at(), which counts from the pad's corner. The
 * state has to be set before saving, and a fixed clock is needed where the pulse of the dots
 * matters. The other tests look at the texts, the hover and click handling, the question whether
 * the agent works, repainting and the window flags.
 */
#include "ui/notebook/DockedTab.h"

#include "platform/Clock.h"
#include "ui/RenderToPng.h"
#include "ui/notebook/DockedPad.h"
#include "ui/paper/Paper.h"
#include "ui/paper/WorkingDots.h"

#include <QCoreApplication>
#include <QDir>
#include <QEnterEvent>
#include <QMouseEvent>
#include <cmath>
#include <gtest/gtest.h>

namespace {

const QString renders = QStringLiteral(KIV_BUILD_DIR "/renders");
// The pad's top-left corner inside the tab, while not hovered.
constexpr QPoint pad(8, 5);

// Fractions are cut off, not rounded: at(image, 14, 58.5) reads the pixel at 8 + 14 = 22 and 5 +
// 58 = 63.
QColor at(const QImage& image, qreal x, qreal y) {
    return image.pixelColor(pad.x() + int(x), pad.y() + int(y));
}

// Pixels inside the badge's frame that are drawn in something darker than the paper.
int darkPixels(const QImage& image) {
    // The frame comes from DockedPad itself, so the count follows the badge if its layout moves.
    const QRectF badge = DockedPad::badgeRect(QRectF(QPointF(pad), QSizeF(DockedPad::padSize)), true);
    int count = 0;
    // The right and bottom edges are left out, and each comparison adds 0 or 1 to the count.
    for (int y = int(badge.top()); y < int(badge.bottom()); ++y)
        for (int x = int(badge.left()); x < int(badge.right()); ++x)
            count += image.pixelColor(x, y).lightness() < 140;
    return count;
}

// The name holds the whole path of the picture, not the short name given to render().
struct Render {
    QImage image;
    QString name;
};

// Saves the state twice, enlarged four times and at normal size. The tests get the normal one,
// loaded from its file, so they judge what was really written; the result of the enlarged save is
// not checked.
Render render(const char* name, int unseen, bool working = false, bool alert = false,
              const Clock* clock = nullptr) {
    DockedTab tab;
    tab.setUnseen(unseen);
    tab.pad()->setWorking(working);
    tab.pad()->setAlert(alert);
    // Without a given clock the dots keep their own, and the brightness of working dots would
    // depend on the moment of drawing.
    if (clock) tab.pad()->dots()->setClock(clock);
    RenderToPng::save(tab, renders + "/tab-" + name + "@4x.png", 4);
    const QString path = renders + "/tab-" + name + ".png";
    EXPECT_TRUE(RenderToPng::save(tab, path));
    return {QImage(path), path};
}

// The time when the left dot is at its brightest.
ManualClock peakClock() {
    // The clock takes whole milliseconds: π / 8 seconds is 392.7 ms, rounded to 393.
    return ManualClock(978'307'200'000 + qint64(std::round(M_PI / 8 * 1000)));
}

// Zero drops the count from the sentence. The tooltip gives 150 in full, unlike the badge, which
// stops at 99.
TEST(DockedTab, TooltipSaysHowManyAreNew) {
    EXPECT_EQ(DockedTab::tooltip(0), "Open the Pavix Notebook");
    EXPECT_EQ(DockedTab::tooltip(1), "1 new in the notebook. Click to open it.");
    EXPECT_EQ(DockedTab::tooltip(3), "3 new in the notebook. Click to open it.");
    EXPECT_EQ(DockedTab::tooltip(150), "150 new in the notebook. Click to open it.");
    DockedTab tab;
    tab.setUnseen(3);
    EXPECT_EQ(tab.toolTip(), "3 new in the notebook. Click to open it.");
}

// Zero and negative counts give an empty text, which means no badge.
TEST(DockedTab, BadgeStopsAt99) {
    EXPECT_EQ(DockedPad::badgeText(0), "");
    EXPECT_EQ(DockedPad::badgeText(-2), "");
    EXPECT_EQ(DockedPad::badgeText(1), "1");
    EXPECT_EQ(DockedPad::badgeText(99), "99");
    EXPECT_EQ(DockedPad::badgeText(150), "99");
}

TEST(DockedTab, RendersThePaperPad) {
    const Render none = render("0", 0);
    ASSERT_EQ(none.image.size(), QSize(46, 116));
    EXPECT_EQ(at(none.image, 25, 88), Paper::sheet) << "the sheet";
    EXPECT_EQ(at(none.image, 3, 5), QColor(58, 74, 63)) << "the binding strip";
    // Read in picture coordinates, without at(): x 1 lies 7 px left of the pad.
    EXPECT_EQ(none.image.pixelColor(1, 58).alpha(), 0) << "clear left of the shadow";
    const QColor shadow = none.image.pixelColor(6, 58);
    EXPECT_GT(shadow.alpha(), 0);
    EXPECT_LT(shadow.lightness(), 60);
    const QColor margin = at(none.image, 9, 88);
    EXPECT_GT(margin.red(), margin.green() + 15) << "the red margin rule";
    // This also relies on the resting dots, which lie in the same area, staying lighter than the
    // 140 that darkPixels() counts as dark.
    EXPECT_EQ(darkPixels(none.image), 0) << "no badge below 1";
    EXPECT_LT(at(none.image, 14, 58.5).lightness(), Paper::sheet.lightness()) << "resting dots";
    EXPECT_GT(at(none.image, 14, 58.5).lightness(), 180) << "resting dots are faint";
}

TEST(DockedTab, BadgeShowsTheCountInInk) {
    const Render five = render("5", 5);
    EXPECT_GT(darkPixels(five.image), 20);
    const QColor ring = at(five.image, 10.2, 52.5);
    EXPECT_LT(ring.lightness(), 170) << "the circle's left edge";
    // Ink is nearly neutral, so red and green may differ by less than 25. The alert test asks for
    // more than 60 at the same pixel, so no one colour can pass both.
    EXPECT_LT(std::abs(ring.red() - ring.green()), 25) << "ink, not alert red";

    const Render many = render("120", 120);
    const Render ninetyNine = render("99", 99);
    // Whole pictures are compared, so nothing else on the tab may vary with the count either.
    EXPECT_EQ(many.image, ninetyNine.image) << "150 or 120 draws as 99";
    EXPECT_NE(many.image, five.image);
}

TEST(DockedTab, AlertBadgeIsRed) {
    const Render alert = render("alert", 3, true, true);
    const QColor ring = at(alert.image, 10.2, 52.5);
    EXPECT_GT(ring.red(), ring.green() + 60) << "the circle in the alert colour";
}

// The clock stands at the left dot's peak, so that dot must show almost the full accent colour,
// within 12 per channel. The right one must be lighter, nearer to the paper.
TEST(DockedTab, WorkingDotsPulseInTheAccentColour) {
    const ManualClock clock = peakClock();
    const Render working = render("working", 0, true, false, &clock);
    const QColor left = at(working.image, 14, 58.5);
    EXPECT_NEAR(left.red(), Paper::accent.red(), 12);
    EXPECT_NEAR(left.blue(), Paper::accent.blue(), 12);
    const QColor right = at(working.image, 28, 58.5);
    EXPECT_GT(right.lightness(), left.lightness()) << "the right dot is behind in its pulse";
}

// Events are sent straight to the tab and handled before sendEvent returns, so the tab need not be
// shown and the pad's position can be read at once.
TEST(DockedTab, HoverPullsThePadOutAndAClickAnywhereOpens) {
    DockedTab tab;
    const int rest = tab.pad()->x();
    QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), QPointF(20, 20));
    QCoreApplication::sendEvent(&tab, &enter);
    EXPECT_TRUE(tab.hovering());
    EXPECT_EQ(tab.pad()->x(), rest - 3);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&tab, &leave);
    EXPECT_EQ(tab.pad()->x(), rest);

    int clicks = 0;
    tab.onClick = [&clicks] { ++clicks; };
    // The first point is in the clear strip left of the pad, which starts at x 8, and the second
    // is low on the tab. Both have to count as clicks.
    for (QPointF point : {QPointF(1, 58), QPointF(30, 100)}) {
        QMouseEvent press(QEvent::MouseButtonPress, point, point, Qt::LeftButton, Qt::LeftButton, {});
        // The list of held buttons is empty because the left one is already up when its release is
        // reported.
        QMouseEvent release(QEvent::MouseButtonRelease, point, point, Qt::LeftButton, {}, {});
        QCoreApplication::sendEvent(&tab, &press);
        QCoreApplication::sendEvent(&tab, &release);
    }
    EXPECT_EQ(clicks, 2);
}

TEST(DockedTab, AsksWhetherTheAgentWorksWhenShown) {
    DockedTab tab;
    int asked = 0;
    // Counts the question and answers true in one expression, since the count is at least 1 after
    // the increment.
    tab.working = [&asked](const QDateTime&) { return ++asked > 0; };
    tab.show();
    // Exactly one question, asked by show() itself: no events are processed in between, so a timer
    // could not have asked it.
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(tab.pad()->working());
    EXPECT_TRUE(tab.pad()->dots()->animating());
    tab.hide();
    EXPECT_FALSE(tab.pad()->dots()->animating());
}

// The tab asks once a second whether the agent works; an unchanged answer paints nothing.
TEST(DockedTab, AnUnchangedRefreshPaintsNothing) {
    // Installed on the application, so it sees the events of all objects in this thread, the tab's
    // children included. Returning false lets each event go on to its receiver.
    struct PaintCount : QObject {
        bool eventFilter(QObject*, QEvent* event) override {
            painted += event->type() == QEvent::Paint;
            return false;
        }
        int painted = 0;
    };
    DockedTab tab;
    tab.working = [](const QDateTime&) { return false; };
    tab.show();
    // The first painting after show() has to be over before counting starts, or it would be taken
    // for the work of a refresh.
    QCoreApplication::processEvents();
    PaintCount paints;
    qApp->installEventFilter(&paints);
    tab.refresh();
    tab.refresh();
    // update() merely queues a paint, so the events must be processed before the count means
    // anything.
    QCoreApplication::processEvents();
    qApp->removeEventFilter(&paints);
    EXPECT_EQ(paints.painted, 0);
}

TEST(DockedTab, NeverTakesFocus) {
    DockedTab tab;
    const Qt::WindowFlags flags = tab.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(tab.windowType(), Qt::Tool);
    EXPECT_TRUE(tab.testAttribute(Qt::WA_ShowWithoutActivating));
}

} // namespace
