// Under a real X server (Xvfb): the "Call Transcript" window names itself once, to the window manager,
// asks for its minimum size, comes back at its saved frame and, with none saved, opens centred.
// The outer test re-runs this binary under xvfb-run on the xcb platform; the inner one checks.
#include "model/PreviewModel.h"
#include "platform/Defaults.h"
#include "ui/transcript/TranscriptWindow.h"
#include "voice/CallTranscript.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QWindow>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

const char* childMarker = "KIV_XVFB_CHILD";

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

void waitExposed(QWidget& window) {
    QElapsedTimer waited;
    waited.start();
    while (!(window.windowHandle() && window.windowHandle()->isExposed()) && waited.elapsed() < 3'000)
        QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

CallTranscript::Setup quiet() {
    CallTranscript::Setup setup;
    setup.run = [](const QStringList&, std::function<void(QByteArray)>) {
        return std::optional<QString>("kiv-transcript not found");
    };
    return setup;
}

} // namespace

TEST(TranscriptWindowX11, OnARealDisplay) {
    if (qEnvironmentVariableIsSet(childMarker)) GTEST_SKIP() << "the inner run checks";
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
    child.setChildProcessModifier([] { ::setpgid(0, 0); });
    child.start(xvfbRun, {"-a", "-s", "-screen 0 1280x800x24", QCoreApplication::applicationFilePath(),
                          "--gtest_filter=TranscriptWindowX11.Inner*", "-platform", "xcb"});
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
    EXPECT_TRUE(output.contains("[  PASSED  ] 2 tests")) << output.toStdString();
}

TEST(TranscriptWindowX11, InnerCentredWithoutASavedFrame) {
    if (!qEnvironmentVariableIsSet(childMarker)) GTEST_SKIP() << "runs only under xvfb-run";
    // Runs first in its process: no frame has been saved yet.
    ASSERT_FALSE(Defaults::standard().frame(TranscriptWindow::frameName()));
    PreviewModel model(false);
    CallTranscript transcript(quiet());
    TranscriptWindow window(model, transcript);
    window.show(false);
    waitExposed(window);
    EXPECT_EQ(window.size(), TranscriptWindow::content);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(std::abs(window.geometry().center().x() - area.center().x()), 1);
    EXPECT_LE(std::abs(window.geometry().center().y() - area.center().y()), 1);
}

TEST(TranscriptWindowX11, InnerTitleSizeAndSavedFrame) {
    if (!qEnvironmentVariableIsSet(childMarker)) GTEST_SKIP() << "runs only under xvfb-run";
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    PreviewModel model(false);
    CallTranscript transcript(quiet());
    Defaults::standard().setFrame(TranscriptWindow::frameName(), QRect(150, 90, 700, 600));
    TranscriptWindow window(model, transcript);
    window.show(false);
    waitExposed(window);
    const QString id = QString::number(window.winId());
    const QString name = run("xprop", {"-id", id, "_NET_WM_NAME"});
    EXPECT_TRUE(name.contains("\"Call Transcript\"")) << name.toStdString();
    const QString hints = run("xprop", {"-id", id, "WM_NORMAL_HINTS"});
    EXPECT_TRUE(hints.contains("minimum size: 420 by 420")) << hints.toStdString();
    const QString geometry = run("xdotool", {"getwindowgeometry", id});
    EXPECT_TRUE(geometry.contains("Geometry: 700x600")) << geometry.toStdString();
    EXPECT_EQ(window.geometry(), QRect(150, 90, 700, 600));

    window.move(300, 120);
    window.close();
    QCoreApplication::processEvents();
    EXPECT_EQ(Defaults::standard().frame(TranscriptWindow::frameName())->topLeft(), QPoint(300, 120));
}
