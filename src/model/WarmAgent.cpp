/*
 * Runs a timer-driven loop around one background agent. Each poll gathers the recorded agent, the
 * time and the outside answers into a snapshot, lets a pure function turn it into a decision, then
 * stops, publishes the state and launches, in that order. The record in agent.json links one poll
 * to the next: it is read afresh each time and removed when its agent is stopped. Launching is
 * asynchronous, so the launcher's exit status comes back through the main thread and sets the
 * problem text or the booting state until the next poll reads the record again.
 */
#include "model/WarmAgent.h"

#include "core/ClaudeCommands.h"
#include "core/KivHome.h"
#include "core/ShellPath.h"
#include "platform/Clock.h"
#include "platform/Dispatch.h"
#include "platform/Environment.h"
#include "platform/Log.h"
#include "platform/Spawn.h"
#include "text/ShellQuote.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>
#include <signal.h>

namespace {

const Log agentLog("call-agent");

constexpr double pollSeconds = 5.0;
constexpr double firstPollSeconds = 3.0;
constexpr double relaunchSpacing = 90.0;
constexpr double listeningLimit = 300.0;
constexpr double bootLimit = 180.0;
constexpr double callsOverAfter = 1200.0;

// In seconds with a millisecond fraction, so it compares directly with an agent's startedAt.
// Nothing when the time can't be read, and decide() then skips the build check.
std::optional<double> executableDate() {
    const QFileInfo executable(QCoreApplication::applicationFilePath());
    const QDateTime modified = executable.lastModified();
    if (!modified.isValid()) return std::nullopt;
    return double(modified.toMSecsSinceEpoch()) / 1000.0;
}

// kill() takes zero and negative numbers as process groups, and a larger number would change in
// the cast to pid_t, so both are refused before any signal is tried.
bool usablePid(qint64 pid) {
    return pid > 0 && pid <= std::numeric_limits<qint32>::max();
}

// Ids are written into the log as they are, unless they could garble it.
QByteArray shown(const QString& id) {
    return ClaudeCommands::isSafeId(id) ? id.toUtf8() : QByteArrayLiteral("(an unusable id)");
}

} // namespace

WarmAgent::Decision WarmAgent::decide(const Snapshot& s) {
    const AgentRecord& agent = s.agent;
    // During a call an agent older than the executable still counts as current, so replacing the
    // app does not cost the call its agent; the check applies again once the call ends.
    const bool current = s.onCall || !s.buildDate || agent.startedAt >= *s.buildDate;
    // Measured from the last sign of listening, or from the start if there was none. Started at
    // 1000 with no listeningAt, an agent is still booting at 1170 (170 < 180) and is given up at
    // 1180.
    const double since = s.now - agent.listeningAt.value_or(agent.startedAt);
    const double limit = agent.listeningAt ? listeningLimit : bootLimit;
    // A pid too large for a process id names no process of ours: such an agent is not alive.
    const bool alive =
        agent.pid > 0 ? usablePid(agent.pid) && s.pidAnswers : s.now - agent.startedAt < bootLimit;
    // An agent with no lastCallAt never ends this way, however long it waits for a first call.
    const bool callsOver = !s.onCall && agent.lastCallAt && s.now - *agent.lastCallAt > callsOverAfter;

    Decision d;
    d.keep = !agent.id.isEmpty() && current && since < limit && alive && !callsOver;
    if (d.keep) {
        d.state = agent.listeningAt ? State::Ready : State::Booting;
        return d;
    }
    // The first matching reason wins; a timeout and a dead process share the last text. An empty
    // id gives no reason, as there is nothing to stop.
    if (!agent.id.isEmpty()) {
        d.stopWhy = !current    ? QStringLiteral("it predates this build")
                    : callsOver ? QStringLiteral("its calls are over")
                                : QStringLiteral("it stopped listening");
    }
    // Stopping and launching can fall in the same poll. The spacing is strict: after a launch at
    // 1000, a poll at 1090 still waits and one at 1095 may launch. The initial minus infinity
    // always passes.
    d.launch = s.asked && s.pathMerged && s.now - s.lastLaunch > relaunchSpacing;
    return d;
}

