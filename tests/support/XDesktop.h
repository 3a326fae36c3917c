// What the tests of windows on a real X11 desktop share: the desktop itself (Xvfb with openbox and a
// panel holding the top of the screen), the frame a window settles at, and the frames that an inner
// half reports to its outer half as text.
#pragma once

#include "support/XServer.h"

#include <QMap>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

class QWidget;

namespace XDesktop {

inline constexpr QSize screenSize{1280, 800};
inline constexpr int panelHeight = 30;

// Starts the server, the window manager and the panel (whose strip is reserved, so the available area
// is smaller than the screen); false with why in `problem`.
bool start(XServer& server, QProcess& panel, QString* problem);

QString text(const QRect& rect);
std::optional<QRect> rect(const QString& text);
// The X window on screen. Qt may build a window's native window anew without telling the widget, whose
// own id then names the old one.
qulonglong nativeId(QWidget* window);
// Waits until the window manager shows the window and its frame has stopped changing.
std::optional<QRect> settledFrame(const XServer& x, QWidget* window);
// Prints "FRAME x,y,w,h" for the outer half, which reads the last one an inner run printed.
void report(const QRect& frame);
std::optional<QRect> reported(const XServer::Inner& run);

// The outer half of a suite of desktop tests: one desktop for the whole suite, and inner runs on it with a
// configuration folder per test, which the runs of one test share as two launches of the app would.
class Outer : public testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    // Runs the inner tests matching `filter` with the settings added to their environment ("KIV_X11_CONFIG"
    // names the configuration folder); expects them to finish and pass.
    XServer::Inner run(const QString& filter, const QMap<QString, QString>& settings = {});

    QTemporaryDir config;
    static XServer* server;
    static QProcess* panel;
    static QString problem;
};

} // namespace XDesktop
