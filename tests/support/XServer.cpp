/*
 * Runs an Xvfb display with its window manager and an optional compositor as child processes, and
 * inspects windows through command-line tools. start comes first, because it learns the display
 * number that environment hands to the other programs. startClient is the shared path for
 * launching a client and waiting until it is ready. runInner launches this same binary on the
 * display with a marker variable, by which inner recognizes the second process. The free functions
 * at the end act on the calling process's own Qt connection.
 */
#include "support/XServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QThread>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/prctl.h>
#include <xcb/xcb.h>

namespace {

// Its presence is what counts; the value is not looked at.
const char* innerMarker = "KIV_X11_INNER";

void dieWithParent(QProcess& process) {
    // The modifier runs between fork and exec, where only async-signal-safe work such as this
    // system call belongs.
    process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

void end(QProcess& process) {
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// Blocks the thread without running Qt events. The condition is tried before the clock is checked,
// so it gets one try even with a limit of 0.
bool waitFor(const std::function<bool()>& done, int milliseconds) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > milliseconds) return false;
        QThread::msleep(20);
    }
    return true;
}

// Whether the first screen's compositing selection has an owner, asked on a connection of our own.
bool selectionOwned(const QString& display) {
    xcb_connection_t* connection = xcb_connect(display.toUtf8().constData(), nullptr);
    if (xcb_connection_has_error(connection)) {
        // xcb_connect returns an object even on failure, and that object must be released too.
        xcb_disconnect(connection);
        return false;
    }
    // The number at the end is the screen's; a compositing manager announces itself by owning this
    // selection.
    const char* name = "_NET_WM_CM_S0";
    // The 0 has the atom created if it is missing, so the lookup works before any compositor has
    // run.
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    bool owned = false;
    if (atom) {
        xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
            connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
        owned = owner && owner->owner != XCB_WINDOW_NONE;
        // The caller owns xcb replies and releases them with free, which accepts null.
        std::free(owner);
        std::free(atom);
    }
    xcb_disconnect(connection);
    return owned;
}

int number(const QString& text, const QString& label) {
    // The label is escaped so that it matches literally. "Width: 640" gives 640, and an absent
    // label gives 0.
    const QRegularExpression pattern(QRegularExpression::escape(label) + R"(:\s*(-?\d+))");
    const QRegularExpressionMatch match = pattern.match(text);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

} // namespace

std::unique_ptr<XServer> XServer::attached() {
    // Wraps a display that something else runs. end ignores a process that is not running, so
    // destroying this object does not stop a server it never started.
    return std::unique_ptr<XServer>(new XServer(qEnvironmentVariable("DISPLAY")));
}

bool XServer::inner() {
    return qEnvironmentVariableIsSet(innerMarker);
}

XServer::~XServer() {
    // Clients end before the server, and stopCompositor still needs the display to watch the
    // selection being released.
    stopCompositor();
    end(windowManager_);
    stop();
}

void XServer::stop() {
    end(server_);
}

QProcessEnvironment XServer::environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display_);
    return environment;
}

bool XServer::start(QString* problem, QSize screen) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (program.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
        *problem = QStringLiteral("Xvfb or xdotool is not installed");
        return false;
    }
    // -displayfd picks a free display and writes its number to our pipe once the server listens;
    // -noreset keeps it from resetting (and refusing connections meanwhile) when a test's last client leaves.
    server_.setProgram(program);
    server_.setArguments({"-displayfd", "1", "-noreset", "-nolisten", "tcp", "-screen", "0",
                          QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height())});
    // The display number is read from standard output, so error messages must not mix with it.
    server_.setProcessChannelMode(QProcess::SeparateChannels);
    server_.setStandardErrorFile(QProcess::nullDevice());
    dieWithParent(server_);
    server_.start();
    QElapsedTimer waited;
    waited.start();
    QByteArray out;
    // The number may arrive in pieces, so reading goes on to the newline, or until the server
    // quits or ten seconds pass.
    while (!out.contains('\n') && waited.elapsed() < 10000 && server_.state() != QProcess::NotRunning) {
        server_.waitForReadyRead(200);
        out += server_.readAllStandardOutput();
    }
    bool ok = false;
    // Empty output fails to parse as well, which covers a server that quit at once. An output of
    // "99" becomes the display ":99".
    const int display = out.trimmed().toInt(&ok);
    if (!ok) {
        *problem = QStringLiteral("Xvfb did not start");
        return false;
    }
    display_ = QStringLiteral(":%1").arg(display);
    return true;
}

