/*
 * Keeps one thread per watched build reading the CLI's call stream, and turns stream events,
 * stream ends and timer ticks into checks. Checks run on a serial queue, which is what protects
 * checks_ and written_ without a lock. Each check queries the CLI, lets CallChecks decide, and
 * then either schedules a recheck or updates call.json, calls the handlers and starts the
 * follow-up commands. Shutdown reaches the threads in three ways: a flag with a condition variable
 * for sleepers, a pipe for readers, and SIGTERM for the child processes.
 */
#include "model/CallWatcher.h"

#include "core/KivHome.h"
#include "core/LineBuffer.h"
#include "core/PavixCLI.h"
#include "core/PavixCommands.h"
#include "core/PavixHost.h"
#include "core/ShellPath.h"
#include "core/ShellRunner.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Dispatch.h"
#include "platform/Spawn.h"
#include "text/ShellQuote.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <unistd.h>

namespace {

// Limit for each single shell query. One check can make several in a row on the queue, and the
// checks behind it wait for them.
constexpr double queryLimit = 8.0;
// How long a stream whose output closed may take to exit before it is stopped.
constexpr double exitGrace = 5.0;

bool buildCapturesCalls(const QString& env) {
    const auto host = PavixHost::named(env);
    // An unknown build counts as not capturing by itself, so startCapture will start the capture.
    if (!host || host->bundleID.isEmpty()) return false;
    return Defaults(host->bundleID).boolValue("automaticallyCaptureCalls");
}

} // namespace

// One build's stream. The names are set before the thread starts and stay fixed; process is shared
// between that thread and the destructor, so it is read and replaced under mutex.
struct CallWatcher::Follower {
    QString env;
    QString cli;
    std::thread thread;
    std::mutex mutex;
    std::shared_ptr<DisclaimedProcess> process;
};

const CallWatcher::Envs& CallWatcher::envs() {
    return PavixHost::watched();
}

CallWatcher::Services CallWatcher::Services::app() {
    Services services;
    services.envs = CallWatcher::envs();
    services.cliPath = [](const QString& cli) { return PavixHost::cliPath(cli); };
    services.mayRun = [](const QString& env) { return PavixCLI::mayRun(env); };
    services.shell = [](const QString& command, double timeout) {
        return ShellRunner::run(command, timeout);
    };
    services.find = [](const QString& command) { return ShellPath::find(command); };
    services.capturesCalls = buildCapturesCalls;
    services.root = KivHome::root();
    services.scripts = Scripts::bin();
    services.clock = &Clock::system();
    return services;
}

CallWatcher::CallWatcher() : CallWatcher(Services::app()) {}

CallWatcher::CallWatcher(Services services)
    : services_(std::move(services)), checks_(services_.envs),
      queue_(std::make_unique<Dispatch::SerialQueue>("org.pavix.kiv.call-watcher")) {
    if (!services_.clock) services_.clock = &Clock::system();
}

// The order matters: the timer goes first so that it asks for no more checks, then the threads are
// told to stop and joined, and the queue goes last because a follower may still post a check to it
// until it is joined.
CallWatcher::~CallWatcher() {
    timer_.reset();
    {
        // Taking the lock keeps the flag from changing between a sleeper's test of it and its
        // wait, where the notification would be lost.
        std::lock_guard lock(stopMutex_);
        stopping_ = true;
    }
    stopWake_.notify_all();
    if (wake_) {
        // One byte serves all followers: readStream never takes it out, so the pipe stays readable
        // for each of them.
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake_->writeFd(), &byte, 1);
    }
    for (auto& follower : followers_) {
        // follow tests stopping_ under this same lock before it stores a process. Either it sees
        // the flag and returns, or the process is found here.
        std::lock_guard lock(follower->mutex);
        if (follower->process) follower->process->signal(SIGTERM);
    }
    for (auto& follower : followers_)
        if (follower->thread.joinable()) follower->thread.join();
    queue_.reset();
}

