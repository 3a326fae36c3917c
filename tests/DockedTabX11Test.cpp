// Under a real X server (Xvfb, no window manager): the tab window carries the states that keep it above
// other windows, on every workspace and out of the taskbar, and it never takes the input focus.
// The outer test re-runs this binary under xvfb-run on the xcb platform; the inner one checks.
#include "ui/notebook/DockedTab.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QWindow>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

const char* childMarker = "KIV_XVFB_CHILD";

bool inChild() {
    return qEnvironmentVariableIsSet(childMarker);
}

QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10'000)) {
        process.kill();
        process.waitForFinished(1'000);
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

TEST(DockedTabX11, CarriesItsWindowManagerStates) {
    if (inChild()) GTEST_SKIP() << "the inner run checks";
    const QString xvfbRun = QStandardPaths::findExecutable("xvfb-run");
    if (xvfbRun.isEmpty() || QStandardPaths::findExecutable("xprop").isEmpty())
        GTEST_SKIP() << "xvfb-run or xprop is not installed";

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(childMarker, "1");
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("LSAN_OPTIONS", "suppressions=" KIV_SOURCE_DIR "/tests/support/xcb-platform.supp");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Its own process group, so a stuck run takes its X server with it when killed.
    child.setChildProcessModifier([] { ::setpgid(0, 0); });
    child.start(xvfbRun, {"-a", "-s", "-screen 0 1280x800x24", QCoreApplication::applicationFilePath(),
                          "--gtest_filter=DockedTabX11.Inner", "-platform", "xcb"});
    const bool finished = child.waitForFinished(60'000);
    if (!finished) {
        ::kill(-pid_t(child.processId()), SIGKILL);
        child.waitForFinished(5'000);
    }
    const QString output = QString::fromUtf8(child.readAll());
    ASSERT_TRUE(finished) << "the run under Xvfb hung:\n" << output.toStdString();
    if (output.contains("xvfb-run: error") || output.contains("could not connect to display"))
        GTEST_SKIP() << "no X display could be started:\n" << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

TEST(DockedTabX11, Inner) {
    if (!inChild()) GTEST_SKIP() << "runs only under xvfb-run";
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

    const QString states = run("xprop", {"-id", id, "_NET_WM_STATE"});
    EXPECT_TRUE(states.contains("_NET_WM_STATE_ABOVE")) << states.toStdString();
    EXPECT_TRUE(states.contains("_NET_WM_STATE_STICKY")) << states.toStdString();
    EXPECT_TRUE(states.contains("_NET_WM_STATE_SKIP_TASKBAR")) << states.toStdString();
    const QString desktop = run("xprop", {"-id", id, "_NET_WM_DESKTOP"});
    EXPECT_TRUE(desktop.contains("4294967295")) << desktop.toStdString();
    const QString hints = run("xprop", {"-id", id, "WM_HINTS"});
    EXPECT_TRUE(hints.contains("Client accepts input or input focus: False")) << hints.toStdString();

    tab.raise();
    QCoreApplication::processEvents();
    EXPECT_NE(QGuiApplication::focusWindow(), tab.windowHandle());
    if (!QStandardPaths::findExecutable("xdotool").isEmpty()) {
        const QString focused = run("xdotool", {"getwindowfocus"}).trimmed();
        EXPECT_NE(focused, id);
    }
}

} // namespace
