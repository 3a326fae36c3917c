/*
 * Provides temporary folders at two scopes: one per TempHome object, and one for the whole
 * process. installProcessHome redirects the home and XDG variables to the latter, clears several
 * overrides and then calls Environment::resetFromProcess. An exit handler deletes that folder.
 */
#include "support/TempHome.h"

#include "platform/Environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdlib>
#include <sys/stat.h>

namespace {
QTemporaryDir* processDir = nullptr;
}

TempHome::TempHome() : dir_(QDir::tempPath() + "/kiv-test-XXXXXX") {}

TempHome::~TempHome() = default;

QString TempHome::write(const QString& relative, const QByteArray& contents, bool executable) const {
    const QString path = file(relative);
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(contents);
    f.close();
    if (executable)
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                         QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    return path;
}

void TempHome::installProcessHome() {
    // A repeated call keeps the first folder and registers no second exit handler.
    if (processDir) return;
    processDir = new QTemporaryDir(QDir::tempPath() + "/kiv-home-XXXXXX");
    const QByteArray home = processDir->path().toUtf8();
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", home + "/.config");
    qputenv("XDG_DATA_HOME", home + "/.local/share");
    qputenv("XDG_CACHE_HOME", home + "/.cache");
    qputenv("XDG_DATA_DIRS", home + "/.local/system-share");
    qputenv("KIV_HOME", home + "/kiv");
    qunsetenv("KIV_HOST");
    qunsetenv("KIV_WIKI");
    qunsetenv("DEBUG_CLI_BINARY");
    qunsetenv("KIV_MIC_WAV");
    // No test reaches a sound server it did not start itself.
    qputenv("PULSE_SERVER", "unix:" + home + "/no-sound-server");
    // Comes after the last change above, so that a reset from the process sees the finished set.
    Environment::resetFromProcess();
    std::atexit([] {
        delete processDir;
        processDir = nullptr;
    });
}

QString TempHome::processHome() {
    return processDir ? processDir->path() : QString();
}

QString TempHome::processDataRoot() {
    // Needs installProcessHome first; without it the home is empty and the result is the bare path
    // "/kiv".
    return processHome() + "/kiv";
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    // A file that cannot be opened and an empty one look the same to the caller.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int fileMode(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    // The mask drops the file type: a regular file's 0100644 becomes 0644.
    return int(st.st_mode & 07777);
}
