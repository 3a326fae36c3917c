/*
 * Wraps the git command line around one folder. The constructor creates the repository and gives
 * it local settings; everything else goes through run, which blocks until git ends.
 */
#include "support/GitRepo.h"

#include <QDir>
#include <QFile>
#include <QProcess>

GitRepo::GitRepo(const QString& folder) : folder_(folder) {
    QDir().mkpath(folder_);
    run(folder_, {"init", "-q"});
    run(folder_, {"config", "user.name", "Kiv Test"});
    run(folder_, {"config", "user.email", "kiv-test@example.org"});
    // A user's global configuration may turn signing on, and commits would then need a key.
    run(folder_, {"config", "commit.gpgsign", "false"});
}

QString GitRepo::run(const QString& folder, const QStringList& arguments, int* exitCode) {
    QProcess git;
    git.setWorkingDirectory(folder);
    git.start("git", arguments);
    git.waitForFinished(30000);
    // An exit code means nothing after a crash, so -1 stands in for it.
    if (exitCode) *exitCode = git.exitStatus() == QProcess::NormalExit ? git.exitCode() : -1;
    return QString::fromUtf8(git.readAllStandardOutput()).trimmed();
}

QString GitRepo::git(const QStringList& arguments) const {
    return run(folder_, arguments);
}

void GitRepo::commitFile(const QString& name, const QByteArray& contents, const QString& message) const {
    QFile file(folder_ + '/' + name);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(contents);
    file.close();
    git({"add", "--", name});
    // Naming the path keeps other staged changes out of this commit.
    git({"commit", "-q", "-m", message, "--", name});
}

QStringList GitRepo::log() const {
    const QString text = git({"log", "--format=%s"});
    // Splitting an empty text would give one empty subject instead of none.
    return text.isEmpty() ? QStringList() : text.split('\n');
}

QString GitRepo::status() const {
    return git({"status", "--porcelain"});
}
