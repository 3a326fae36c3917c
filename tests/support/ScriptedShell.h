// A shell runner for tests of the setup code: commands that start with a scripted prefix get the
// scripted result at once, the rest run through the real shell runner; every command is recorded.
#pragma once

#include "setup/SetupShell.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>

class ScriptedShell {
public:
    ScriptedShell();
    // A machine with Claude Code installed and signed in, npm present, the host name "box", and Pavix
    // running when `pavixRunning`.
    static ScriptedShell setUpMachine(bool pavixRunning);

    // Commands starting with `prefix` get `result`, `delay` seconds later; later answers for the same
    // prefix replace it.
    void answer(const QString& prefix, const ShellResult& result, double delay = 0);
    void answer(const QString& prefix, int status, const QString& out = {}, const QString& err = {});
    // The runner to hand to the code under test; it stays usable after this object is gone.
    SetupShell runner() const;
    QStringList commands() const;
    // The recorded commands that start with `prefix`.
    int count(const QString& prefix) const;

private:
    struct State {
        mutable std::mutex lock;
        struct Answer {
            QString prefix;
            ShellResult result;
            double delay;
        };
        QList<Answer> answers;
        QStringList commands;
    };
    std::shared_ptr<State> state_;
};
