// The two halves of a test of the app's windows on a real X11 desktop. The outer suite starts one Xvfb
// screen with openbox and a panel holding its top strip, and runs each test's inner half in a child
// process with a configuration folder of the test's own; the inner half drives the real windows there.
#pragma once

#include "support/XServer.h"

#include <QMap>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <list>
#include <memory>
#include <optional>

class QWidget;

namespace DesktopText {
// "x,y,width,height", as the halves hand frames to each other.
QString of(const QRect& frame);
std::optional<QRect> frame(const QString& text);
} // namespace DesktopText

// The X window on screen. Qt may build a window's native window anew without telling the widget, whose
// own id then names the old one.
qulonglong nativeId(QWidget* window);

class DesktopSuite : public testing::Test {
protected:
    static constexpr QSize screenSize{1280, 800};

    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    // Runs the test `name` of this suite's inner half (the suite's name followed by "Inner") with
    // `settings` added to its environment, and expects it to pass. Launches within one test share the
    // configuration folder: each sees what the one before saved.
    XServer::Inner inner(const QString& name, const QMap<QString, QString>& settings = {});
    // The frame the inner half printed last as "FRAME x,y,width,height".
    static std::optional<QRect> shownFrame(const XServer::Inner& run);

    QTemporaryDir config;
    static XServer* server;
    static QProcess* panel;
    static QString problem;    // why the desktop cannot run here: the tests are skipped
    static QString setUpFault; // what went wrong starting it: the tests fail
};

class DesktopInner : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Waits until the window manager shows the window and its frame has stopped changing.
    std::optional<QRect> settledFrame(QWidget* window);
    QRect available() const;
    // Another program's window, to hold the focus or to lie under the app's.
    qulonglong otherWindow(const QString& title, const QString& geometry, const QStringList& more = {});
    // A picture of the whole screen in build/renders/desktop.
    void shoot(const QString& name);

    std::unique_ptr<XServer> x;
    std::list<QProcess> others;
};
