// The notebook on a real X11 desktop: Xvfb with openbox, a panel holding the top of the screen, and
// xcompmgr where a compositor is wanted. Each outer test runs its inner half in a child process on the
// xcb platform, which drives the real windows and reads what the desktop shows of them (xwininfo,
// xprop, xdotool, pictures of the whole screen in build/renders/desktop).
#include "model/Notebook.h"
#include "model/PreviewModel.h"
#include "notebook/PadRecords.h"
#include "platform/Defaults.h"
#include "support/DesktopSuite.h"
#include "ui/DesktopWindow.h"
#include "ui/Windows.h"
#include "ui/notebook/DockedTab.h"
#include "ui/notebook/IconButton.h"
#include "ui/notebook/NotebookHeader.h"
#include "ui/notebook/NotebookView.h"
#include "ui/notebook/NotebookWindow.h"
#include "ui/notebook/Popover.h"

#include <QApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QScreen>
#include <QWindow>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The Backdrop window in TabFollowsTheCompositor is opened with "-bg magenta", which X draws as
// exactly 255, 0, 255. The pixel checks compare with ==, so the two must be changed together.
const QColor backdropColour(255, 0, 255);

// MARK: outer half

class DesktopX11 : public DesktopSuite {};

// Each inner call is a separate process, so the settings travel to Launch as KIV_X11_ variables.
// The later launches pass no KIV_X11_SAVED: the place they are expected to show has to come from
// the frame the launch before them saved.
TEST_F(DesktopX11, TheFrameStaysPutAcrossLaunchesAndLevels) {
    // First launch, kept on top: the default frame, decoration included, at the top right of the
    // available area; then the user moves it.
    const XServer::Inner first = inner("Launch", {{"KIV_X11_ON_TOP", "1"}, {"KIV_X11_MOVE", "700,90"}});
    const std::optional<QRect> moved = shownFrame(first);
    ASSERT_TRUE(moved) << first.output.toStdString();
    // The move asked for x 700, so a bound of 720 leaves 20 px of play for where the decorated
    // frame ends up.
    EXPECT_LT(moved->left(), 720) << "the user moved it away from the right edge";
    // Later launches show it exactly there, on top or not, and switching the level moves nothing.
    for (const char* onTop : {"1", "1", "0"}) {
        // The first two rounds repeat the level of the first launch and the third changes it, so a
        // frame that depended on the level would show up as a difference in the last round.
        const XServer::Inner again = inner("Launch", {{"KIV_X11_ON_TOP", onTop},
                                                      {"KIV_X11_EXPECT", DesktopText::of(*moved)},
                                                      {"KIV_X11_TOGGLE", "1"}});
        EXPECT_EQ(shownFrame(again), moved) << "launch with Always on Top " << onTop;
    }
}

// The saved frame runs from x 1100 to 1500 with its top at -60. The word "kept" makes Launch work
// out the expected place with DesktopWindow::keptOnScreen instead of taking four given numbers.
TEST_F(DesktopX11, ASavedFrameOffTheScreenComesBackOnIt) {
    // The title bar above the screen's top and the frame past its right edge.
    inner("Launch", {{"KIV_X11_SAVED", "1100,-60,400,500"}, {"KIV_X11_EXPECT", "kept"}});
}

TEST_F(DesktopX11, AnAlertShowsTheNotebookWithoutTakingTheFocus) {
    inner("AlertKeepsTheFocus");
}

TEST_F(DesktopX11, TheTabIsShapedWithoutACompositorAndFollowsOne) {
    inner("TabFollowsTheCompositor");
}

TEST_F(DesktopX11, APopoverIsShapedWithoutACompositorAndShadowedWithOne) {
    inner("PopoverFollowsTheCompositor");
}

TEST_F(DesktopX11, TheTabShowsItsTooltipAndAClickOpensTheNotebook) {
    inner("TabTooltipAndClick");
}