void CallWatcher::start() {
    if (!followers_.empty()) return;
    try {
        wake_ = std::make_unique<Pipe>();
    } catch (const std::system_error& error) {
        // The watcher carries on without the pipe; readers then notice a stop when their child
        // ends.
        log_.error("no pipe to stop the call streams with: %{public}s", error.what());
    }
    for (const auto& [env, cli] : services_.envs) {
        auto follower = std::make_unique<Follower>();
        follower->env = env;
        follower->cli = cli;
        // The Follower lives on the heap, so this pointer stays valid while followers_ grows and
        // until the thread is joined.
        Follower* raw = follower.get();
        follower->thread = std::thread([this, raw] {
            // Linux keeps 15 characters of a thread name: "call-watcher-staging" becomes "call-watcher-st".
            Dispatch::nameCurrentThread("call-watcher-" + raw->env);
            follow(*raw);
        });
        followers_.push_back(std::move(follower));
    }
    timer_ = std::make_unique<QTimer>();
    timer_->setInterval(int(services_.checkInterval * 1000));
    // A regular check catches changes that no stream event announced. Its default counters allow
    // rechecks for a ringing call but none for a late start or end.
    QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(), [this] {
        for (const auto& [env, cli] : services_.envs)
            check(env, cli, {});
    });
    timer_->start();
}

void CallWatcher::check(const QString& env, const QString& cli, const CheckCounters& counters) {
    queue_->async([this, env, cli, counters] { runCheck(env, cli, counters); });
}

// Reads on the queue, where checks change the state. The caller waits for the result, which is why
// capturing the local by reference works.
std::optional<QString> CallWatcher::current(const QString& env) {
    std::optional<QString> call;
    queue_->sync([&] { call = checks_.current(env); });
    return call;
}

// The follower: the stream runs while the CLI follows the build; every end triggers a check, and the
// stream is started again after a back-off that grows while it yields no events.
void CallWatcher::follow(Follower& follower) {
    double backOff = services_.firstBackOff;
    while (!stopping_) {
        // Looked up again each round, so a CLI that appears or becomes allowed later is picked up
        // after the next pause.
        const auto path = services_.cliPath(follower.cli);
        if (path && services_.mayRun(follower.env)) {
            auto process = DisclaimedProcess::make();
            process->executable = *path;
            process->arguments = PavixCommands::followCalls();
            process->standardError = StdStream::null();
            try {
                auto out = std::make_shared<Pipe>();
                process->standardOutput = StdStream::of(out);
                {
                    std::lock_guard lock(follower.mutex);
                    // Nothing has been started yet, so there is no process to stop or wait for.
                    if (stopping_) return;
                    follower.process = process;
                }
                process->run();
                // Any event resets the back-off, so a stream that worked is restarted after the
                // shortest pause.
                if (readStream(follower, out->readFd())) backOff = services_.firstBackOff;
                endStream(follower);
            } catch (const std::system_error& error) {
                log_.error("%{public}s: call stream did not start: %{public}s", qPrintable(follower.env),
                           error.what());
            }
            {
                std::lock_guard lock(follower.mutex);
                follower.process.reset();
            }
            if (stopping_) return;
        }
        if (!pause(backOff)) return;
        // With a first back-off of 1 and a maximum of 10, the pauses would be 1, 2, 4, 8, 10, 10.
        // Rounds in which the CLI could not run lengthen it too.
        backOff = std::min(backOff * 2, services_.maxBackOff);
    }
}

// Reads the stream to its end; true when it delivered at least one event.
bool CallWatcher::readStream(Follower& follower, int fd) {
    LineBuffer lines;
    bool events = false;
    int garbage = 0;
    char chunk[4096];
    while (!stopping_) {
        // poll ignores a negative descriptor, so without a wake pipe only the stream is watched.
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake_ ? wake_->readFd() : -1, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // Tested before the stream, so a stop wins even while output is still waiting.
        if (fds[1].revents) break;
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        // The call to handleLine stands left of the "||" so that it runs for each line, even once
        // an event has been seen.
        for (const QByteArray& line : lines.append(QByteArray(chunk, got)))
            events = handleLine(follower, line, garbage) || events;
    }
    if (garbage > 0 || lines.dropped() > 0)
        log_.error("%{public}s: call stream printed %{public}d lines that are not events and %{public}d "
                   "over-long lines; "
                   "they were ignored",
                   qPrintable(follower.env), garbage, lines.dropped());
    return events;
}

