// Under a real X server (Xvfb, no window manager): the tab window carries the states that keep it above
// other windows, on every workspace and out of the taskbar, and it never takes the input focus.
// The outer test re-runs this binary under xvfb-run on the xcb platform; the inner one checks.
#include "support/XvfbRun.h"
#include "ui/notebook/DockedTab.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

TEST(DockedTabX11, CarriesItsWindowManagerStates) {
    if (XvfbRun::inside()) GTEST_SKIP() << "the inner run checks";
    const XvfbRun::Outcome outcome = XvfbRun::run("DockedTabX11.Inner");
    if (!outcome.ran) GTEST_SKIP() << outcome.problem.toStdString();
    ASSERT_TRUE(outcome.finished) << "the run under Xvfb hung:\n" << outcome.output.toStdString();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output.toStdString();
    EXPECT_TRUE(outcome.output.contains("[  PASSED  ] 1 test")) << outcome.output.toStdString();
}

TEST(DockedTabX11, Inner) {
    if (!XvfbRun::inside()) GTEST_SKIP() << "runs only under xvfb-run";
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    DockedTab tab;
    tab.setGeometry(1234, 342, 46, 116);
    tab.show();
    QElapsedTimer waited;
    waited.start();
    while (!tab.windowHandle()->isExposed() && waited.elapsed() < 3'000)
        QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const QString id = QString::number(tab.winId());

    const QString states = XvfbRun::output("xprop", {"-id", id, "_NET_WM_STATE"});
    EXPECT_TRUE(states.contains("_NET_WM_STATE_ABOVE")) << states.toStdString();
    EXPECT_TRUE(states.contains("_NET_WM_STATE_STICKY")) << states.toStdString();
    EXPECT_TRUE(states.contains("_NET_WM_STATE_SKIP_TASKBAR")) << states.toStdString();
    const QString desktop = XvfbRun::output("xprop", {"-id", id, "_NET_WM_DESKTOP"});
    EXPECT_TRUE(desktop.contains("4294967295")) << desktop.toStdString();
    const QString hints = XvfbRun::output("xprop", {"-id", id, "WM_HINTS"});
    EXPECT_TRUE(hints.contains("Client accepts input or input focus: False")) << hints.toStdString();

    tab.raise();
    QCoreApplication::processEvents();
    EXPECT_NE(QGuiApplication::focusWindow(), tab.windowHandle());
    if (!QStandardPaths::findExecutable("xdotool").isEmpty()) {
        const QString focused = XvfbRun::output("xdotool", {"getwindowfocus"}).trimmed();
        EXPECT_NE(focused, id);
    }
}

} // namespace