// MARK: inner half

class DesktopX11Inner : public DesktopInner {
protected:
    // The windows were built on a reference to the model, so they must go first, and both go
    // before the base class ends its part.
    void TearDown() override {
        windows.reset();
        model.reset();
        DesktopInner::TearDown();
    }

    // Both settings are written before the model and the windows are built, so a docked or on-top
    // state left in the defaults by an earlier launch does not decide how a test starts.
    void open(bool onTop = false) {
        Defaults::standard().set("notebookAlwaysOnTop", onTop);
        Defaults::standard().set("notebookDocked", false);
        model = std::make_unique<PreviewModel>(false);
        windows = std::make_unique<Windows>(*model, nullptr);
    }
    // The window manager lists its windows from the bottom to the top, so the higher index is the
    // window in front. A missing upper window has index -1 and gives false. A missing lower one
    // would also be -1 and let any listed upper window pass, hence the extra contains check.
    bool above(qulonglong upper, qulonglong lower) const {
        // The stacking list is a property of the root window, asked for here with id 0.
        const QString stacking = x->property(0, "_NET_CLIENT_LIST_STACKING");
        QList<qulonglong> order;
        for (const QRegularExpressionMatch& m : QRegularExpression("0x[0-9a-f]+").globalMatch(stacking))
            order << m.captured(0).toULongLong(nullptr, 16);
        return order.indexOf(upper) > order.indexOf(lower) && order.contains(lower);
    }

    // Declared before the windows, so that the members' own destruction, which runs in reverse
    // order, also ends the windows first.
    std::unique_ptr<PreviewModel> model;
    std::unique_ptr<Windows> windows;
};

