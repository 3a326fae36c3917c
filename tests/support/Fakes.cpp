#include "support/Fakes.h"

#include "text/ShellQuote.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <unistd.h>

namespace {

void writeFile(const QString& path, const QByteArray& contents) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(contents);
}

// One file per argument keeps spaces, newlines and empty arguments intact.
QStringList readArgs(const QString& dir) {
    const int count = readFile(dir + "/argc").toInt();
    QStringList args;
    for (int k = 1; k <= count; ++k)
        args << QString::fromUtf8(readFile(dir + "/arg." + QString::number(k)));
    return args;
}

// Fixed notation with a point whatever the locale: 0.5 becomes 0.500.
QString number(double value) {
    return QString::number(value, 'f', 3);
}

} // namespace

// An existing state folder is kept, so installing again at the same path finds the earlier answers
// and calls.
FakeCli::FakeCli(QString path) : path_(std::move(path)), state_(path_ + ".fake") {
    QDir().mkpath(state_ + "/calls");
    QDir().mkpath(state_ + "/answers");
    QDir().mkpath(QFileInfo(path_).path());
    QByteArray script = readFile(QStringLiteral(KIV_FAKES_DIR "/fake-cli.sh"));
    // The quotes belong to the placeholder and go with it, since quote() brings its own.
    script.replace("'@FAKE_STATE@'", ShellQuote::quote(state_).toUtf8());
    // Removing first creates a new file, where writing in place would follow a link to its target.
    QFile::remove(path_);
    writeFile(path_, script);
    QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                     QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
}

FakeCli FakeCli::install(const TempHome& home, const QString& name) {
    return FakeCli(home.file("bin/" + name));
}

FakeCli FakeCli::installAt(const QString& path) {
    return FakeCli(path);
}

FakeCli FakeCli::claude(const TempHome& home) {
    FakeCli fake = install(home, "claude");
    fake.setAnswer({"--version"}, "2.1.0 (Claude Code)\n");
    return fake;
}

QString FakeCli::dir() const {
    return QFileInfo(path_).path();
}

// A prefix set before gets its old folder and so keeps its place in the order. A new one gets the
// next number: after 0001 and 0002 comes 0003. The zeros make sorting by name the same as sorting
// by number.
QString FakeCli::ruleDir(const QStringList& prefix) const {
    const QString answers = state_ + "/answers";
    if (prefix.isEmpty()) return answers + "/default";
    const QStringList rules = QDir(answers).entryList({"[0-9]*"}, QDir::Dirs, QDir::Name);
    for (const QString& rule : rules)
        if (readArgs(answers + '/' + rule) == prefix) return answers + '/' + rule;
    return answers + '/' + QString::number(rules.size() + 1).rightJustified(4, '0');
}

void FakeCli::setAnswer(const QStringList& prefix, const Answer& answer) {
    const QString dir = ruleDir(prefix);
    // Clears the old answer whole; otherwise a sleep or hold file from it would outlive an answer
    // that has none.
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    for (int k = 0; k < prefix.size(); ++k)
        writeFile(dir + "/arg." + QString::number(k + 1), prefix[k].toUtf8());
    writeFile(dir + "/argc", QByteArray::number(prefix.size()));
    writeFile(dir + "/stdout", answer.out);
    writeFile(dir + "/stderr", answer.err);
    writeFile(dir + "/exit", QByteArray::number(answer.exit));
    if (answer.sleep > 0) writeFile(dir + "/sleep", number(answer.sleep).toUtf8());
    if (answer.hold > 0) writeFile(dir + "/hold", number(answer.hold).toUtf8());
}

void FakeCli::setAnswer(const QStringList& prefix, const QByteArray& out, int exit) {
    setAnswer(prefix, Answer{out, exit, {}, 0, 0});
}

void FakeCli::captureStdin(bool on) {
    const QString flag = state_ + "/capture-stdin";
    if (on)
        writeFile(flag, {});
    else
        QFile::remove(flag);
}

QString FakeCli::callDir(int call) const {
    // Calls count from 0 here and from 1 on disk: call 0 is calls/1.
    return state_ + "/calls/" + QString::number(call + 1);
}

QList<QStringList> FakeCli::calls() const {
    QList<QStringList> all;
    // Ends at the first number without an argc file, so a later call stays hidden until the ones
    // before it are complete.
    for (int n = 0; QFileInfo::exists(callDir(n) + "/argc"); ++n)
        all << readArgs(callDir(n));
    return all;
}

QByteArray FakeCli::stdinOf(int call) const {
    return readFile(callDir(call) + "/stdin");
}

QString FakeCli::cwdOf(int call) const {
    return QString::fromUtf8(readFile(callDir(call) + "/cwd"));
}

bool FakeCli::waitForCalls(int count, double seconds) const {
    QElapsedTimer timer;
    timer.start();
    while (calls().size() < count) {
        if (timer.elapsed() > qint64(seconds * 1000)) return false;
        QThread::msleep(10);
    }
    return true;
}

void FakeCli::clearCalls() {
    QDir(state_ + "/calls").removeRecursively();
    QDir().mkpath(state_ + "/calls");
}

bool waitUntilGone(pid_t pid, double seconds) {
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        const QByteArray stat = readFile("/proc/" + QString::number(pid) + "/stat");
        // The state follows the command name in parentheses.
        const qsizetype close = stat.lastIndexOf(')');
        if (stat.isEmpty() || (close > 0 && stat.mid(close + 2, 1) == "Z")) return true;
        if (timer.elapsed() > qint64(seconds * 1000)) return false;
        QThread::msleep(10);
    }
}

namespace {

bool hasChildren() {
    const QByteArray self = QByteArray::number(getpid());
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QByteArray stat = readFile("/proc/" + entry + "/stat");
        const qsizetype close = stat.lastIndexOf(')');
        // A process may end between the listing and the read; /proc entries that are not processes
        // have no such line either.
        if (close < 0) continue;
        // After the name: state, then the parent's id.
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        // A zombie still names its parent, so an ended child counts until it is reaped.
        if (fields.size() > 1 && fields[1] == self) return true;
    }
    return false;
}

} // namespace

bool waitForNoChildren(double seconds) {
    QElapsedTimer timer;
    timer.start();
    while (hasChildren()) {
        if (timer.elapsed() > qint64(seconds * 1000)) return false;
        QThread::msleep(10);
    }
    return true;
}