bool XServer::startClient(QProcess& process, const QString& program, const QStringList& arguments,
                          const std::function<bool()>& ready, QString* problem) {
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) {
        *problem = program + " is not installed";
        return false;
    }
    // An environment set beforehand is kept, which startWindowManager relies on.
    if (process.processEnvironment().isEmpty()) process.setProcessEnvironment(environment());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardOutputFile(QProcess::nullDevice());
    dieWithParent(process);
    process.start(path, arguments);
    // A started process may not be usable yet, so the ready condition has to hold too; on failure
    // the process is ended rather than left behind.
    if (!process.waitForStarted(5000) || !waitFor(ready, 10'000)) {
        end(process);
        *problem = program + " did not start on " + display_;
        return false;
    }
    return true;
}

bool XServer::startWindowManager(QString* problem) {
    // Its themes are the system's; a test's own XDG_DATA_DIRS would hide them, and without a theme
    // openbox quits.
    QProcessEnvironment system = environment();
    system.remove(QStringLiteral("XDG_DATA_DIRS"));
    windowManager_.setProcessEnvironment(system);
    // A window manager names itself on the root window as it takes the screen; openbox names its theme
    // once it has started up. A window mapped in between may never be managed.
    return startClient(
        windowManager_, QStringLiteral("openbox"), {"--sm-disable"},
        [this] {
            // xprop prints a property's name even when it is not set, so the tests look for text
            // that comes with a value.
            return property(0, "_NET_SUPPORTING_WM_CHECK").contains("window id") &&
                   property(0, "_OB_THEME").contains("=");
        },
        problem);
}

bool XServer::startCompositor(QString* problem) {
    // A screen has one compositing manager at a time, so an owner counts even if this object did
    // not start it.
    if (compositorRunning()) return true;
    return startClient(
        compositor_, QStringLiteral("xcompmgr"), {}, [this] { return selectionOwned(display_); }, problem);
}

void XServer::stopCompositor() {
    end(compositor_);
    // The server may notice the lost client slightly after the process ends. An empty name would
    // make xcb fall back to DISPLAY, so a server that never started is not asked.
    if (!display_.isEmpty()) waitFor([this] { return !selectionOwned(display_); }, 5000);
}

bool XServer::compositorRunning() const {
    return selectionOwned(display_);
}

std::optional<QString> XServer::run(const QString& program, const QStringList& arguments) const {
    QProcess tool;
    tool.setProcessEnvironment(environment());
    tool.start(program, arguments);
    // A program that cannot start fails this wait too, so callers get nullopt for that as well as
    // for a timeout.
    if (!tool.waitForFinished(10000)) {
        tool.kill();
        tool.waitForFinished();
        return std::nullopt;
    }
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) return std::nullopt;
    return QString::fromUtf8(tool.readAllStandardOutput());
}

bool XServer::xdotool(const QStringList& arguments) const {
    return run(QStringLiteral("xdotool"), arguments).has_value();
}

QString XServer::property(qulonglong window, const QString& name) const {
    // Window 0 stands for the root window.
    const QStringList where = window ? QStringList{"-id", QString::number(window)} : QStringList{"-root"};
    return run(QStringLiteral("xprop"), where + QStringList{name}).value_or(QString());
}