WarmAgent::WarmAgent(QObject* parent)
    : WarmAgent(KivHome::root(), Scripts::bin() + "/kiv-agent", Clock::system(), parent) {}

// Signal 0 delivers nothing and only tests the pid. A process this user may not signal makes
// kill() fail, so it counts as not answering.
WarmAgent::WarmAgent(const QString& root, const QString& script, Clock& clock, QObject* parent)
    : QObject(parent), pathMerged([] { return ShellPath::isReady(); }), buildDate(executableDate),
      pidAnswers([](qint64 pid) { return ::kill(pid_t(pid), 0) == 0; }), root_(root), script_(script),
      clock_(clock) {}

WarmAgent::~WarmAgent() = default;

// The callbacks are in place before any poll can ask them. Calling this again replaces the
// repeating timer instead of adding a second one.
void WarmAgent::start(std::function<bool()> enabled, std::function<bool()> onCall) {
    enabled_ = std::move(enabled);
    onCall_ = std::move(onCall);
    retireOldWarmAgent();
    delete timer_;
    timer_ = new QTimer(this);
    timer_->setInterval(int(pollSeconds * 1000));
    connect(timer_, &QTimer::timeout, this, &WarmAgent::poll);
    timer_->start();
    // Comes on top of the repeating timer, so the first polls fall at about 3, 5 and 10 s.
    QTimer::singleShot(int(firstPollSeconds * 1000), this, &WarmAgent::poll);
}

// Lifts only the spacing; the other launch conditions in decide() still hold.
void WarmAgent::allowRelaunchNow() {
    lastLaunch_ = -std::numeric_limits<double>::infinity();
}

// A missing or oversized file gives a default record, which counts as no agent.
AgentRecord WarmAgent::readAgent() const {
    const QString path = root_ + "/agent.json";
    bool tooLarge = false;
    const auto bytes = AgentFiles::readSmall(path, &tooLarge);
    if (tooLarge) {
        // Polled every 5 s: say it once per version of the file.
        const QDateTime modified = QFileInfo(path).lastModified();
        if (complainedAbout_ != modified) {
            complainedAbout_ = modified;
            agentLog.error("agent.json is larger than %lld bytes; counted as no agent",
                           AgentFiles::maxRecordBytes);
        }
    }
    return bytes ? AgentRecord::parse(*bytes) : AgentRecord{};
}

WarmAgent::Snapshot WarmAgent::snapshot() const {
    Snapshot s;
    s.agent = readAgent();
    s.now = clock_.nowSeconds();
    s.buildDate = buildDate ? buildDate() : std::nullopt;
    s.onCall = onCall_();
    // The range check must come first, so that pidAnswers is never asked about a pid it can't pass
    // to kill().
    s.pidAnswers = usablePid(s.agent.pid) && pidAnswers(s.agent.pid);
    s.lastLaunch = lastLaunch_;
    s.asked = enabled_();
    s.pathMerged = pathMerged();
    return s;
}

// Stop has to precede launch: it deletes agent.json, and run afterwards it could delete the record
// of the agent just started.
void WarmAgent::poll() {
    const Snapshot s = snapshot();
    const Decision d = decide(s);
    if (d.stopWhy) stop(s.agent.id, *d.stopWhy);
    setState(d.state);
    if (d.launch) launch();
}

// Remembers only the latest id. If the same record turns up again, neither the stop nor the
// removal of agent.json is repeated.
void WarmAgent::stop(const QString& id, const QString& why) {
    if (id == stopped_) return;
    stopped_ = id;
    agentLog.info("stopping call agent %{public}s: %{public}s", shown(id).constData(), qPrintable(why));
    stopRecorded(id, root_);
}

void WarmAgent::stopRecorded(const QString& id) {
    stopRecorded(id, KivHome::root());
}

void WarmAgent::stopRecorded(const QString& id, const QString& root) {
    QFile::remove(root + "/agent.json");
    ClaudeCommands::runStop(id);
}

