/*
 * Launches the running executable again with a test filter and a marker variable in its
 * environment. The second process inherits the marker, so inside() answers differently in each. A
 * missing tool or display leaves ran false, apart from test failures.
 */
#include "support/XvfbRun.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <csignal>
#include <unistd.h>

namespace XvfbRun {

namespace {
const char* childMarker = "KIV_XVFB_CHILD";
} // namespace

bool inside() {
    return qEnvironmentVariableIsSet(childMarker);
}

Outcome run(const QString& filter) {
    Outcome outcome;
    const QString xvfbRun = QStandardPaths::findExecutable("xvfb-run");
    if (xvfbRun.isEmpty() || QStandardPaths::findExecutable("xprop").isEmpty()) {
        outcome.problem = "xvfb-run or xprop is not installed";
        return outcome;
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(childMarker, "1");
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("LSAN_OPTIONS", "suppressions=" KIV_SOURCE_DIR "/tests/support/xcb-platform.supp");
    child.setProcessEnvironment(environment);
    // Merging puts standard error into the text searched below for display failures.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Its own process group, so a stuck run takes its X server with it when killed.
    child.setChildProcessModifier([] { ::setpgid(0, 0); });
    // With -a, xvfb-run picks a free server number, so parallel runs don't collide.
    child.start(xvfbRun, {"-a", "-s", "-screen 0 1280x800x24", QCoreApplication::applicationFilePath(),
                          "--gtest_filter=" + filter, "-platform", "xcb"});
    outcome.finished = child.waitForFinished(60'000);
    if (!outcome.finished) {
        ::kill(-pid_t(child.processId()), SIGKILL);
        child.waitForFinished(5'000);
    }
    outcome.output = QString::fromUtf8(child.readAll());
    if (outcome.output.contains("xvfb-run: error") ||
        outcome.output.contains("could not connect to display")) {
        outcome.problem = "no X display could be started:\n" + outcome.output;
        return outcome;
    }
    // A timed-out run gets here too, so check finished before trusting exitCode.
    outcome.ran = true;
    outcome.exitCode = child.exitCode();
    return outcome;
}

QString output(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    // This is also false when the program can't start, giving an empty string. A nonzero exit
    // isn't checked: whatever was printed is still returned.
    if (!process.waitForFinished(10'000)) {
        process.kill();
        process.waitForFinished(1'000);
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace XvfbRun
