// The setup, settings and debug windows on a real X11 desktop: Xvfb with openbox and a panel holding the
// top of the screen. Each outer test runs its inner half in a child process on the xcb platform, which
// opens the windows through the app's window hooks and reads what the desktop shows of them; two
// launches in a row share one configuration folder, as two runs of the app would.
#include "model/PreviewModel.h"
#include "platform/Defaults.h"
#include "setup/PavixLink.h"
#include "setup/SetupChecks.h"
#include "support/DesktopSuite.h"
#include "ui/DesktopWindow.h"
#include "ui/Windows.h"
#include "ui/debug/DebugWindow.h"
#include "ui/settings/CallAgentSettingsView.h"
#include "ui/settings/SettingsSidebar.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/setup/PavixApp.h"
#include "ui/setup/SetupButton.h"
#include "ui/setup/SetupView.h"
#include "ui/setup/SetupWindow.h"

#include <QApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScreen>
#include <QUrlQuery>
#include <QWindow>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

// MARK: outer half

class AppWindowsX11 : public DesktopSuite {};

// Starts the inner test named Setup in the child process; the assertions about the window are made
// there.
TEST_F(AppWindowsX11, TheSetupWindowOpensCentredAndActiveAndMakesRoomForPavix) {
    inner("Setup");
}

// A busy machine: the window manager answers only after the window shows, so its decoration is not
// known when the window is placed.
TEST_F(AppWindowsX11, TheSetupWindowStaysCentredWhenTheWindowManagerFramesItLate) {
    // The inner half sends signals to this pid, and kill() with 0 would reach its own process
    // group instead.
    ASSERT_NE(server->windowManagerPid(), 0);
    inner("SetupFramedLate", {{"KIV_X11_WM_PID", QString::number(server->windowManagerPid())}});
}

// The first launch gets a place to move the window to; the second gets no move, just the frame the
// first one reported. The expectation is thus what the desktop really showed, which may differ
// from 140,120 by the decoration.
TEST_F(AppWindowsX11, TheSettingsComeBackWhereTheyWereOnThePaneShownLast) {
    const XServer::Inner first = inner("Settings", {{"KIV_X11_MOVE", "140,120"}});
    const std::optional<QRect> moved = shownFrame(first);
    ASSERT_TRUE(moved) << first.output.toStdString();
    inner("Settings", {{"KIV_X11_EXPECT", DesktopText::of(*moved)}});
}

// The same two launches as for the settings, without a pane to remember.
TEST_F(AppWindowsX11, TheDebugWindowComesBackWhereItWas) {
    const XServer::Inner first = inner("Debug", {{"KIV_X11_MOVE", "60,90"}});
    const std::optional<QRect> moved = shownFrame(first);
    ASSERT_TRUE(moved) << first.output.toStdString();
    inner("Debug", {{"KIV_X11_EXPECT", DesktopText::of(*moved)}});
}

// MARK: inner half

class AppWindowsX11Inner : public DesktopInner {
protected:
    void SetUp() override {
        DesktopInner::SetUp();
        // A skip or a fatal failure in the base SetUp ends that function only, so it is checked
        // here before anything is built on the desktop connection.
        if (IsSkipped() || HasFatalFailure()) return;
        model = std::make_unique<PreviewModel>(false);
        windows = std::make_unique<Windows>(*model, nullptr);
    }
    void TearDown() override {
        // Windows works on the model by reference, so it goes first, and both go before the base
        // closes down.
        windows.reset();
        model.reset();
        DesktopInner::TearDown();
    }
    // Gives the focus to a window of another program, so that a test can tell whether the app
    // takes it. Returns that window's id. The checks are EXPECT because ASSERT cannot be used in a
    // function that returns a value.
    qulonglong holdTheFocus() {
        const qulonglong other = otherWindow("Focus holder", "300x200+20+500");
        EXPECT_TRUE(x->xdotool({"windowactivate", "--sync", QString::number(other)}));
        EXPECT_TRUE(processEventsUntil([&] { return x->focus() == other; }, 3000));
        return other;
    }
    // A titled window of the app: decorated by the window manager, named once, inside the available area.
    void expectOnTheDesktop(QWidget* window, const QString& title, const QRect& frame) {
        const qulonglong id = nativeId(window);
        // The title is matched together with its quotes, so a longer title that merely contains it
        // does not pass.
        EXPECT_TRUE(x->property(id, "_NET_WM_NAME").contains('"' + title + '"'))
            << x->property(id, "_NET_WM_NAME").toStdString();
        EXPECT_TRUE(x->property(id, "_NET_FRAME_EXTENTS").contains("=")) << "the window manager decorates it";
        EXPECT_TRUE(available().contains(frame))
            << DesktopText::of(frame).toStdString() << " in " << DesktopText::of(available()).toStdString();
    }

