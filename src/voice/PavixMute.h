// Muting the user in Pavix while a private question is recorded: which build's CLI to use (the agent's
// build, else a permitted build on a call, else the first permitted one), whether Pavix already has the
// user muted, and CLI runs bounded by a time limit. Every function here blocks: background queues only.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class Log;

namespace PavixMute {

// A CLI run's combined output, or nothing when it could not start, exited non-zero or ran too long.
using Runner = std::function<std::optional<QString>(const QString& cli, const QStringList& arguments)>;

struct Services {
    QList<QPair<QString, QString>> envs; // build name and CLI name of each watched build, in order
    QList<QPair<QString, QString>> all;  // the same for every build
    std::function<std::optional<QString>(const QString& cliName)> cliPath;
    std::function<bool(const QString& env)> mayRun;
    QString root; // the data root, holding agent.json
    Runner run;

    static Services app();
};

// The CLI to mute with.
std::optional<QString> findCLI(const Services& services, const Log& log);
// Whether Pavix reports the user muted; nothing when it cannot be told.
std::optional<bool> micMuted(const Services& services, const QString& cli);
// Whether an output of "call show --only id" names a call: 36 characters once trimmed.
bool namesCall(const QString& output);

// Runs `cli` with `arguments`, standard output and error on one pipe. At `limit` seconds it gets
// SIGTERM, and SIGKILL `grace` seconds later if it ignores that; a run stopped so counts as failed.
std::optional<QString> run(const QString& cli, const QStringList& arguments, const Log& log,
                           double limit = 3.0, double grace = 0.5);

} // namespace PavixMute