// One body serves several launches, steered by variables: SAVED places a frame beforehand, EXPECT
// says where the window should be, MOVE drags it and TOGGLE switches the level. An unset variable
// reads as an empty string and its step is left out; without EXPECT the default frame is compared.
TEST_F(DesktopX11Inner, Launch) {
    const bool onTop = qEnvironmentVariable("KIV_X11_ON_TOP") == "1";
    const std::optional<QRect> saved = DesktopText::frame(qEnvironmentVariable("KIV_X11_SAVED"));
    // The frame has to be in the defaults before open() and showWindow(), because the window takes
    // its place from there.
    if (saved) Defaults::standard().setFrame(NotebookWindow::frameName(), *saved);
    open(onTop);
    model->notebook().showWindow(false);
    NotebookWindow* window = windows->notebookWindow();
    ASSERT_TRUE(window);
    const qulonglong id = nativeId(window);
    std::optional<QRect> frame = settledFrame(window);
    ASSERT_TRUE(frame);

    const QString expect = qEnvironmentVariable("KIV_X11_EXPECT");
    // Three sources for the expected frame: the default, the saved one pushed back on screen, or
    // four given numbers. "kept" dereferences the saved frame, so it needs KIV_X11_SAVED as well.
    // The minimum size is grown by the frame margins because the frames compared here include the
    // decoration.
    QRect expected = Notebook::defaultFrame(available());
    if (expect == "kept")
        expected = DesktopWindow::keptOnScreen(
            *saved, {available()}, window->minimumSize().grownBy(window->windowHandle()->frameMargins()));
    else if (const std::optional<QRect> given = DesktopText::frame(expect))
        expected = *given;
    EXPECT_EQ(*frame, expected);
    EXPECT_TRUE(available().contains(*frame))
        << DesktopText::of(*frame).toStdString() << " in " << DesktopText::of(available()).toStdString();
    EXPECT_EQ(window->desktop().frame(), *frame) << "Qt sees the frame the desktop shows";
    EXPECT_TRUE(x->property(id, "_NET_WM_NAME").contains("\"Pavix Notebook\""));
    // Compared with onTop instead of merely expected, so a launch that is not on top also fails if
    // the state is set.
    EXPECT_EQ(x->property(id, "_NET_WM_STATE").contains("_NET_WM_STATE_ABOVE"), onTop);
    // xprop prints "name = values" for a property that is set and no equals sign for one that is
    // not found.
    EXPECT_TRUE(x->property(id, "_NET_FRAME_EXTENTS").contains("=")) << "the window manager decorates it";
    shoot(saved ? "notebook-kept-on-screen" : "notebook-launch");

    // Splitting an empty string gives one empty part, so an unset variable skips this block;
    // "700,90" gives the two parts needed.
    if (const QStringList to = qEnvironmentVariable("KIV_X11_MOVE").split(','); to.size() == 2) {
        // The user drags the frame to a new place: xdotool moves the window by its frame's corner.
        ASSERT_TRUE(x->xdotool({"windowmove", "--sync", QString::number(id), to[0], to[1]}));
        // The frame is measured again, and from here on the checks compare with the new place, not
        // the one at launch.
        frame = settledFrame(window);
        ASSERT_TRUE(frame);
        EXPECT_EQ(window->desktop().frame(), *frame);
    }
    if (qEnvironmentVariable("KIV_X11_TOGGLE") == "1") {
        // Ends on the level the launch began with: for a launch on top the order is off, then on.
        for (bool level : {!onTop, onTop}) {
            model->notebook().setAlwaysOnTop(level);
            // The window manager changes the state on its own time, so the property is polled for
            // up to 3 seconds instead of being read once.
            EXPECT_TRUE(processEventsUntil(
                [&] { return x->property(id, "_NET_WM_STATE").contains("_NET_WM_STATE_ABOVE") == level; },
                3000));
            // Both sides are optionals. The frame is known to hold a value here, so a window that
            // does not settle fails the comparison too.
            EXPECT_EQ(settledFrame(window), frame)
                << "Always on Top " << level << " leaves the frame where it is";
            EXPECT_TRUE(window->isVisible());
        }
        // Switched while the window is hidden, the level comes with the next show, the frame stays.
        windows->hideWindow();
        // The desktop must have unmapped the window before the level is switched; otherwise this
        // would test the visible switch a second time.
        ASSERT_TRUE(processEventsUntil([&] { return !x->viewable(nativeId(window)); }, 3000));
        model->notebook().setAlwaysOnTop(!onTop);
        model->notebook().showWindow(false);
        EXPECT_EQ(settledFrame(window), frame) << "shown again after a switch while hidden";
        // The id is asked for again instead of reusing the one from the start, so the check also
        // holds if the native window was made anew.
        EXPECT_EQ(x->property(nativeId(window), "_NET_WM_STATE").contains("_NET_WM_STATE_ABOVE"), !onTop);
        model->notebook().setAlwaysOnTop(onTop);
    }
    windows->hideWindow();
    // Read after hiding and compared with the last measured frame, decoration included. This is
    // the value the next launch starts from.
    EXPECT_EQ(Defaults::standard().frame(NotebookWindow::frameName()), frame)
        << "the frame is saved as shown";
    // The result for the outer half, printed in the text form that DesktopText::frame reads back
    // when it is handed to a later launch in KIV_X11_EXPECT.
    std::printf("FRAME %s\n", qPrintable(DesktopText::of(*frame)));
}

