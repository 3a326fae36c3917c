/*
 * Finds the command line tool to ask about the current call and reads from it whether the
 * microphone is muted. `findCLI` picks the tool, whose path then goes to `micMuted`. Both start it
 * through the `run` function in `Services`, which `app` connects to the time-limited `run` at the
 * end.
 */
#include "voice/PavixMute.h"

#include "core/AgentRecords.h"
#include "core/KivHome.h"
#include "core/PavixCLI.h"
#include "core/PavixCommands.h"
#include "core/PavixHost.h"
#include "platform/ChildOutput.h"
#include "platform/Log.h"
#include "platform/Spawn.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace PavixMute {

namespace {

std::optional<QString> agentBuild(const QString& root) {
    const std::optional<QByteArray> bytes = AgentFiles::readSmall(root + "/agent.json");
    if (!bytes) return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes);
    const QJsonValue env = document.object().value("env");
    if (!document.isObject() || !env.isString()) return std::nullopt;
    return env.toString();
}

// Within a log statement the returned bytes live until the statement ends, so the pointer given to
// %s stays valid for the call.
QByteArray local(const QString& text) {
    return text.toLocal8Bit();
}

} // namespace

Services Services::app() {
    Services services;
    services.envs = PavixHost::watched();
    // `all` takes in each host and not just the watched ones, as agent.json may name a build
    // outside `envs`.
    for (const PavixHost& host : PavixHost::all())
        services.all.append({host.env, host.cliName});
    services.cliPath = [](const QString& name) { return PavixHost::cliPath(name); };
    services.mayRun = [](const QString& env) { return PavixCLI::mayRun(env); };
    services.root = KivHome::root();
    services.run = [](const QString& cli, const QStringList& arguments) {
        static const Log log("private-ask");
        return PavixMute::run(cli, arguments, log);
    };
    return services;
}

// Judges by length alone after trimming: 36 characters and a newline pass, empty output or a
// message of another length doesn't.
bool namesCall(const QString& output) {
    return output.trimmed().size() == 36;
}

std::optional<QString> findCLI(const Services& services, const Log& log) {
    // The build the agent recorded wins without a test run. When it isn't listed or has no CLI,
    // the search below goes on.
    if (const std::optional<QString> env = agentBuild(services.root)) {
        for (const auto& [name, cliName] : services.all) {
            if (name != *env) continue;
            if (const std::optional<QString> cli = services.cliPath(cliName)) {
                log.info("pavix CLI from agent.json: %s → %s", local(name).constData(),
                         local(*cli).constData());
                return cli;
            }
        }
    }
    std::optional<QString> first;
    for (const auto& [env, cliName] : services.envs) {
        if (!services.mayRun(env)) continue;
        const std::optional<QString> cli = services.cliPath(cliName);
        if (!cli) continue;
        // Kept as the fallback: with two CLIs and no call named by either, the first is returned;
        // if the second names one, the second is.
        if (!first) first = cli;
        const std::optional<QString> call = services.run(*cli, PavixCommands::callID());
        if (call && namesCall(*call)) return cli;
    }
    return first;
}

std::optional<bool> micMuted(const Services& services, const QString& cli) {
    const std::optional<QString> output = services.run(cli, PavixCommands::stateJSON());
    if (!output) return std::nullopt;
    // Missing levels read as empty objects, so bad JSON, no call and no "muted" all end at the
    // check below. No value means unknown, not unmuted.
    const QJsonValue muted =
        QJsonDocument::fromJson(output->toUtf8()).object().value("call").toObject().value("muted");
    if (!muted.isBool()) return std::nullopt;
    return muted.toBool();
}

std::optional<QString> run(const QString& cli, const QStringList& arguments, const Log& log, double limit,
                           double grace) {
    auto process = DisclaimedProcess::make();
    process->executable = cli;
    process->arguments = arguments;
    // Its own group, so the stop at the limit also reaches whatever the CLI started.
    process->ownProcessGroup = true;
    std::shared_ptr<Pipe> pipe;
    try {
        pipe = std::make_shared<Pipe>();
        process->standardOutput = StdStream::of(pipe);
        process->standardError = StdStream::of(pipe);
        process->run();
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    // The output is read before the wait, since a child facing a full pipe would block and not
    // exit.
    const ChildOutput output = ChildOutput::collect(*process, pipe.get(), nullptr, limit, grace);
    // Stopped at the limit, it ends with the signal's number: a failure like any other exit but 0.
    process->waitUntilExit(grace + 1);
    const QString text = QString::fromUtf8(output.out);
    // A process still running after the wait has no exit status to ask for.
    const int status = process->isRunning() ? DisclaimedProcess::unknownStatus : process->terminationStatus();
    // Reaching the limit counts as a failure even when the status is 0.
    if (output.timedOut || status != 0) {
        log.info("%s %s: exit %d %s", local(QFileInfo(cli).fileName()).constData(),
                 local(arguments.join(' ')).constData(), status, local(text.trimmed()).constData());
        return std::nullopt;
    }
    return text;
}

} // namespace PavixMute