std::optional<QRect> XServer::frameOf(qulonglong window) const {
    const std::optional<QString> info = run(QStringLiteral("xwininfo"), {"-id", QString::number(window)});
    if (!info) return std::nullopt;
    const QRect client(number(*info, "Absolute upper-left X"), number(*info, "Absolute upper-left Y"),
                       number(*info, "Width"), number(*info, "Height"));
    // "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom"; a window without a frame has none.
    const QString extents = property(window, "_NET_FRAME_EXTENTS");
    const QRegularExpressionMatch m =
        QRegularExpression(R"(=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+))").match(extents);
    if (!m.hasMatch()) return client;
    // The extents list right before top, while adjusted takes top before right, so the middle
    // captures swap. A 200x100 client at 101,120 with extents 1, 1, 20, 5 has a 202x125 frame at
    // 100,100.
    return client.adjusted(-m.captured(1).toInt(), -m.captured(3).toInt(), m.captured(2).toInt(),
                           m.captured(4).toInt());
}

bool XServer::viewable(qulonglong window) const {
    return run(QStringLiteral("xwininfo"), {"-id", QString::number(window)})
        .value_or(QString())
        .contains("Map State: IsViewable");
}

std::optional<QRect> XServer::shapeOf(qulonglong window) const {
    const QString info =
        run(QStringLiteral("xwininfo"), {"-shape", "-id", QString::number(window)}).value_or(QString());
    // "Window shape extents:  30x80+10+10"
    const QRegularExpressionMatch m =
        QRegularExpression(R"(Window shape extents:\s*(\d+)x(\d+)([+-]\d+)([+-]\d+))").match(info);
    if (!m.hasMatch()) return std::nullopt;
    // The text puts size before position and QRect the reverse: the example above becomes
    // QRect(10, 10, 30, 80).
    return QRect(m.captured(3).toInt(), m.captured(4).toInt(), m.captured(1).toInt(), m.captured(2).toInt());
}

qulonglong XServer::focus() const {
    // A failed call gives 0, as no window has that id.
    return run(QStringLiteral("xdotool"), {"getwindowfocus"}).value_or(QString()).trimmed().toULongLong();
}

qulonglong XServer::findWindow(const QString& name, int milliseconds) const {
    qulonglong found = 0;
    // xdotool treats the name as a regular expression and fails when nothing matches, which reads
    // as 0 here and leads to another try. Of several matches the first is taken.
    waitFor(
        [&] {
            const QString ids =
                run(QStringLiteral("xdotool"), {"search", "--name", name}).value_or(QString());
            found = ids.split('\n', Qt::SkipEmptyParts).value(0).toULongLong();
            return found != 0;
        },
        milliseconds);
    return found;
}

XServer::Inner XServer::runInner(const QString& filter, const QProcessEnvironment& extra,
                                 int milliseconds) const {
    QProcess child;
    QProcessEnvironment environment = this->environment();
    environment.insert(innerMarker, "1");
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("LSAN_OPTIONS", "suppressions=" KIV_SOURCE_DIR "/tests/support/xcb-platform.supp");
    // Inserted last, so the caller's values win over those above.
    for (const QString& key : extra.keys())
        environment.insert(key, extra.value(key));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    dieWithParent(child);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=" + filter, "-platform", "xcb"});
    Inner result;
    result.finished = child.waitForFinished(milliseconds);
    if (!result.finished) {
        // After a timeout the child is killed, yet what it printed so far is still read below and
        // can explain the hang.
        child.kill();
        child.waitForFinished(5000);
    }
    result.exitCode = child.exitCode();
    result.output = QString::fromUtf8(child.readAll());
    return result;
}

QImage grabDesktop() {
    QScreen* screen = QGuiApplication::primaryScreen();
    // Window 0 grabs the whole screen; without a screen the image is null.
    return screen ? screen->grabWindow(0).toImage() : QImage();
}

bool processEventsUntil(const std::function<bool()>& done, int milliseconds) {
    QElapsedTimer waited;
    waited.start();
    // Unlike waitFor above, this keeps Qt events flowing, which windows of this process need in
    // order to appear and move.
    while (!done() && waited.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    // Asked once more, so a condition met in the last round still counts; done must therefore
    // tolerate an extra call after it has held.
    return done();
}

void processEventsFor(int milliseconds) {
    // The condition never holds, so events run for the full time.
    processEventsUntil([] { return false; }, milliseconds);
}
