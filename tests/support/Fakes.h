// Fakes of command-line tools (the Pavix CLI, claude, the app's scripts) for tests: a copy of
// tests/fakes/fake-cli.sh that records each call's arguments and answers from files written here.
#pragma once

#include "support/TempHome.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <sys/types.h>

class FakeCli {
public:
    struct Answer {
        QByteArray out;
        int exit = 0;
        QByteArray err;
        double sleep = 0; // seconds before answering (a slow or hanging tool); a TERM ends it at once
        double hold = 0;  // seconds after answering (a stream that stays open)
    };

    // Installs the fake as bin/<name> under the home.
    static FakeCli install(const TempHome& home, const QString& name);
    // Installs the fake at an absolute path, its state beside it in <path>.fake.
    static FakeCli installAt(const QString& path);
    // A fake claude that answers --version like Claude Code does.
    static FakeCli claude(const TempHome& home);

    QString path() const { return path_; }
    QString dir() const;

    // Calls whose arguments start with `prefix` get this answer; an empty prefix sets the default, which
    // applies when no prefix matches. Prefixes are tried in the order they were first set.
    void setAnswer(const QStringList& prefix, const Answer& answer);
    void setAnswer(const QStringList& prefix, const QByteArray& out, int exit = 0);
    // Makes each later call read its whole standard input into its record.
    void captureStdin(bool on = true);

    // The recorded calls, in order, each its argument list (complete calls only).
    QList<QStringList> calls() const;
    QByteArray stdinOf(int call) const;
    QString cwdOf(int call) const;
    // Waits until at least `count` calls are recorded; false when `seconds` passed first.
    bool waitForCalls(int count, double seconds = 5) const;
    void clearCalls();

private:
    explicit FakeCli(QString path);
    QString callDir(int call) const;
    QString ruleDir(const QStringList& prefix) const;

    QString path_;
    QString state_;
};

// Waits until the process has ended (gone, or a zombie nobody reaps); false when `seconds` passed first.
bool waitUntilGone(pid_t pid, double seconds = 5);
// Waits until this process has no children left (each reaped by its waiter); false after `seconds`.
bool waitForNoChildren(double seconds = 5);