bool CallWatcher::handleLine(Follower& follower, const QByteArray& line, int& garbage) {
    const auto kind = CallEvents::kind(line);
    if (std::holds_alternative<CallEvents::LineProblem>(kind)) {
        // The order of the tests makes garbage count only non-blank lines. The first is logged at
        // once and the total when the stream ends, so a noisy stream cannot flood the log. An
        // object without a kind is neither garbage nor an event.
        if (std::get<CallEvents::LineProblem>(kind) == CallEvents::LineProblem::NotJSONObject &&
            !line.trimmed().isEmpty() && garbage++ == 0)
            log_.error("%{public}s: call stream printed a line that is not a JSON object; ignoring it",
                       qPrintable(follower.env));
        return false;
    }
    const QString& name = std::get<QString>(kind);
    if (const auto counters = CallEvents::checkFor(name)) {
        log_.info("%{public}s: %{public}s", qPrintable(follower.env), qPrintable(name));
        check(follower.env, follower.cli, *counters);
    }
    // Kinds that ask for no check still count as events: they show that the stream works.
    return true;
}

// The stream's output closed: wait for the CLI to exit (stopping one that lingers), then check the call.
void CallWatcher::endStream(Follower& follower) {
    // Copied under the lock but waited for without it, so that the destructor can take the lock
    // and signal the process meanwhile.
    std::shared_ptr<DisclaimedProcess> process;
    {
        std::lock_guard lock(follower.mutex);
        process = follower.process;
    }
    if (!process) return;
    if (stopping_) {
        process->signal(SIGTERM);
        process->waitUntilExit();
        return;
    }
    // A lingering process gets 5 s, then SIGTERM and 1 s more, then SIGKILL. The last wait
    // collects it before its exit status is read.
    if (!process->waitUntilExit(exitGrace)) {
        log_.error("%{public}s: call stream closed its output but kept running; stopping it",
                   qPrintable(follower.env));
        process->signal(SIGTERM);
        if (!process->waitUntilExit(1.0)) process->signal(SIGKILL);
        process->waitUntilExit();
    }
    log_.info("%{public}s: call stream ended (exit %{public}d)", qPrintable(follower.env),
              process->terminationStatus());
    check(follower.env, follower.cli, {});
}

// Sleeps unless the watcher is stopping; false when it is.
bool CallWatcher::pause(double seconds) {
    std::unique_lock lock(stopMutex_);
    // wait_for returns the predicate's value, so a stop set before the wait ends it at once and a
    // spurious wake-up does not shorten the pause.
    return !stopWake_.wait_for(lock, std::chrono::duration<double>(seconds),
                               [this] { return stopping_.load(); });
}

void CallWatcher::runCheck(const QString& env, const QString& cli, const CheckCounters& counters) {
    const auto path = services_.cliPath(cli);
    // Without a usable CLI nothing is known about the call, so the last known state stays instead
    // of being taken for the end of a call.
    if (!path || !services_.mayRun(env)) return;
    const auto shown = show(env, *path);
    const CallChecks::Step step = checks_.check(env, shown, counters, services_.clock->now());
    if (step.recheck) {
        const CheckCounters next = step.recheck->counters;
        // The wait does not block the queue, so other checks may run in between. The lowered
        // counters travel with the recheck, which is what ends the chain.
        queue_->asyncAfter(step.recheck->delay, [this, env, cli, next] { runCheck(env, cli, next); });
        return;
    }
    // Runs even if the call itself did not change, and for a new call before onCallChange.
    if (step.people && step.liveCall && onPeople) onPeople(*step.liveCall, *step.people);
    if (!step.settled) return;
    // Also runs when nothing changed, which retries a write that failed earlier. Handlers run
    // after it, so they find the file already brought in line.
    writeLiveCall();
    if (!step.changed) return;
    if (onCallChange) onCallChange(env, step.liveCall, *path);
    // When call B replaces call A, the handler hears of B first, then the script starts for A, and
    // then capture starts for B.
    if (step.ended) afterCall(env, *step.ended);
    if (!step.liveCall) {
        log_.info("%{public}s: no call", qPrintable(env));
        return;
    }
    const QString call = *step.liveCall;
    log_.info("%{public}s: in call %{public}s", qPrintable(env), qPrintable(call));
    startCapture(env, *path, call);
    // Reached only on a change, so a missing command is reported once per new call and not on
    // every timer check.
    if (!services_.find("claude")) {
        log_.error("%{public}s: call %{public}s started, but there's no claude command for the agent",
                   qPrintable(env), qPrintable(call));
        if (onClaudeMissing) onClaudeMissing(env, call);
    }
}