// The id is read before the files go, since it is found nowhere else here. Malformed JSON yields
// an empty object, so nothing is stopped but the files are still removed.
void WarmAgent::retireOldWarmAgent() {
    const auto bytes = AgentFiles::readSmall(root_ + "/warm-agent.json");
    const QJsonObject old = bytes ? QJsonDocument::fromJson(*bytes).object() : QJsonObject();
    const QString id = old.value("id").toString();
    if (!id.isEmpty()) {
        agentLog.info("stopping the previous build's warm agent %{public}s", shown(id).constData());
        ClaudeCommands::runStop(id);
    }
    for (const char* name : {"warm-agent.json", "wake.json", "claims"})
        removeLeftover(name);
}

// The previous build's files go, but a folder is only removed when empty: one that holds something
// was not left by us alone, and deleting it whole could take data with it.
void WarmAgent::removeLeftover(const QString& name) {
    const QString path = root_ + '/' + name;
    const QFileInfo entry(path);
    // exists() follows links and is false for a dangling one, hence the second test. A link to a
    // folder skips the branch below and is removed as a link, leaving its target alone.
    if (!entry.exists() && !entry.isSymLink()) return;
    if (entry.isDir() && !entry.isSymLink()) {
        if (!QDir(root_).rmdir(name))
            agentLog.info("leaving %{public}s in place: the folder is not empty",
                          qPrintable(KivHome::tildeUnder(root_, name, KivHome::home())));
        return;
    }
    QFile::remove(path);
}

void WarmAgent::launch() {
    // Set before anything can fail, so a missing script is retried after the spacing and not at
    // every poll.
    lastLaunch_ = clock_.nowSeconds();
    const QFileInfo script(script_);
    if (!script.isFile() || !script.isExecutable()) {
        setProblem(QStringLiteral("kiv-agent not found"));
        agentLog.error("kiv-agent not found at %s", qPrintable(script_));
        return;
    }
    QStringList environment = Environment::snapshot();
    // The launcher's agent writes under this keeper's data root; the same as KIV_HOME outside tests.
    environment.removeIf([](const QString& entry) { return entry.startsWith("KIV_HOME="); });
    environment << "KIV_HOME=" + root_;

    auto process = DisclaimedProcess::make();
    process->executable = QStringLiteral("/bin/zsh");
    // The shell parses this string as a command, so the path is quoted to survive spaces and
    // special characters.
    process->arguments = {"-lc", ShellQuote::quote(script_)};
    process->environment = environment;
    process->standardOutput = StdStream::null();
    process->standardError = StdStream::null();
    // The launcher may outlive this object, so the handler holds a weak pointer and tests it on
    // the main thread just before use.
    QPointer<WarmAgent> self(this);
    process->terminationHandler = [self](DisclaimedProcess& ended) {
        const int status = ended.terminationStatus();
        Dispatch::main().async([self, status] {
            if (self) self->launcherEnded(status);
        });
    };
    try {
        process->run();
    } catch (const std::system_error& error) {
        setProblem("Couldn't start the call agent: " +
                   QString::fromLocal8Bit(error.code().message().c_str()));
        agentLog.error("kiv-agent: %s", error.code().message().c_str());
        return;
    }
    agentLog.info("starting the call agent");
}

// The status is the launcher script's, not the agent's. Zero clears the problem and shows booting
// at once; a failure leaves the state alone, and a later poll may try again.
void WarmAgent::launcherEnded(int status) {
    if (status != 0) {
        setProblem("Couldn't start the call agent (see " +
                   KivHome::tildeUnder(root_, "agent-launch.log", KivHome::home()) + ")");
        return;
    }
    setProblem(std::nullopt);
    setState(State::Booting);
}

// Polls call this every few seconds, so the signal is kept to real changes.
void WarmAgent::setState(State state) {
    if (state == state_) return;
    state_ = state;
    emit stateChanged();
}

// A problem stays visible until another replaces it or a launcher exits with 0.
void WarmAgent::setProblem(const std::optional<QString>& problem) {
    if (problem == problem_) return;
    problem_ = problem;
    emit problemChanged();
}
