// Under a real X server (Xvfb): the "Call Transcript" window names itself once, to the window manager,
// asks for its minimum size, comes back at its saved frame and, with none saved, opens centred.
// The outer test re-runs this binary under xvfb-run on the xcb platform; the inner one checks.
#include "model/PreviewModel.h"
#include "platform/Defaults.h"
#include "support/XvfbRun.h"
#include "ui/transcript/TranscriptWindow.h"
#include "voice/CallTranscript.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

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
    if (XvfbRun::inside()) GTEST_SKIP() << "the inner run checks";
    const XvfbRun::Outcome outcome = XvfbRun::run("TranscriptWindowX11.Inner*");
    if (!outcome.ran) GTEST_SKIP() << outcome.problem.toStdString();
    ASSERT_TRUE(outcome.finished) << "the run under Xvfb hung:\n" << outcome.output.toStdString();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output.toStdString();
    EXPECT_TRUE(outcome.output.contains("[  PASSED  ] 2 tests")) << outcome.output.toStdString();
}

TEST(TranscriptWindowX11, InnerCentredWithoutASavedFrame) {
    if (!XvfbRun::inside()) GTEST_SKIP() << "runs only under xvfb-run";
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
    if (!XvfbRun::inside()) GTEST_SKIP() << "runs only under xvfb-run";
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    PreviewModel model(false);
    CallTranscript transcript(quiet());
    Defaults::standard().setFrame(TranscriptWindow::frameName(), QRect(150, 90, 700, 600));
    TranscriptWindow window(model, transcript);
    window.show(false);
    waitExposed(window);
    const QString id = QString::number(window.winId());
    const QString name = XvfbRun::output("xprop", {"-id", id, "_NET_WM_NAME"});
    EXPECT_TRUE(name.contains("\"Call Transcript\"")) << name.toStdString();
    const QString hints = XvfbRun::output("xprop", {"-id", id, "WM_NORMAL_HINTS"});
    EXPECT_TRUE(hints.contains("minimum size: 420 by 420")) << hints.toStdString();
    const QString geometry = XvfbRun::output("xdotool", {"getwindowgeometry", id});
    EXPECT_TRUE(geometry.contains("Geometry: 700x600")) << geometry.toStdString();
    EXPECT_EQ(window.geometry(), QRect(150, 90, 700, 600));

    window.move(300, 120);
    window.close();
    QCoreApplication::processEvents();
    EXPECT_EQ(Defaults::standard().frame(TranscriptWindow::frameName())->topLeft(), QPoint(300, 120));
}
