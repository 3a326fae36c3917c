// Whether the companion may run a Pavix build's CLI (the answer kept per build in config.json), installing
// the current build's CLI as a link in /usr/local/bin, and telling a refused CLI run from other failures.
#pragma once

#include "core/PavixHost.h"
#include "core/ShellRunner.h"

#include <QJsonObject>
#include <QString>
#include <functional>
#include <optional>

namespace PavixCLI {

// "pavixCLI" for production, else "pavixCLI." and the build's name.
QString key(const QString& env);
// The answer recorded for the current build ("allowed", "denied" or any other text found there).
std::optional<QString> answer();
// Whether the question counts as answered for the current build.
bool asked();
// Whether the companion may run that build's CLI.
bool mayRun(const QString& env);
// Records the answer for the current build; none withdraws it.
void record(const std::optional<QString>& answer);
// Links the current build's CLI into /usr/local/bin, with administrator rights when a plain link fails.
// None on success, else a message for the user.
std::optional<QString> install();
// Whether a failed CLI run means the CLI refused the companion.
bool refused(const ShellResult& result);

// The rules behind asked() and mayRun(), for any config.json, current build and status.json contents.
bool askedGiven(const QJsonObject& config, const PavixHost& current, const QJsonObject& status);
bool mayRunGiven(const QString& env, const QJsonObject& config, const PavixHost& current,
                 const QJsonObject& status);

// The install for any build, application, link folder and shell runner.
using Shell = std::function<ShellResult(const QString& command, double timeout)>;
std::optional<QString> installInto(const PavixHost& build, const std::optional<QString>& appPath,
                                   const QString& linkDir, const Shell& shell);

inline constexpr char installDir[] = "/usr/local/bin";
inline constexpr char pkexec[] = "/usr/bin/pkexec";
inline constexpr int pkexecDismissed = 126; // pkexec's exit when the user dismissed the prompt

} // namespace PavixCLI