// Sends the same alert to the notebook in four states: not shown yet, hidden, docked and
// minimised. Each time the notebook must come to the front while another window keeps the focus.
TEST_F(DesktopX11Inner, AlertKeepsTheFocus) {
    const qulonglong other = otherWindow("Focus holder", "420x260+80+200");
    ASSERT_NE(other, 0u);
    ASSERT_TRUE(x->xdotool({"windowactivate", "--sync", QString::number(other)}));
    // The starting condition for all that follows: if the other window did not hold the focus now,
    // finding it there later would prove nothing.
    ASSERT_TRUE(processEventsUntil([&] { return x->focus() == other; }, 3000));

    open();
    PadNote alert;
    alert.id = "alert-1";
    alert.title = "The deadline moved";
    alert.alert = true;
    Notebook& notebook = model->notebook();
    // An ASSERT in a lambda leaves the lambda, not the test, so after a failure here the later
    // steps still run. The text in "when" tells the four rounds apart.
    auto arrives = [&](const char* when) {
        notebook.arrived(&alert);
        // Looked up after the arrival, since the first alert is what brings the window into being.
        NotebookWindow* window = windows->notebookWindow();
        ASSERT_TRUE(window);
        EXPECT_TRUE(settledFrame(window)) << when;
        EXPECT_TRUE(x->viewable(nativeId(window))) << when;
        EXPECT_FALSE(window->isMinimized()) << when;
        // A window manager may hand over the focus a little later. Half a second gives such a
        // change time to happen before the focus is read.
        processEventsFor(500);
        EXPECT_EQ(x->focus(), other) << "the focus stays where it was, " << when;
        EXPECT_FALSE(window->isActiveWindow()) << when;
        EXPECT_TRUE(above(nativeId(window), other)) << "the notebook comes forward, " << when;
    };
    arrives("on first show");
    shoot("alert-without-focus");

    windows->hideWindow();
    // Waits until the window is really gone from the screen, so the next alert has to show it
    // again.
    ASSERT_TRUE(processEventsUntil([&] { return !x->viewable(nativeId(windows->notebookWindow())); }, 3000));
    arrives("when shown again");

    notebook.dock();
    ASSERT_TRUE(
        processEventsUntil([&] { return windows->tab() && x->viewable(nativeId(windows->tab())); }, 3000));
    arrives("while docked");
    // The alert has opened the docked notebook, so its tab must have gone.
    EXPECT_FALSE(windows->tab()->isVisible());

    // The user minimises it with the window manager.
    NotebookWindow* window = windows->notebookWindow();
    ASSERT_TRUE(x->xdotool({"windowminimize", "--sync", QString::number(nativeId(window))}));
    // Both views must agree before the alert is sent: Qt has to know that the window is minimised,
    // and the X server must have stopped showing it.
    ASSERT_TRUE(
        processEventsUntil([&] { return window->isMinimized() && !x->viewable(nativeId(window)); }, 3000));
    arrives("when minimised");
}

