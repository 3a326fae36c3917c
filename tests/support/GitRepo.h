// A real git repository in a temporary folder for tests, with its own committer identity, so commits
// work whatever the machine's git configuration says.
#pragma once

#include <QString>
#include <QStringList>

class GitRepo {
public:
    // Runs `git init` in `folder` (created when missing) and sets the repository's identity.
    explicit GitRepo(const QString& folder);

    QString path() const { return folder_; }
    // Runs git with the arguments in the repository; its standard output, trimmed.
    QString git(const QStringList& arguments) const;
    // Writes the file and commits it with the message.
    void commitFile(const QString& name, const QByteArray& contents, const QString& message) const;
    // Commit subjects, newest first.
    QStringList log() const;
    // Paths git reports as changed or untracked.
    QString status() const;

    // Runs git with the arguments in `folder`; standard output, trimmed.
    static QString run(const QString& folder, const QStringList& arguments, int* exitCode = nullptr);

private:
    QString folder_;
};
