/*
 * Runs pulseaudio as a child process in a temporary folder that holds its configuration, socket
 * and log. start launches the server, polls it with pactl and redirects PULSE_SERVER for this
 * process once it answers. tool passes the address in its child's own environment, so it works
 * before that redirect. stop leaves the variable alone; the destructor puts back the value read at
 * construction.
 */
#include "support/PulseServer.h"

#include "platform/Environment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>
#include <csignal>
#include <sys/prctl.h>

PulseServer::PulseServer() : dir_(QDir::tempPath() + "/kiv-pulse-XXXXXX") {
    // The folder serves as XDG_RUNTIME_DIR below, which the XDG specification wants accessible to
    // its owner alone.
    QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    previous_ = Environment::value("PULSE_SERVER");
}

PulseServer::~PulseServer() {
    stop();
    Environment::set("PULSE_SERVER", previous_);
}

QString PulseServer::address() const {
    return "unix:" + dir_.path() + "/native";
}

bool PulseServer::start(QString* problem) {
    if (running()) return true;
    const QString program = QStandardPaths::findExecutable("pulseaudio");
    if (program.isEmpty() || QStandardPaths::findExecutable("pactl").isEmpty()) {
        *problem = "pulseaudio or pulseaudio-utils is not installed (bash tools/deps.sh)";
        return false;
    }
    const QString config = dir_.path() + "/server.pa";
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        *problem = "cannot write " + config;
        return false;
    }
    // Anonymous access spares clients the cookie, which they could not share because the server
    // runs with a HOME of its own.
    file.write(("load-module module-native-protocol-unix auth-anonymous=1 socket=" + dir_.path() +
                "/native\n"
                "load-module module-null-sink sink_name=kiv_test\n"
                "set-default-sink kiv_test\n"
                "set-default-source kiv_test.monitor\n")
                   .toUtf8());
    file.close();
    // A socket left by an earlier run would pass the existence test below before the new server
    // has made its own.
    QFile::remove(dir_.path() + "/native");

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", dir_.path());
    environment.insert("HOME", dir_.path());
    server_.setProcessEnvironment(environment);
    server_.setProgram(program);
    // With -n the default script is not loaded, so the configuration comes from our file; the
    // negative idle time keeps the server up while no client is connected.
    server_.setArguments(
        {"--daemonize=no", "--exit-idle-time=-1", "-n", "-F", config, "--log-target=stderr"});
    server_.setStandardOutputFile(dir_.path() + "/server.log");
    server_.setStandardErrorFile(dir_.path() + "/server.log", QIODevice::Append);
    // The setting survives exec, so the server dies even when the tests crash and no destructor
    // runs.
    server_.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    server_.start();
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 15000 && running()) {
        // The file test is cheap and comes first; pactl then shows that the server really answers.
        if (QFileInfo::exists(dir_.path() + "/native") && tool("pactl", {"info"}, nullptr, 5000)) {
            Environment::set("PULSE_SERVER", address());
            return true;
        }
        QThread::msleep(50);
    }
    QFile log(dir_.path() + "/server.log");
    log.open(QIODevice::ReadOnly);
    *problem = "pulseaudio did not start: " + QString::fromUtf8(log.readAll());
    stop();
    return false;
}

void PulseServer::stop() {
    if (!running()) return;
    server_.terminate();
    if (!server_.waitForFinished(5000)) {
        server_.kill();
        server_.waitForFinished(5000);
    }
}

bool PulseServer::tool(const QString& program, const QStringList& arguments, QByteArray* out,
                       int timeoutMs) const {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PULSE_SERVER", address());
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    if (out) *out = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool speak(const QString& text, const QString& path) {
    QProcess espeak;
    espeak.start("espeak-ng", {"-v", "en-us+m1", "-s", "165", "-w", path, text});
    // A canonical PCM WAV header takes 44 bytes, so a file no larger than that holds no samples.
    return espeak.waitForFinished(30000) && espeak.exitStatus() == QProcess::NormalExit &&
           espeak.exitCode() == 0 && QFileInfo(path).size() > 44;
}
