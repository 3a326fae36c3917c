/*
 * Sets up a virtual X desktop and measures window frames on it. Outer owns the server and panel
 * and launches inner tests on that display; an inner test measures with settledFrame and prints
 * through report, and reported parses the frame back from the output. text and rect are the two
 * ends of that format and must change together. A desktop that fails to start leaves its reason in
 * problem, and SetUp then skips the tests.
 */
#include "support/XDesktop.h"

#include <QRegularExpression>
#include <QWidget>
#include <QWindow>
#include <cstdio>

namespace XDesktop {

bool start(XServer& server, QProcess& panel, QString* problem) {
    if (!server.start(problem, screenSize) || !server.startWindowManager(problem)) return false;
    if (server.startClient(
            panel, "xmessage",
            {"-geometry", QStringLiteral("%1x%2+0+0").arg(screenSize.width()).arg(panelHeight), "-title",
             "Panel", "panel"},
            [&] { return server.findWindow("Panel", 200) != 0; }, problem)) {
        // The window manager frames it too: the strip reserved reaches the frame's bottom.
        const qulonglong id = server.findWindow("Panel");
        // QRect::bottom is the last row inside, hence the 1: the fallback's bottom is 29, which
        // reserves 30 rows.
        const int reserved = server.frameOf(id).value_or(QRect(0, 0, 0, panelHeight)).bottom() + 1;
        // The third value is the height reserved at the top; the ninth and tenth give the columns
        // it spans, here 0 to 1279.
        const QString strut =
            QStringLiteral("0,0,%1,0,0,0,0,0,0,%2,0,0").arg(reserved).arg(screenSize.width() - 1);
        server.run("xprop", {"-id", QString::number(id), "-f", "_NET_WM_STRUT_PARTIAL", "32c", "-set",
                             "_NET_WM_STRUT_PARTIAL", strut});
    }
    // A missing panel is tolerated, so the reason startClient left is dropped; Outer::SetUp would
    // otherwise skip on it.
    problem->clear();
    return true;
}

QString text(const QRect& r) {
    return QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

std::optional<QRect> rect(const QString& text) {
    const QStringList parts = text.split(',');
    if (parts.size() != 4) return std::nullopt;
    // The number of parts is checked but not their contents; a part that is no number becomes 0.
    return QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt());
}

qulonglong nativeId(QWidget* window) {
    return window->windowHandle() ? window->windowHandle()->winId() : window->winId();
}

std::optional<QRect> settledFrame(const XServer& x, QWidget* window) {
    const qulonglong id = nativeId(window);
    if (!processEventsUntil([&] { return x.viewable(id); }, 5000)) return std::nullopt;
    std::optional<QRect> last;
    int same = 0;
    processEventsUntil(
        [&] {
            const std::optional<QRect> now = x.frameOf(id);
            // Three repeats mean four equal readings in a row; a change starts the count again.
            same = now == last ? same + 1 : 0;
            last = now;
            return same >= 3;
        },
        3000);
    // The placement settles within a second of the show.
    processEventsFor(300);
    // Read afresh, because the frame may have moved during the last wait, or never have settled in
    // time.
    return x.frameOf(id);
}

void report(const QRect& frame) {
    std::printf("FRAME %s\n", qPrintable(text(frame)));
}

std::optional<QRect> reported(const XServer::Inner& run) {
    const QRegularExpressionMatch m = QRegularExpression(R"(FRAME (-?\d+,-?\d+,\d+,\d+))").match(run.output);
    return m.hasMatch() ? rect(m.captured(1)) : std::nullopt;
}

XServer* Outer::server = nullptr;
QProcess* Outer::panel = nullptr;
QString Outer::problem;

void Outer::SetUpTestSuite() {
    // An inner run already has the outer half's display, so it starts none.
    if (XServer::inner()) return;
    server = new XServer;
    panel = new QProcess;
    start(*server, *panel, &problem);
}

void Outer::TearDownTestSuite() {
    // The panel is a client of the server and goes first.
    delete panel;
    panel = nullptr;
    delete server;
    server = nullptr;
}

void Outer::SetUp() {
    if (XServer::inner()) GTEST_SKIP() << "the inner half runs on its own";
    if (!problem.isEmpty()) GTEST_SKIP() << problem.toStdString();
    ASSERT_TRUE(config.isValid());
}

XServer::Inner Outer::run(const QString& filter, const QMap<QString, QString>& settings) {
    QProcessEnvironment environment;
    environment.insert("KIV_X11_CONFIG", config.path());
    // Inserted last, so a setting may also replace KIV_X11_CONFIG.
    for (auto it = settings.begin(); it != settings.end(); ++it)
        environment.insert(it.key(), it.value());
    const XServer::Inner inner = server->runInner(filter, environment);
    EXPECT_TRUE(inner.finished) << "the inner half hung:\n" << inner.output.toStdString();
    EXPECT_TRUE(inner.passed()) << inner.output.toStdString();
    return inner;
}

} // namespace XDesktop
