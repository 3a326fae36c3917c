/*
 * Runs window tests in two processes. The outer fixture starts one X server, window manager and
 * panel for the suite; its tests launch an inner test by name in a child process and read back its
 * outcome and printed output. The inner fixture attaches to that server and measures real windows
 * through it. Setup problems travel in the static strings: SetUpTestSuite fills them, and SetUp
 * turns one into a skip and the other into a failure. The configuration folder reaches the child
 * in KIV_X11_CONFIG.
 */
#include "support/DesktopSuite.h"

#include "platform/Bundle.h"
#include "platform/Environment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <functional>

namespace {

const QString shots = QStringLiteral(KIV_BUILD_DIR "/renders/desktop");
constexpr int panelHeight = 30;

// A loaded machine may take a while to start the desktop; what never comes is a fault of the setup.
bool waitUntil(const std::function<bool()>& done) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        // The limit is checked after a failed try, so the condition is tested at least once.
        if (waited.elapsed() > 20'000) return false;
        QThread::msleep(20);
    }
    return true;
}

} // namespace

QString DesktopText::of(const QRect& r) {
    return QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The number of parts decides whether there is a frame; a part that is not a number reads as 0, as
// toInt() gives.
std::optional<QRect> DesktopText::frame(const QString& text) {
    const QStringList parts = text.split(',');
    if (parts.size() != 4) return std::nullopt;
    return QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt());
}

qulonglong nativeId(QWidget* window) {
    // Before the native window exists there is no handle to ask; winId() then creates it.
    return window->windowHandle() ? window->windowHandle()->winId() : window->winId();
}

// MARK: outer half

XServer* DesktopSuite::server = nullptr;
QProcess* DesktopSuite::panel = nullptr;
QString DesktopSuite::problem;
QString DesktopSuite::setUpFault;

void DesktopSuite::SetUpTestSuite() {
    if (XServer::inner()) return;
    server = new XServer;
    // Returning here leaves the reason in problem, which makes SetUp skip the tests.
    if (!server->start(&problem, screenSize) || !server->startWindowManager(&problem)) return;
    // A panel along the top that reserves its strip: the available area is smaller than the screen.
    panel = new QProcess;
    if (server->startClient(
            *panel, "xmessage",
            {"-geometry", QStringLiteral("%1x%2+0+0").arg(screenSize.width()).arg(panelHeight), "-title",
             "Panel", "panel"},
            [] { return server->findWindow("Panel", 200) != 0; }, &problem)) {
        // The window manager frames it too: the strip reserved reaches the frame's bottom.
        const qulonglong id = server->findWindow("Panel");
        waitUntil([id] { return server->property(id, "_NET_FRAME_EXTENTS").contains("="); });
        // QRect's bottom() is y + height - 1, so a frame 52 high at y 0 has bottom 51 and reserves
        // 52. Without a known frame the fallback reserves panelHeight, 30.
        const int reserved = server->frameOf(id).value_or(QRect(0, 0, 0, panelHeight)).bottom() + 1;
        // The twelve numbers are the left, right, top and bottom widths, then a start and end for
        // each side in that order. Here the top strip runs from x 0 to 1279, the last column of a
        // 1280 wide screen.
        const QString strut =
            QStringLiteral("0,0,%1,0,0,0,0,0,0,%2,0,0").arg(reserved).arg(screenSize.width() - 1);
        server->run("xprop", {"-id", QString::number(id), "-f", "_NET_WM_STRUT_PARTIAL", "32c", "-set",
                              "_NET_WM_STRUT_PARTIAL", strut});
        // The first launch must find the area the panel leaves.
        const QString area = QStringLiteral("= 0, %1, ").arg(reserved);
        if (!waitUntil([&area] { return server->property(0, "_NET_WORKAREA").contains(area); }))
            setUpFault =
                QStringLiteral("the window manager did not leave the panel its strip (%1 wanted, %2)")
                    .arg(area, server->property(0, "_NET_WORKAREA"));
    }
    // Drops what a failed panel start may have written: the tests then run without a panel instead
    // of being skipped.
    problem.clear();
}

