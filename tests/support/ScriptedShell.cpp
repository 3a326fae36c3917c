/*
 * Keeps scripted answers and recorded commands in one shared state. The function from runner
 * records a command, looks for a matching prefix and falls back to ShellRunner. A mutex guards the
 * state, so the code under test may run commands on another thread while the test reads the
 * record.
 */
#include "support/ScriptedShell.h"

#include <QThread>

ScriptedShell::ScriptedShell() : state_(std::make_shared<State>()) {}

ScriptedShell ScriptedShell::setUpMachine(bool pavixRunning) {
    ScriptedShell shell;
    // pgrep exits with 0 when a process matches and 1 when none does.
    shell.answer("/usr/bin/pgrep", pavixRunning ? 0 : 1);
    shell.answer("command -v claude", 0, "/opt/claude");
    shell.answer("claude --version", 0, "2.1.4 (Claude Code)");
    shell.answer("claude auth status", 0, R"({"loggedIn": true})");
    shell.answer("command -v npm", 0, "/usr/bin/npm");
    shell.answer("hostname -s", 0, "box");
    return shell;
}

void ScriptedShell::answer(const QString& prefix, const ShellResult& result, double delay) {
    std::lock_guard lock(state_->lock);
    for (auto& known : state_->answers) {
        if (known.prefix == prefix) {
            // Replacing in place keeps the entry's position, which decides between overlapping
            // prefixes.
            known = {prefix, result, delay};
            return;
        }
    }
    state_->answers.append({prefix, result, delay});
}

void ScriptedShell::answer(const QString& prefix, int status, const QString& out, const QString& err) {
    answer(prefix, ShellResult{status, out, err, false});
}

SetupShell ScriptedShell::runner() const {
    // The lambda holds the state, not this object, and so also sees answers added after it was
    // handed out.
    return [state = state_](const QString& command, double timeout) {
        std::optional<State::Answer> scripted;
        {
            std::lock_guard lock(state->lock);
            state->commands << command;
            // The first match wins: "claude" scripted ahead of "claude --version" would hide the
            // longer prefix.
            for (const auto& known : state->answers)
                if (command.startsWith(known.prefix)) {
                    // A copy lets the delay below pass without holding the lock.
                    scripted = known;
                    break;
                }
        }
        if (!scripted) return ShellRunner::run(command, timeout);
        if (scripted->delay > 0) QThread::msleep(unsigned(scripted->delay * 1000));
        return scripted->result;
    };
}

QStringList ScriptedShell::commands() const {
    std::lock_guard lock(state_->lock);
    return state_->commands;
}

int ScriptedShell::count(const QString& prefix) const {
    std::lock_guard lock(state_->lock);
    return int(std::count_if(state_->commands.begin(), state_->commands.end(),
                             [&](const QString& command) { return command.startsWith(prefix); }));
}