    std::unique_ptr<PreviewModel> model;
    std::unique_ptr<Windows> windows;
};

TEST_F(AppWindowsX11Inner, Setup) {
    // The focus starts elsewhere; otherwise the check that showing setup activates it could pass
    // without the app doing anything.
    const qulonglong other = holdTheFocus();
    model->showSetup();
    QWidget* window = windows->setup().window();
    ASSERT_TRUE(window);
    const std::optional<QRect> frame = settledFrame(window);
    ASSERT_TRUE(frame);
    expectOnTheDesktop(window, "Bring your agent into Pavix", *frame);
    EXPECT_EQ(window->size(), SetupView::content) << "600 × 390 inside the decoration";
    // Equal minimum and maximum sizes are how a window tells an X11 window manager that it cannot
    // be resized.
    EXPECT_TRUE(x->property(nativeId(window), "WM_NORMAL_HINTS").contains("minimum size: 600 by 390"));
    EXPECT_TRUE(x->property(nativeId(window), "WM_NORMAL_HINTS").contains("maximum size: 600 by 390"))
        << "not resizable";
    // One pixel of tolerance, because an odd remainder cannot be split evenly: 601 in 1280 leaves
    // 679, so 339 on one side and 340 on the other.
    EXPECT_LE(std::abs(frame->center().x() - available().center().x()), 1);
    EXPECT_LE(std::abs(frame->center().y() - available().center().y()), 1);
    EXPECT_TRUE(processEventsUntil([&] { return x->focus() == nativeId(window); }, 3000))
        << "showing setup brings it forward, active";
    EXPECT_NE(x->focus(), other);
    shoot("setup-window");

    // Near the right edge there is no room for Pavix's 720-wide panel: the window moves left.
    const int nearRight = available().right() + 1 - frame->width() - 40;
    // QRect::right() is the last column inside, hence the + 1. For an area 1280 wide starting at 0
    // and a frame of 602, the window goes to 638 and ends at 1240, 40 pixels short of the edge.
    ASSERT_TRUE(x->xdotool({"windowmove", "--sync", QString::number(nativeId(window)),
                            QString::number(nearRight), QString::number(frame->y())}));
    const std::optional<QRect> atRight = settledFrame(window);
    ASSERT_TRUE(atRight);
    // Worked out from the frame before the link is prepared, since preparing moves the window. The
    // ASSERT below makes sure a move is due at all; without it the later comparison could pass for
    // a window that stayed put.
    const int left = PavixLink::placedLeft(*atRight, available());
    ASSERT_LT(left, atRight->x());
    // Preparing the link both moves the window and writes the resulting place into the query, so
    // the frame is read again before the two are compared.
    const QUrl link(PavixApp::prepare("pavix://preferences/integrations"));
    const std::optional<QRect> moved = settledFrame(window);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->x(), left);
    EXPECT_EQ(moved->y(), atRight->y()) << "only sideways";
    const QUrlQuery query(link);
    // The panel starts 12 pixels right of the window's outer edge: a frame at 300 with a width of
    // 602 gives left=914.
    EXPECT_EQ(query.queryItemValue("left").toInt(), moved->x() + moved->width() + 12)
        << link.toString().toStdString();
    EXPECT_EQ(query.queryItemValue("top").toInt(), moved->y());
    shoot("setup-window-beside-pavix");

    // Another program takes the focus; the first click on Done already acts, and hides the window.
    ASSERT_TRUE(x->xdotool({"windowactivate", "--sync", QString::number(other)}));
    ASSERT_TRUE(processEventsUntil([&] { return x->focus() == other; }, 3000));
    QWidget* done = windows->setup().view()->doneButton();
    // Taken after the move, so the click lands where the button is now.
    const QPoint button = done->mapToGlobal(done->rect().center());
    ASSERT_TRUE(
        x->xdotool({"mousemove", QString::number(button.x()), QString::number(button.y()), "click", "1"}));
    // The window is hidden and not destroyed, which is why its id can still be asked about here
    // and the same widget is expected back below.
    ASSERT_TRUE(processEventsUntil([&] { return !x->viewable(nativeId(window)); }, 3000))
        << "one click into the inactive window pressed Done";
    EXPECT_TRUE(SetupChecks::completed());
    // Asked again, the same window comes back in front.
    model->showSetup(QStringLiteral("claude"));
    EXPECT_EQ(windows->setup().window(), window);
    EXPECT_TRUE(settledFrame(window));
    EXPECT_TRUE(processEventsUntil([&] { return x->focus() == nativeId(window); }, 3000));
}

