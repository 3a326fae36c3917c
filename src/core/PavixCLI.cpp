/*
 * Keeps the recorded answer about running each build's CLI, installs the current build's CLI as a
 * link, and sorts failed runs. The argument-light functions read config.json and, where needed,
 * status.json afresh, then pass the contents to the Given functions, which touch no files.
 * record() writes under the same key that answer() reads. install() finds the application and
 * hands over to installInto(), where an empty result means success and text is the message to
 * show.
 */
#include "core/PavixCLI.h"

#include "core/KivConfig.h"
#include "core/KivHome.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "text/ShellQuote.h"

#include <QFile>
#include <QJsonDocument>

namespace PavixCLI {

namespace {

// status.json is a few hundred bytes; anything far larger is not the agent's and is not parsed.
constexpr qint64 statusLimit = 1 << 20;

// A missing, oversized or unparsable file gives an empty object, which askedGiven() treats as
// having no "call".
QJsonObject readStatus() {
    QFile file(KivHome::root() + "/status.json");
    if (!file.open(QIODevice::ReadOnly)) return {};
    if (file.size() > statusLimit) {
        Log("cli-gate").error("status.json is %lld bytes; ignored", (long long)file.size());
        return {};
    }
    return QJsonDocument::fromJson(file.readAll()).object();
}

std::optional<QString> stringAt(const QJsonObject& object, const QString& key) {
    const QJsonValue v = object.value(key);
    return v.isString() ? std::optional(v.toString()) : std::nullopt;
}

} // namespace

QString key(const QString& env) {
    return env == "prod" ? QStringLiteral("pavixCLI") : "pavixCLI." + env;
}

std::optional<QString> answer() {
    return KivConfig::string(key(PavixHost::current().env));
}

bool askedGiven(const QJsonObject& config, const PavixHost& current, const QJsonObject& status) {
    // Any recorded string counts as an answer here, "denied" included; a value of another type
    // counts as none.
    if (stringAt(config, key(current.env))) return true;
    if (current.isEmbedded()) return false;
    return !stringAt(status, "call").value_or(QString()).isEmpty();
}

bool mayRunGiven(const QString& env, const QJsonObject& config, const PavixHost& current,
                 const QJsonObject& status) {
    if (env == current.env) return askedGiven(config, current, status);
    return stringAt(config, key(env)) == QStringLiteral("allowed");
}

bool asked() {
    return askedGiven(KivConfig::read(), PavixHost::current(), readStatus());
}

bool mayRun(const QString& env) {
    const PavixHost& current = PavixHost::current();
    // status.json matters only for the current build without an answer.
    const QJsonObject status = env == current.env ? readStatus() : QJsonObject();
    return mayRunGiven(env, KivConfig::read(), current, status);
}

void record(const std::optional<QString>& answer) {
    KivConfig::set(key(PavixHost::current().env), answer ? std::optional<QJsonValue>(*answer) : std::nullopt);
}

std::optional<QString> installInto(const PavixHost& build, const std::optional<QString>& appPath,
                                   const QString& linkDir, const Shell& shell) {
    if (!appPath) return build.processName + " isn't installed.";
    const QString cli = bundledCLI(*appPath);
    if (!isExecutableFile(cli)) return build.processName + " carries no CLI.";
    using ShellQuote::quote;
    // Without -n, ln would follow an existing link that points to a folder and create the new link
    // inside that folder.
    const QString command = "mkdir -p " + quote(linkDir) + " && ln -sfn " + quote(cli) + ' ' +
                            quote(linkDir + '/' + build.cliName);
    if (shell(command, 10).status == 0) return std::nullopt;
    // The command is quoted a second time so that the inner sh receives it as one argument to -c,
    // with its own quotes intact. The limit grows from 10 to 120 because a person may have to
    // answer the prompt.
    const ShellResult elevated = shell(QLatin1String(pkexec) + " /bin/sh -c " + quote(command), 120);
    if (elevated.status == 0) return std::nullopt;
    if (elevated.status == pkexecDismissed) return QStringLiteral("The install was cancelled.");
    return "Couldn't install the CLI: " + elevated.err.left(120);
}

std::optional<QString> install() {
    const PavixHost& build = PavixHost::current();
    // appURL is empty when choose() fell back to the default build, so the application is then
    // looked up by its bundle id.
    const std::optional<QString> app =
        build.appURL ? build.appURL : Workspace::applicationPath(build.bundleID);
    return installInto(build, app, QLatin1String(installDir), ShellRunner::run);
}

bool refused(const ShellResult& result) {
    const QString text = (result.out + result.err).toLower();
    // Checked first, so output holding both "not signed in" and "401" is not taken for a refusal.
    // The text was lowercased above, so the signs below must be lowercase too.
    if (text.contains("not signed in")) return false;
    for (const char* sign : {"unauthorized", "401", "no such file", "connection refused"})
        if (text.contains(QLatin1String(sign))) return true;
    return false;
}

} // namespace PavixCLI
