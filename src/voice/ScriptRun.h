// Runs one of the application's scripts through the login shell and hands its whole standard output to
// the main thread once it has ended: what the recap and the call transcript share.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace ScriptRun {
// Starts `/bin/zsh -lc commandLine` (standard error to the null device) and reads its output off the
// main thread, without a time limit. Gives the start error's description when the shell did not start.
std::optional<QString> start(const QString& commandLine, std::function<void(QByteArray)> answer);
// Whether `path` is an executable file.
bool isExecutable(const QString& path);
} // namespace ScriptRun