// Runs through three phases on one living tab: no compositor, one started, and that one stopped.
// The tab has to switch between a shaped window and a translucent one by itself. The backdrop
// spans x 950 to 1279 and y 200 to 619.
TEST_F(DesktopX11Inner, TabFollowsTheCompositor) {
    // A magenta window where the tab goes: whatever the tab does not cover shows magenta, never black.
    ASSERT_NE(otherWindow("Backdrop", "330x420+950+200", {"-bg", "magenta"}), 0u);
    open();
    Notebook& notebook = model->notebook();
    notebook.dock();
    DockedTab* tab = windows->tab();
    ASSERT_TRUE(tab);
    const qulonglong id = nativeId(tab);
    ASSERT_TRUE(processEventsUntil([&] { return x->viewable(id); }, 3000));
    processEventsFor(300);
    // Pixel offsets count from the tab's corner at rest, and screen positions serve directly as
    // picture positions, which holds for a screen scale of 1.
    const QPoint at = tab->geometry().topLeft();
    auto pixel = [&](const QImage& screen, int dx, int dy) { return screen.pixelColor(at + QPoint(dx, dy)); };

    // Without a compositor: shaped to the pad, no shadow.
    ASSERT_FALSE(x->compositorRunning());
    EXPECT_FALSE(tab->composited());
    const std::optional<QRect> shape = x->shapeOf(id);
    ASSERT_TRUE(shape) << "the window is shaped to the pad";
    // The pad begins 8 px inside the tab window, so a shape starting at 7 or more leaves out the
    // strip meant for the shadow.
    EXPECT_GE(shape->left(), 7);
    QImage screen = grabDesktop();
    shoot("tab-without-compositor");
    EXPECT_EQ(pixel(screen, 2, 58), backdropColour) << "the strip left of the pad is not painted";
    // Magenta has a lightness of 127, halfway between its largest and smallest channel, so a bound
    // of 200 rules out the backdrop as well as black.
    EXPECT_GT(pixel(screen, 25, 80).lightness(), 200) << "the pad is paper";
    EXPECT_GT(pixel(screen, 44, 60).lightness(), 180) << "the pad reaches the right edge";
    // The bound of 100 excludes black but would let the backdrop through with its 127, which is
    // why the colour is also compared with magenta.
    const QColor underSheet = pixel(screen, 20, 112);
    EXPECT_GT(underSheet.lightness(), 100) << "the under-sheets below the pad, not black";
    EXPECT_NE(underSheet, backdropColour);

    // Hovered, the pad moves 3 px out of the edge; the gap it leaves shows what lies below.
    ASSERT_TRUE(x->xdotool({"mousemove", QString::number(at.x() + 25), QString::number(at.y() + 60)}));
    ASSERT_TRUE(processEventsUntil([&] { return tab->hovering(); }, 3000));
    processEventsFor(400);
    screen = grabDesktop();
    shoot("tab-without-compositor-hovered");
    // The tab is 46 px wide, so a pad moved 3 px to the left uncovers columns 43 to 45, and the
    // last of them is read.
    EXPECT_EQ(pixel(screen, 45, 60), backdropColour) << "the hover gap";
    // Takes the pointer off the tab, so the next pictures show the pad at rest and not shifted by
    // 3 px.
    ASSERT_TRUE(x->xdotool({"mousemove", "10", "400"}));

    // A compositor starts: within a refresh the tab is translucent with its shadow.
    QString problem;
    ASSERT_TRUE(x->startCompositor(&problem)) << problem.toStdString();
    ASSERT_TRUE(processEventsUntil([&] { return tab->composited(); }, 3000));
    processEventsFor(500);
    EXPECT_FALSE(x->shapeOf(id)) << "no shape under a compositor";
    screen = grabDesktop();
    shoot("tab-with-compositor");
    EXPECT_EQ(pixel(screen, 1, 58), backdropColour) << "beyond the shadow";
    // The backdrop's red is 255, and a black shadow of opacity a leaves 255 × (1 - a). The bounds
    // of 250 and 80 therefore accept an opacity from about 2 % to 69 %.
    const QColor shadow = pixel(screen, 6, 58);
    EXPECT_LT(shadow.red(), 250) << "the shadow darkens what lies below";
    EXPECT_GT(shadow.red(), 80) << "a soft shadow, not a black box";
    EXPECT_GT(pixel(screen, 25, 80).lightness(), 200);

    // It stops again: the shape comes back.
    x->stopCompositor();
    ASSERT_TRUE(processEventsUntil([&] { return !tab->composited(); }, 3000));
    processEventsFor(300);
    EXPECT_TRUE(x->shapeOf(id));
    EXPECT_EQ(pixel(grabDesktop(), 2, 58), backdropColour);
}

