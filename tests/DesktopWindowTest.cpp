/*
 * Checks how a window is placed, decorated, remembered and kept on top, and how a light menu is
 * drawn when the application's palette is dark. Placement is tested first as plain arithmetic on
 * rectangles, from a table of cases. The window tests then place, show and let events run before
 * asking for the frame, because the decoration is known only after that. The menu test draws into
 * an image and judges it by the lightness of its pixels.
 */
#include "ui/DesktopWindow.h"

#include "platform/Defaults.h"
#include "ui/RenderToPng.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QStyleFactory>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

const QString renders = QStringLiteral(KIV_BUILD_DIR "/renders/menus");

// Lets the window system report the decoration, as it does once a window is up.
void settle() {
    QTest::qWait(20);
}

// One row of the table: the frame asked for, the usable areas with the primary screen first, the
// smallest size allowed and the frame that must come out.
struct KeptCase {
    const char* name;
    QRect frame;
    QList<QRect> areas;
    QSize minimum;
    QRect kept;
};

// The usable part runs from y 30 to 800 and from x 0 to 1280, where the monitor below begins.
const QRect laptop(0, 30, 1280, 770); // a panel holds the top 30
const QRect monitor(1280, 0, 1920, 1080);

// Size is settled before position. A 900 high frame shrinks to the laptop's 770, and one 400 wide
// at x 1100 would end at 1500, so it moves left to 1280 - 400 = 880. The minimum beats the area:
// in 250 by 300 the frame still gets 322 by 385, with its top left corner held inside. A frame on
// no screen goes to the first area, where y 2000 becomes 800 - 600 = 200.
const KeptCase keptCases[] = {
    {"InsideStays", {700, 90, 380, 630}, {laptop}, {322, 385}, {700, 90, 380, 630}},
    {"TitleBarAboveTheTopComesDown", {1059, -20, 382, 655}, {laptop}, {322, 385}, {898, 30, 382, 655}},
    {"PastTheRightEdgeMovesLeft", {1100, 100, 400, 500}, {laptop}, {322, 385}, {880, 100, 400, 500}},
    {"TallerThanTheAreaShrinks", {100, 0, 400, 900}, {laptop}, {322, 385}, {100, 30, 400, 770}},
    {"NeverBelowTheMinimum", {100, 100, 200, 200}, {{0, 0, 250, 300}}, {322, 385}, {0, 0, 322, 385}},
    {"OnTheScreenItMostlyCovers",
     {3000, 500, 400, 600},
     {laptop, monitor},
     {322, 385},
     {2800, 480, 400, 600}},
    {"OnNoScreenGoesToThePrimary",
     {-3000, 2000, 400, 600},
     {laptop, monitor},
     {322, 385},
     {0, 200, 400, 600}},
    {"NoScreenAtAllLeavesItAlone", {-5, -5, 400, 600}, {}, {322, 385}, {-5, -5, 400, 600}},
};

class KeptOnScreen : public testing::TestWithParam<KeptCase> {};

TEST_P(KeptOnScreen, Places) {
    const KeptCase& c = GetParam();
    EXPECT_EQ(DesktopWindow::keptOnScreen(c.frame, c.areas, c.minimum), c.kept);
}

// Each row's name becomes part of a test name, so it must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(DesktopWindow, KeptOnScreen, testing::ValuesIn(keptCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DesktopWindow, GivesTheTitleToTheWindowManagerAndNeverTakesTheFocusByMapping) {
    QWidget window;
    // Set beforehand so that the check below shows DesktopWindow taking the flag off again.
    window.setWindowFlag(Qt::FramelessWindowHint);
    DesktopWindow desktop(&window, "Settings", "KivSettingsTest");
    EXPECT_EQ(window.windowTitle(), "Settings");
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::FramelessWindowHint))
        << "the window manager draws the title";
    EXPECT_TRUE(window.testAttribute(Qt::WA_ShowWithoutActivating));
}

TEST(DesktopWindow, SavesTheFrameUnderItsNameAndRestoresIt) {
    // A frame left from an earlier run would win over place(), as the second half of this test
    // relies on.
    Defaults::standard().remove("frame.KivDebugTest");
    {
        QWidget window;
        auto* desktop = new DesktopWindow(&window, "Debug", "KivDebugTest");
        desktop->place({60, 70, 420, 400});
        desktop->present(false);
        settle();
        EXPECT_EQ(desktop->frame(), QRect(60, 70, 420, 400)) << "the frame, decoration included";
        // The offscreen platform's decoration is 2 px wide: the client area lies inside.
        EXPECT_EQ(window.geometry(), QRect(62, 72, 416, 396));
        // QWidget::move() sets the corner of the frame, not of the client area, so the saved frame
        // starts at 80, 90 and keeps its 420 by 400.
        window.move(80, 90);
        window.hide();
    }
    EXPECT_EQ(Defaults::standard().frame("KivDebugTest"), QRect(80, 90, 420, 400));
    QWidget again;
    auto* desktop = new DesktopWindow(&again, "Debug", "KivDebugTest");
    // The rectangle given here is only a default: the frame saved under the same name takes its
    // place.
    desktop->place({0, 0, 300, 300});
    EXPECT_EQ(desktop->frame(), QRect(80, 90, 420, 400));
    Defaults::standard().remove("frame.KivDebugTest");
}