void DesktopSuite::TearDownTestSuite() {
    // The panel is a client of the server, so it goes first; QProcess's destructor kills the
    // program if it still runs. The null pointers keep a later suite from seeing deleted objects.
    delete panel;
    panel = nullptr;
    delete server;
    server = nullptr;
}

void DesktopSuite::SetUp() {
    if (XServer::inner()) GTEST_SKIP() << "the inner half runs on its own";
    if (!problem.isEmpty()) GTEST_SKIP() << problem.toStdString();
    ASSERT_TRUE(setUpFault.isEmpty()) << setUpFault.toStdString();
    ASSERT_TRUE(config.isValid());
}

XServer::Inner DesktopSuite::inner(const QString& name, const QMap<QString, QString>& settings) {
    QProcessEnvironment environment;
    environment.insert("KIV_X11_CONFIG", config.path());
    // Inserted after the configuration folder, so a setting with the same key replaces it.
    for (auto it = settings.begin(); it != settings.end(); ++it)
        environment.insert(it.key(), it.value());
    const QString suite = testing::UnitTest::GetInstance()->current_test_suite()->name();
    // In a suite named Windows, the name "Opens" runs the test WindowsInner.Opens.
    const XServer::Inner run = server->runInner(suite + "Inner." + name, environment);
    EXPECT_TRUE(run.finished) << "the inner half hung:\n" << run.output.toStdString();
    EXPECT_TRUE(run.passed()) << run.output.toStdString();
    return run;
}

std::optional<QRect> DesktopSuite::shownFrame(const XServer::Inner& run) {
    // The position may be negative, for a frame that reaches past the screen's left or top edge;
    // the size may not.
    const QRegularExpressionMatch m = QRegularExpression(R"(FRAME (-?\d+,-?\d+,\d+,\d+))").match(run.output);
    return m.hasMatch() ? DesktopText::frame(m.captured(1)) : std::nullopt;
}

// MARK: inner half

void DesktopInner::SetUp() {
    if (!XServer::inner()) GTEST_SKIP() << "runs inside an outer test's X server";
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    const QString config = qEnvironmentVariable("KIV_X11_CONFIG");
    if (!config.isEmpty()) Environment::set("XDG_CONFIG_HOME", config);
    x = XServer::attached();
    Bundle::setMainForTesting(KIV_BUNDLE_DIR);
    QDir().mkpath(shots);
}

void DesktopInner::TearDown() {
    for (QProcess& process : others) {
        process.kill();
        // The wait reaps the killed process before its QProcess is destroyed, for up to three
        // seconds.
        process.waitForFinished(3000);
    }
}

std::optional<QRect> DesktopInner::settledFrame(QWidget* window) {
    const qulonglong id = nativeId(window);
    EXPECT_TRUE(processEventsUntil([&] { return x->viewable(id); }, 5000));
    std::optional<QRect> last;
    int same = 0;
    processEventsUntil(
        [&] {
            const std::optional<QRect> now = x->frameOf(id);
            // Settled means three repeats in a row: readings A, B, B, B, B count 0, 0, 1, 2, 3. A
            // change starts the count again.
            same = now == last ? same + 1 : 0;
            last = now;
            return same >= 3;
        },
        3000);
    // The placement settles within a second of the show.
    processEventsFor(300);
    // Read afresh, since the frame may have moved during the extra wait. After a timeout this is
    // still the frame of the moment.
    return x->frameOf(id);
}

QRect DesktopInner::available() const {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

qulonglong DesktopInner::otherWindow(const QString& title, const QString& geometry, const QStringList& more) {
    // A std::list keeps its elements in place, so this reference and the earlier processes stay
    // valid as more windows are added; TearDown ends them.
    QProcess& process = others.emplace_back();
    QString problem;
    EXPECT_TRUE(x->startClient(
        process, "xmessage",
        QStringList{"-geometry", geometry, "-title", title} + more + QStringList{"Another program's window"},
        [&] { return x->findWindow(title, 200) != 0; }, &problem))
        << problem.toStdString();
    return x->findWindow(title);
}

void DesktopInner::shoot(const QString& name) {
    grabDesktop().save(shots + "/" + name + ".png");
}