// The pass without a compositor comes first, because the second pass starts one that then runs
// until the end of the test.
TEST_F(DesktopX11Inner, PopoverFollowsTheCompositor) {
    open();
    model->notebook().showWindow(false);
    NotebookWindow* window = windows->notebookWindow();
    // The window has to rest before the button's screen position is worked out, or the click could
    // land beside it.
    ASSERT_TRUE(settledFrame(window));
    // Gives null if the window shows some other kind of page, and the test stops there.
    auto* page = dynamic_cast<NotebookView*>(window->page());
    ASSERT_TRUE(page);
    NotebookHeader* header = page->header();
    for (bool compositor : {false, true}) {
        QString problem;
        if (compositor) {
            ASSERT_TRUE(x->startCompositor(&problem)) << problem.toStdString();
        }
        // The user clicks the recap button.
        const QPoint button = header->recapButton()->mapToGlobal(header->recapButton()->rect().center());
        ASSERT_TRUE(x->xdotool(
            {"mousemove", QString::number(button.x()), QString::number(button.y()), "click", "1"}));
        ASSERT_TRUE(processEventsUntil([&] { return header->recapPopover() != nullptr; }, 3000));
        Popover* popover = header->recapPopover();
        // A second wait, since the popover object can exist before the X server has put its window
        // on the screen.
        ASSERT_TRUE(processEventsUntil([&] { return x->viewable(nativeId(popover)); }, 3000));
        processEventsFor(300);
        EXPECT_EQ(popover->shadowed(), compositor);
        EXPECT_EQ(x->shapeOf(nativeId(popover)).has_value(), !compositor)
            << "shaped only without a compositor";
        const QPoint tip = popover->mapToGlobal(popover->arrowTip().toPoint());
        EXPECT_GT(tip.y(), header->ruleBottom()) << "clear of the header rule";
        const QImage screen = grabDesktop();
        shoot(compositor ? "popover-with-compositor" : "popover-without-compositor");
        // Beside the arrow, over the rule's gap, the notebook shows: paper, never a black band.
        const QPoint besideArrow =
            popover->mapToGlobal(QPoint(popover->body().left() + 20, popover->body().top() - 3));
        // Paper is well above 200, while a black band from an unshaped window without a compositor
        // would be close to 0.
        EXPECT_GT(screen.pixelColor(besideArrow).lightness(), 200) << "compositor " << compositor;
        // Ends the recap before the next pass clicks the same button.
        header->setRecapping(false);
    }
    x->stopCompositor();
}

TEST_F(DesktopX11Inner, TabTooltipAndClick) {
    open();
    Notebook& notebook = model->notebook();
    notebook.dock();
    DockedTab* tab = windows->tab();
    ASSERT_TRUE(tab);
    ASSERT_TRUE(processEventsUntil([&] { return x->viewable(nativeId(tab)); }, 3000));
    const QPoint centre = tab->geometry().center();
    ASSERT_TRUE(x->xdotool({"mousemove", QString::number(centre.x()), QString::number(centre.y())}));
    // Qt starts its tooltip delay on a mouse move within a widget. This small second move makes
    // sure one follows after the pointer has entered the tab.
    ASSERT_TRUE(x->xdotool({"mousemove_relative", "1", "1"}));
    QLabel* tip = nullptr;
    const bool shown = processEventsUntil(
        [&] {
            // QTipLabel is private to Qt, so the tooltip is recognised by its class name and then
            // used through its public base, QLabel.
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (widget->inherits("QTipLabel") && widget->isVisible()) tip = qobject_cast<QLabel*>(widget);
            return tip != nullptr;
        },
        4000);
    // Stops the test when no tooltip came, because tip would be null in the next check.
    ASSERT_TRUE(shown) << "a tooltip shows over a window that never takes the focus";
    EXPECT_EQ(tip->text(), "Open the Pavix Notebook");
    EXPECT_FALSE(tab->isActiveWindow());
    shoot("tab-tooltip");

    // A click opens the notebook, which this time takes the focus.
    ASSERT_TRUE(x->xdotool({"click", "1"}));
    // No notebook window exists while the test has only docked, so a non-null pointer here is the
    // effect of the click.
    ASSERT_TRUE(processEventsUntil([&] { return windows->notebookWindow() != nullptr; }, 3000));
    NotebookWindow* window = windows->notebookWindow();
    EXPECT_TRUE(settledFrame(window));
    EXPECT_TRUE(processEventsUntil([&] { return x->focus() == nativeId(window); }, 3000));
    EXPECT_FALSE(notebook.docked());
    shoot("notebook-opened-from-the-tab");
}

} // namespace
