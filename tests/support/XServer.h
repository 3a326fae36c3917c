// A private X server (Xvfb) for the tests that need a real display: key grabs, and windows on a desktop
// with a window manager (openbox) and, when asked, a compositing manager (xcompmgr). It reads what the
// desktop shows of a window with xdotool, xprop and xwininfo, and runs a test's inner half on itself.
// The server and the programs it runs die with the test process, even when the test crashes.
#pragma once

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class XServer {
public:
    XServer() = default;
    // The display this process already runs on (the inner half of a test): its tools and the
    // compositor reach it; start() and the window manager belong to the outer half.
    static std::unique_ptr<XServer> attached();
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // Starts Xvfb on a free display with one screen of `screen`; on failure gives why in `problem`
    // (for GTEST_SKIP).
    bool start(QString* problem, QSize screen = {320, 240});
    // Ends the server (as when the display goes away under the app).
    void stop();
    // ":N", empty before start.
    QString display() const { return display_; }

    // Starts openbox and waits until it manages the screen.
    bool startWindowManager(QString* problem);
    // The window manager's process (0 when it is not running): a test may stop it for a while, as a
    // busy machine would.
    qint64 windowManagerPid() const { return windowManager_.processId(); }
    // Starts xcompmgr and waits until it owns the screen's compositing selection; stopping waits until
    // the selection is free again.
    bool startCompositor(QString* problem);
    void stopCompositor();
    bool compositorRunning() const;

    // Starts a program as a client of this server (it dies with the test) and waits until `ready` holds.
    bool startClient(QProcess& process, const QString& program, const QStringList& arguments,
                     const std::function<bool()>& ready, QString* problem);
    // Runs a program against this server; its standard output, or nothing when it failed or hung.
    std::optional<QString> run(const QString& program, const QStringList& arguments) const;
    // Runs xdotool against this server; true when it exited 0.
    bool xdotool(const QStringList& arguments) const;

    // What the desktop shows of a client window: its frame (decoration included, from its position
    // and _NET_FRAME_EXTENTS), whether it is mapped and viewable, its shape, a property as xprop prints it.
    std::optional<QRect> frameOf(qulonglong window) const;
    bool viewable(qulonglong window) const;
    // The bounding shape's extents; nothing for a window without a shape.
    std::optional<QRect> shapeOf(qulonglong window) const;
    QString property(qulonglong window, const QString& name) const;
    // The window holding the keyboard focus (0 for none).
    qulonglong focus() const;
    // The first window whose name matches; 0 when there is none within `milliseconds`.
    qulonglong findWindow(const QString& name, int milliseconds = 5000) const;

    struct Inner {
        bool finished = false;
        int exitCode = -1;
        QString output;
        bool passed() const { return finished && exitCode == 0 && output.contains("[  PASSED  ]"); }
    };
    // Runs this test program's tests matching `filter` on this display, on Qt's xcb platform, with
    // `extra` added to the environment; inner() is true there.
    Inner runInner(const QString& filter, const QProcessEnvironment& extra = {},
                   int milliseconds = 90'000) const;
    static bool inner();

private:
    explicit XServer(const QString& display) : display_(display) {}
    QProcessEnvironment environment() const;

    QProcess server_;
    QProcess windowManager_;
    QProcess compositor_;
    QString display_;
};

// The whole screen as the desktop shows it, grabbed by the inner half (on the xcb platform).
QImage grabDesktop();

// Runs the event loop until `done` holds or `milliseconds` pass; gives `done`'s last answer.
bool processEventsUntil(const std::function<bool()>& done, int milliseconds);
// Runs the event loop for a while, for checks that something does not happen.
void processEventsFor(int milliseconds);