TEST_F(AppWindowsX11Inner, SetupFramedLate) {
    const auto windowManager = pid_t(qEnvironmentVariable("KIV_X11_WM_PID").toLongLong());
    // A missing or unreadable variable turns into 0, and stopping pid 0 would freeze this test's
    // own process group.
    ASSERT_GT(windowManager, 0);
    // Read while the window manager still runs, so the expected centre does not depend on anything
    // it does after the pause.
    const QRect area = available();
    ASSERT_EQ(kill(windowManager, SIGSTOP), 0);
    // Brings the window manager back even if an ASSERT leaves the test early. On the normal path
    // the signal is sent twice, and the second has no effect on a process that is already running.
    const auto resume = qScopeGuard([windowManager] { kill(windowManager, SIGCONT); });
    model->showSetup();
    QWidget* window = windows->setup().window();
    ASSERT_TRUE(window);
    // Handles events while the window manager is stopped, so the window is placed before any
    // decoration is known.
    processEventsFor(200);
    kill(windowManager, SIGCONT);
    const std::optional<QRect> frame = settledFrame(window);
    ASSERT_TRUE(frame);
    EXPECT_EQ(window->size(), SetupView::content);
    // The outer frame has to be centred, not just the content. With a title bar of 24 pixels,
    // centring the content alone would leave the frame's centre 12 pixels off, well beyond the
    // tolerance.
    EXPECT_LE(std::abs(frame->center().x() - area.center().x()), 1) << DesktopText::of(*frame).toStdString();
    EXPECT_LE(std::abs(frame->center().y() - area.center().y()), 1) << DesktopText::of(*frame).toStdString();
}