TEST(DesktopWindow, StaysOnTopWithoutLeavingItsPlace) {
    QWidget window;
    auto* desktop = new DesktopWindow(&window, "Pavix Notebook", QString());
    desktop->place({100, 100, 400, 500});
    desktop->present(false);
    settle();
    // Changing window flags through Qt hides a visible window, so the checks for visibility and an
    // unchanged frame guard against doing it that way.
    desktop->setStaysOnTop(true);
    settle();
    EXPECT_TRUE(desktop->staysOnTop());
    EXPECT_TRUE(window.isVisible()) << "the native window is not made anew";
    EXPECT_EQ(desktop->frame(), QRect(100, 100, 400, 500));
    desktop->setStaysOnTop(false);
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

// The lightest and darkest pixels of a part of a picture.
struct Span {
    // The limits start out crossed, so the first pixel sets both. An area without pixels leaves
    // them at 0 and 255.
    int lightest = 0;
    int darkest = 255;
};
Span span(const QImage& image, const QRect& area) {
    Span s;
    // QRect's bottom and right are the last pixels inside it, hence <= in both loops. The area
    // must lie within the image.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const int l = image.pixelColor(x, y).lightness();
            s.lightest = std::max(s.lightest, l);
            s.darkest = std::min(s.darkest, l);
        }
    return s;
}

// Whatever the desktop's palette (here the app's own dark one), a light menu draws dark enabled
// text, grey disabled text that is not embossed, a visible box for an unchecked item and a tick
// for a checked one.
TEST(DesktopWindow, LightMenusOnADarkDesktop) {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(40, 38, 46));
    dark.setColor(QPalette::WindowText, QColor(236, 234, 240));
    dark.setColor(QPalette::Text, QColor(236, 234, 240));
    dark.setColor(QPalette::Base, QColor(30, 28, 35));
    const QPalette before = QApplication::palette();
    QApplication::setPalette(dark);

    QMenu menu;
    DesktopWindow::useLightAppearance(&menu);
    QAction* enabled = menu.addAction("Transcript");
    QAction* unchecked = menu.addAction("Always on Top");
    unchecked->setCheckable(true);
    QAction* checked = menu.addAction("Stays Checked");
    checked->setCheckable(true);
    checked->setChecked(true);
    QAction* disabled = menu.addAction("Clear All Notes");
    disabled->setEnabled(false);
    menu.addSeparator();
    QAction* hovered = menu.addAction("Settings…");
    menu.setActiveAction(hovered);
    // The menu is never shown, so it needs its size from here before it is drawn and its rows are
    // measured.
    menu.resize(menu.sizeHint());
    // Drawn at double scale and then brought back to the menu's own size, so that actionGeometry()
    // can be used as pixel positions.
    const QImage image = RenderToPng::render(menu, 2).scaled(menu.size());
    RenderToPng::save(menu, renders + "/light-menu@2x.png", 2);
    // The palette belongs to the whole application. It has to stay dark until both pictures are
    // drawn and then go back for later tests.
    QApplication::setPalette(before);

    const QColor ground = image.pixelColor(menu.width() / 2, menu.actionGeometry(enabled).bottom() - 1);
    EXPECT_GT(ground.lightness(), 230) << "a light ground";
    // Leaves out the 24 pixels at the left where boxes and ticks are drawn, so that only the text
    // is measured.
    const QRect text = menu.actionGeometry(enabled).adjusted(24, 2, 0, -2);
    EXPECT_LT(span(image, text).darkest, 110) << "enabled text is dark";
    const Span grey = span(image, menu.actionGeometry(disabled).adjusted(24, 2, 0, -2));
    // Disabled text has to fall in a band: with enabled text at 30 and a ground of 245, its
    // darkest pixel must lie above 70 and below 215.
    EXPECT_GT(grey.darkest, span(image, text).darkest + 40) << "disabled text is lighter than enabled";
    EXPECT_LT(grey.darkest, ground.lightness() - 30) << "but readable";
    EXPECT_LE(grey.lightest, ground.lightness() + 2) << "and not embossed with a light shadow";
    const QRect box = menu.actionGeometry(unchecked);
    EXPECT_LT(span(image, QRect(box.left(), box.top(), 24, box.height())).darkest, 200)
        << "an unchecked item shows its empty box";
    const QRect tick = menu.actionGeometry(checked);
    // Trims 4 pixels from the left, top and bottom of the column, so that the outline of the box
    // is less likely to pass for the tick. The limit of 120 is also stricter than the 200 for an
    // empty box.
    EXPECT_LT(span(image, QRect(tick.left(), tick.top(), 24, tick.height()).adjusted(4, 4, 0, -4)).darkest,
              120)
        << "a checked item shows its tick";
    const QColor highlight = image.pixelColor(menu.width() - 8, menu.actionGeometry(hovered).center().y());
    // A difference of 255 needs blue at its full value and no red at all, so this rules out the
    // pure colour, while the next line asks for a clear lead of blue.
    EXPECT_LT(highlight.blue() - highlight.red(), 255) << highlight.name().toStdString();
    EXPECT_GT(highlight.blue(), highlight.red() + 60) << "the item under the pointer in the accent blue";
}

} // namespace
