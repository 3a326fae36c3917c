/*
 * Turns one snapshot of the model into the short texts of the notebook header. inputs() copies the
 * state out of the model; the other functions read only their arguments, so a given snapshot and
 * time give the same answer. agentState() settles the agent's condition first, and notebookWork()
 * and notebookIdle() both build on it. notebookWork() may return nothing, while notebookIdle() and
 * notebookTitle() end in a fallback text on every path.
 */
#include "model/HeaderStatus.h"

#include "model/AgentWatch.h"
#include "model/PreviewModel.h"
#include "notebook/NotebookLog.h"
#include "voice/PrivateAsk.h"

namespace HeaderStatus {
namespace {

// These limits are in seconds, the unit age() returns, and are compared with <, so an entry
// exactly as old as its limit has already expired.
constexpr double bootLimit = 600;
constexpr double errorLimit = 60;
constexpr double statusLimit = 120;
constexpr double researchLimit = 45;
constexpr double wrapUpLimit = 900;

// A time later than now gives a negative age, which passes every limit and so counts as fresh.
double age(const QDateTime& at, const QDateTime& now) {
    return double(at.msecsTo(now)) / 1000.0;
}

QStringList words(const QString& text) {
    return text.split(' ', Qt::SkipEmptyParts);
}

// The agent's status line stops being news once the agent has written a reply after it.
bool turnEnded(const Inputs& in, const QDateTime& since) {
    // Only the newest entry is looked at: a tool call after the reply makes the status count again
    // while it is young enough.
    return in.lastLine && in.lastLine->kind == Inputs::Line::Kind::Text && in.lastLine->at > since;
}

bool notebookOn(const Inputs& in) {
    return !in.live || !in.calls.isEmpty();
}

} // namespace

std::optional<QString> bootLabel(const QString& phase) {
    return BootState::label(phase);
}

// A missing Claude outranks any reported phase. A phase with a label holds for 600 seconds and an
// error for 60, then both fall back to Idle; listening has no age limit but needs a live call,
// preview mode or a staged phase.
AgentState agentState(const Inputs& in, const QDateTime& now) {
    if (in.claudeMissing) return AgentState::Failed;
    if (!in.boot) return AgentState::Idle;
    const double boot = age(in.boot->at, now);
    const QString& phase = in.boot->phase;
    if (bootLabel(phase)) return boot < bootLimit ? AgentState::Booting : AgentState::Idle;
    if (phase == "listening")
        return (!in.live || !in.calls.isEmpty() || in.bootIsStaged) ? AgentState::Listening
                                                                    : AgentState::Idle;
    if (phase == "error") return boot < errorLimit ? AgentState::Failed : AgentState::Idle;
    return AgentState::Idle;
}

// The order of the tests is the priority: the private question, the agent's status, questions in
// flight, booting, then a recent tool call.
std::optional<QString> notebookWork(const Inputs& in, const QDateTime& now) {
    if (in.askPhase == Inputs::AskPhase::Starting) return QStringLiteral("Opening the microphone…");
    if (in.askPhase == Inputs::AskPhase::Recording)
        return in.askTranscript.isEmpty()
                   ? QStringLiteral("Go ahead. Pavix is muted; nobody on the call hears this.")
                   : in.askTranscript;
    // A status 30 seconds old is still dropped when the newest entry is a reply written 10 seconds
    // ago.
    if (in.logStatus && age(in.logStatus->at, now) < statusLimit && !turnEnded(in, in.logStatus->at))
        return in.logStatus->text;
    for (const auto& question : in.inFlight) {
        if (question.state == "started" || question.state == "queued" || question.state == "running")
            return "Researching: " + firstWords(question.text, 7);
    }
    if (agentState(in, now) == AgentState::Booting) {
        // Booting is returned only when in.boot is set, so it can be dereferenced here.
        if (auto label = bootLabel(in.boot->phase)) return label;
    }
    if (in.lastLine && in.lastLine->kind == Inputs::Line::Kind::Tool &&
        age(in.lastLine->at, now) < researchLimit)
        return in.currentTopic ? "Researching: " + *in.currentTopic : QStringLiteral("Researching");
    return std::nullopt;
}

IdleLine notebookIdle(const Inputs& in, const QDateTime& now) {
    switch (agentState(in, now)) {
    case AgentState::Booting:
        return {"Getting ready", true};
    case AgentState::Listening:
        return {"Listening", true};
    case AgentState::Failed:
        if (in.claudeMissing)
            return {"Kiv needs Claude Code. Set it up, then leave and rejoin the call.", false};
        if (in.boot && !in.boot->detail.isEmpty()) return {in.boot->detail, false};
        return {"Something stopped the agent.", false};
    case AgentState::Idle:
        break;
    }
    if (in.boot && in.boot->phase == "wrapping_up" && age(in.boot->at, now) < wrapUpLimit)
        return {"Updating your wiki", true};
    // In live mode a log whose call has ended reads "The call is over" and is off; in preview mode
    // without a log call the line is "Not in a call", yet it is on.
    QString line;
    if (!in.logCall)
        line = "Not in a call";
    else if (in.live && in.calls.isEmpty())
        line = "The call is over";
    else
        line = "Listening";
    return {line, notebookOn(in)};
}

// An empty name list gives no call title, so the log's own title is tried next.
QString notebookTitle(const Inputs& in) {
    if (in.logCall) {
        const auto names = in.people.find(*in.logCall);
        if (names != in.people.end()) {
            if (auto title = callTitle(*names)) return *title;
        }
    }
    if (in.logTitle) return *in.logTitle;
    return in.logCall ? QStringLiteral("On a call") : QStringLiteral("No call");
}

// First names are used unless two people share one: "Ann A", "Bob B" and "Ann C" become "Call with
// Ann A, Bob and Ann C". A blank name has no parts and is kept as it is.
std::optional<QString> callTitle(const QStringList& names) {
    if (names.isEmpty()) return std::nullopt;
    QStringList firsts;
    for (const QString& name : names) {
        const QStringList parts = words(name);
        firsts << (parts.isEmpty() ? name : parts.first());
    }
    QStringList labels;
    for (qsizetype i = 0; i < names.size(); ++i)
        labels << (firsts.count(firsts[i]) >= 2 ? names[i] : firsts[i]);
    if (labels.size() == 1) return "Call with " + labels.first();
    const QString last = labels.takeLast();
    return "Call with " + labels.join(", ") + " and " + last;
}

// Shortened text is rejoined with single spaces; text of at most count words comes back untouched,
// spacing included.
QString firstWords(const QString& text, int count) {
    const QStringList parts = words(text);
    if (count < parts.size()) return QStringList(parts.mid(0, count)).join(' ') + "…";
    return text;
}

Inputs inputs(PreviewModel& model) {
    Inputs in;
    in.live = model.live();
    in.claudeMissing = model.claudeMissing();
    in.calls = model.calls();
    in.people = model.people();
    const PrivateAsk& ask = model.privateAsk();
    if (ask.phase() == PrivateAsk::Phase::Starting) in.askPhase = Inputs::AskPhase::Starting;
    if (ask.phase() == PrivateAsk::Phase::Recording) in.askPhase = Inputs::AskPhase::Recording;
    in.askTranscript = ask.transcript();
    for (const AskInFlight& question : ask.inFlight())
        in.inFlight.append({question.text, question.state});
    const AgentWatch& agent = model.agentWatch();
    in.boot = agent.boot();
    in.bootIsStaged = agent.bootIsStaged();
    in.lastLine = agent.lastLine();
    const NotebookLog& log = model.notebookLog();
    in.logCall = log.call();
    in.logTitle = log.title();
    in.logStatus = log.status();
    in.currentTopic = log.currentTopic();
    return in;
}

} // namespace HeaderStatus