TEST_F(AppWindowsX11Inner, Settings) {
    // Unset on the first launch, which leaves this empty and chooses the first branch below.
    const std::optional<QRect> expected = DesktopText::frame(qEnvironmentVariable("KIV_X11_EXPECT"));
    model->showSettings();
    SettingsWindow& settings = windows->settings();
    QWidget* window = settings.window();
    ASSERT_TRUE(window);
    std::optional<QRect> frame = settledFrame(window);
    ASSERT_TRUE(frame);
    const qulonglong id = nativeId(window);
    const QString hints = x->property(id, "WM_NORMAL_HINTS");
    // The width is fixed at 690 by both hints, while the height may not go under 440.
    EXPECT_TRUE(hints.contains("minimum size: 690 by 440")) << hints.toStdString();
    EXPECT_TRUE(hints.contains("maximum size: 690 by")) << "only the height can change";
    EXPECT_TRUE(processEventsUntil([&] { return x->focus() == id; }, 3000));
    if (!expected) {
        // The first launch: centred, 690 × 620 inside the decoration, on the Agent pane.
        expectOnTheDesktop(window, "Agent", *frame);
        EXPECT_EQ(window->size(), SettingsWindow::content);
        EXPECT_LE(std::abs(frame->center().x() - available().center().x()), 1);
        shoot("settings-window");
        // The editor's menu is light, its undo greyed out.
        auto* pane = dynamic_cast<CallAgentSettingsView*>(settings.pane());
        ASSERT_TRUE(pane);
        QWidget* editor = pane->editor()->viewport();
        const QPoint at = editor->mapToGlobal(editor->rect().center());
        // A real right click through the X server, so the menu opens the way it does for a user.
        ASSERT_TRUE(
            x->xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "3"}));
        QMenu* menu = nullptr;
        // The editor creates the menu itself, so it has to be looked for among the visible
        // top-level widgets.
        ASSERT_TRUE(processEventsUntil(
            [&] {
                for (QWidget* widget : QApplication::topLevelWidgets())
                    if (auto* shown = qobject_cast<QMenu*>(widget); shown && shown->isVisible()) menu = shown;
                return menu != nullptr;
            },
            3000));
        processEventsFor(300);
        // Compared with the app's own light palette, so a dark desktop theme leaking into the menu
        // would show.
        EXPECT_EQ(menu->palette().color(QPalette::Disabled, QPalette::Text),
                  DesktopWindow::lightPalette().color(QPalette::Disabled, QPalette::Text));
        shoot("settings-editor-menu");
        menu->close();
        // The user picks About and moves the window, then makes it taller.
        settings.sidebar()->rows().last()->click();
        EXPECT_TRUE(x->property(nativeId(window), "_NET_WM_NAME").contains("\"About\""));
        // An unset variable splits into one empty string, so the size check skips the move;
        // "140,120" gives two parts.
        if (const QStringList to = qEnvironmentVariable("KIV_X11_MOVE").split(','); to.size() == 2) {
            ASSERT_TRUE(x->xdotool({"windowmove", "--sync", QString::number(id), to[0], to[1]}));
            // The width repeats the fixed 690, and 560 lies above the minimum of 440, so the hints
            // allow this size. It is the size without decoration, as window->height() confirms.
            ASSERT_TRUE(x->xdotool({"windowsize", "--sync", QString::number(id), "690", "560"}));
            frame = settledFrame(window);
            ASSERT_TRUE(frame);
            EXPECT_EQ(window->height(), 560);
        }
    } else {
        // A later launch: where it was left, on the pane shown last.
        EXPECT_EQ(*frame, *expected);
        EXPECT_EQ(window->windowTitle(), "About");
        expectOnTheDesktop(window, "About", *frame);
    }
    window->close();
    // Closing must leave the last settled frame under the window's name in the defaults, which the
    // next launch reads from the shared configuration folder.
    EXPECT_EQ(Defaults::standard().frame(SettingsWindow::frameName()), frame) << "saved as shown";
    // The outer test takes the frame from the output and hands it to the next launch.
    std::printf("FRAME %s\n", qPrintable(DesktopText::of(*frame)));
}

TEST_F(AppWindowsX11Inner, Debug) {
    // As with the settings, an unset variable means the first launch.
    const std::optional<QRect> expected = DesktopText::frame(qEnvironmentVariable("KIV_X11_EXPECT"));
    model->showDebug();
    QWidget* window = windows->debug().window();
    ASSERT_TRUE(window);
    std::optional<QRect> frame = settledFrame(window);
    ASSERT_TRUE(frame);
    const qulonglong id = nativeId(window);
    expectOnTheDesktop(window, "Pavix Kiv Debug", *frame);
    EXPECT_TRUE(processEventsUntil([&] { return x->focus() == id; }, 3000));
    if (!expected) {
        EXPECT_EQ(window->size(), DebugWindow::content);
        EXPECT_LE(std::abs(frame->center().x() - available().center().x()), 1);
        shoot("debug-window");
        // Needs two parts, as in "60,90"; without them the window stays centred and that frame is
        // the one saved.
        if (const QStringList to = qEnvironmentVariable("KIV_X11_MOVE").split(','); to.size() == 2) {
            ASSERT_TRUE(x->xdotool({"windowmove", "--sync", QString::number(id), to[0], to[1]}));
            frame = settledFrame(window);
            ASSERT_TRUE(frame);
        }
    } else {
        // The whole rectangle must match, so a window that crept by the height of its title bar at
        // every launch would fail here.
        EXPECT_EQ(*frame, *expected);
    }
    window->close();
    // Compared with the frame after any move, not with the one the window opened with.
    EXPECT_EQ(Defaults::standard().frame(DebugWindow::frameName()), frame);
    std::printf("FRAME %s\n", qPrintable(DesktopText::of(*frame)));
}

} // namespace