std::optional<ShownCall> CallWatcher::show(const QString& env, const QString& path) {
    const ShellResult answer = services_.shell(PavixCommands::callShow(path), queryLimit);
    // Run by CallAnswers::shown only if the call lists nobody, so most answers need a single
    // command.
    const auto connected = [&] {
        const ShellResult state = services_.shell(PavixCommands::stateRaw(path), queryLimit);
        return CallAnswers::connected(state.status, state.out.toUtf8());
    };
    bool badId = false;
    auto call = CallAnswers::shown(answer.status, answer.out.toUtf8(), connected, &badId);
    if (badId)
        log_.error("%{public}s: call show named a call id that is not a UUID; treating it as no call",
                   qPrintable(env));
    return call;
}

void CallWatcher::writeLiveCall() {
    const QString path = services_.root + "/call.json";
    const auto wanted = checks_.liveCallFile();
    if (!wanted) {
        written_.reset();
        // Removed even if this run wrote nothing, since an earlier run may have left the file
        // behind.
        QFile::remove(path);
        return;
    }
    if (written_ == wanted) return;
    if (!written_) {
        // An app restarted during a call leaves the file, and its "at", as they are.
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            const QJsonObject held = QJsonDocument::fromJson(file.read(64 * 1024)).object();
            // toString gives an empty string for a missing or non-string value, so the isString
            // tests keep such a record from passing as a match. Unreadable JSON gives an empty
            // object and leads to a rewrite.
            if (held.value("env").toString() == wanted->first &&
                held.value("call").toString() == wanted->second && held.value("env").isString() &&
                held.value("call").isString()) {
                written_ = wanted;
                return;
            }
        }
    }
    const QJsonObject record{{"env", wanted->first},
                             {"call", wanted->second},
                             {"at", QJsonValue(qint64(services_.clock->nowMs()))}};
    // QSaveFile replaces the target only on commit, so a reader finds the old record or the whole
    // new one, and a failed write leaves the old one in place.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) &&
        file.write(QJsonDocument(record).toJson(QJsonDocument::Compact)) >= 0 && file.commit()) {
        written_ = wanted;
        return;
    }
    // Not recorded as written, so the next check tries again.
    log_.error("could not write %{public}s: %{public}s", qPrintable(path), qPrintable(file.errorString()));
}

void CallWatcher::startCapture(const QString& env, const QString& path, const QString& call) {
    // A build that captures calls by itself is left alone, which avoids asking for a second
    // capture.
    if (services_.capturesCalls && services_.capturesCalls(env)) return;
    const ShellResult result = services_.shell(PavixCommands::captureStart(path, call), queryLimit);
    if (result.status != 0)
        log_.error("%{public}s: capture start failed: %{public}s", qPrintable(env), qPrintable(result.err));
    else
        log_.info("%{public}s: started capture", qPrintable(env));
}

void CallWatcher::afterCall(const QString& env, const QString& call) {
    // The same command that runCheck looks for at the start of a call; without it the script is
    // not started.
    if (!services_.find("claude")) return;
    const QString script = services_.scripts + "/kiv-after-call";
    const QFileInfo info(script);
    if (!info.isFile() || !info.isExecutable()) {
        log_.error("kiv-after-call not found at %{public}s", qPrintable(script));
        return;
    }
    auto process = DisclaimedProcess::make();
    process->executable = QStringLiteral("/bin/zsh");
    // zsh takes the command as one string, so each value is quoted to remain a single word. The
    // "-l" makes it a login shell, which reads the user's profile first.
    process->arguments = {"-lc", ShellQuote::quote(script) + " --env " + ShellQuote::quote(env) + " --call " +
                                     ShellQuote::quote(call)};
    process->standardOutput = StdStream::null();
    process->standardError = StdStream::null();
    try {
        // Not waited for, so the script can outlast this check without holding up the queue.
        process->run();
    } catch (const std::system_error& error) {
        log_.error("kiv-after-call: %{public}s", error.what());
    }
}
