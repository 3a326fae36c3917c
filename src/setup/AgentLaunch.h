// What the call agent's launcher would run, as its print mode tells it ("kiv-agent --print-command":
// the argument vector and the folder it starts in), and that command written for reading: one option
// with its value per line, long texts cut, the home folder written "~".
#pragma once

#include "setup/SetupShell.h"

#include <QString>
#include <QStringList>
#include <optional>

struct AgentLaunch {
    QStringList command; // program first
    QString cwd;         // with the home folder written "~"

    bool operator==(const AgentLaunch&) const = default;

    // Runs the launcher's print mode (after linking the scripts folder) with a 15 s limit. Blocks: never
    // call it on the main thread.
    static std::optional<AgentLaunch> load(const SetupShell& shell = ShellRunner::run);
    // The print mode's output: one JSON object whose "command" is an array of strings; "cwd" a string.
    static std::optional<AgentLaunch> parse(const QString& output, const QString& home);

    // `command` for reading: each element on a line of its own, an option joined by its value, the lines
    // continued with " \" and indented by two spaces.
    QString display(const QString& home) const;
    QString display() const;
    // One argument for reading: "~" for the home folder; in double quotes (cut to 140 characters and "…")
    // when it holds a space or "(".
    static QString quote(const QString& argument, const QString& home);

    // The home folder written "~" wherever it stands as a whole path at the start of a path component:
    // "/home/al" turns "/home/al/x" and "cd /home/al" into "~/x" and "cd ~", but leaves "/home/alice"
    // and "/x/home/al" alone.
    static QString tilde(const QString& text, const QString& home);
};
