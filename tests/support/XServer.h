// A private X server (Xvfb) for the tests that need real key grabs, and xdotool to type on it.
// The server dies with the test process, even when the test crashes.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>

class XServer {
public:
    XServer() = default;
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // Starts Xvfb on a free display; on failure gives why in `problem` (for GTEST_SKIP).
    bool start(QString* problem);
    // Ends the server (as when the display goes away under the app).
    void stop();
    // ":N", empty before start.
    QString display() const { return display_; }
    // Runs xdotool against this server; true when it exited 0.
    bool xdotool(const QStringList& arguments) const;

private:
    QProcess server_;
    QString display_;
};

// Runs the event loop until `done` holds or `milliseconds` pass; gives `done`'s last answer.
bool processEventsUntil(const std::function<bool()>& done, int milliseconds);
// Runs the event loop for a while, for checks that something does not happen.
void processEventsFor(int milliseconds);
