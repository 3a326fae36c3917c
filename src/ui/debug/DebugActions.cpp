/*
 * Simulates agent and call activity through the model's own services. The record builders return
 * JSON, which write() completes, appends to the notebook log and follows by presenting the
 * notebook. A replay instead runs the kiv script as a separate process, guarded by replaying_ from
 * before the start until the process ends or fails to start. The title functions read the current
 * state, so a caller has to ask again after a change.
 */
#include "ui/debug/DebugActions.h"

#include "core/KivHome.h"
#include "model/AgentWatch.h"
#include "model/Notebook.h"
#include "model/PreviewModel.h"
#include "notebook/NotebookLog.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/Spawn.h"
#include "voice/PrivateAsk.h"

#include <QDir>
#include <QJsonArray>
#include <QPointer>
#include <QSaveFile>
#include <QUuid>

namespace {

// The links and actions fields hold arrays even for a single entry.
QJsonArray one(const QJsonObject& object) {
    return QJsonArray{object};
}

} // namespace

DebugActions::DebugActions(PreviewModel& model, QObject* parent) : QObject(parent), model_(model) {}

QJsonObject DebugActions::note() {
    return {
        {"type", "note"},
        {"title", "Stripe retries for 72 h, not 24 h"},
        {"body",
         "Maya remembered Stripe giving up on a failed webhook after 24 hours.\n\n"
         "In live mode Stripe resends a failed webhook with exponential backoff for up to three days."},
        {"links", one({{"title", "Stripe docs"}, {"url", "https://docs.stripe.com/webhooks#retries"}})},
        {"actions",
         one({{"type", "copy"},
              {"label", "Copy the retry schedule"},
              {"text", "Stripe retries failed webhooks for up to 72 h with exponential backoff."}})},
    };
}

QJsonObject DebugActions::noteWithSomethingToDo() {
    return {
        {"type", "note"},
        {"title", "Refresh has no retry"},
        {"body", "One GitHub 502 signs the user out."},
        {"sources", QJsonArray{"auth/refresh.ts:41"}},
        {"actions",
         one({{"type", "do"},
              {"label", "Create a Linear issue for a follow-up PR"},
              {"prompt", "Create a Linear issue titled \"Retry token refresh\": the refresh code signs "
                         "the user out on a single failed refresh; it should retry twice with backoff "
                         "first."}})},
    };
}

QJsonObject DebugActions::alert() {
    return {
        {"type", "note"},
        {"alert", true},
        {"title", "Refresh token is written to the logs"},
        {"body",
         "auth/refresh.ts:58 logs GitHub's whole response, credentials included. Anyone who can read the "
         "logs can sign in as the user."},
    };
}

QJsonObject DebugActions::topic() const {
    const bool empty = model_.notebookLog().entries().isEmpty();
    return {{"type", "topic"}, {"title", empty ? "Reviewing PR #412" : "Flaky CI on main"}};
}

// The choice depends on the log's status at the moment of the call, so the record has to be built
// anew for each use.
QJsonObject DebugActions::research() const {
    const bool none = !model_.notebookLog().status().has_value();
    return {{"type", "status"}, {"text", none ? "Checking whether user count is up since last month" : ""}};
}

QJsonObject DebugActions::completed(QJsonObject record) {
    if (record.value("type").toString() != QLatin1String("note")) return record;
    // A new id replaces one that is present, so writing the same sample twice gives two separate
    // notes.
    record.insert("id", QUuid::createUuid().toString(QUuid::WithoutBraces).toLower());
    // Fields already there are kept. The record from note(), for instance, has links and actions,
    // so it gains an empty sources list and alert false, while alert() keeps its alert true.
    for (const char* list : {"links", "sources", "actions"})
        if (!record.contains(QLatin1String(list))) record.insert(QLatin1String(list), QJsonArray());
    if (!record.contains(QLatin1String("alert"))) record.insert("alert", false);
    return record;
}

void DebugActions::write(const QJsonObject& record) {
    NotebookLog& log = model_.notebookLog();
    // The current file is written only when no call is followed, so a call in progress keeps its
    // log and receives the simulated record itself.
    if (!log.call()) {
        const QString calls = KivHome::root() + "/calls";
        QDir().mkpath(calls);
        // QSaveFile puts the new content in place at commit(), so a reader does not meet a
        // half-written name.
        QSaveFile current(calls + "/current");
        if (current.open(QIODevice::WriteOnly)) {
            current.write("debug\n");
            current.commit();
        }
        // Polling now lets the log take up the debug call before the append below, without waiting
        // for its next regular look.
        log.poll();
    }
    log.append(completed(record), QDateTime::currentDateTime());
    model_.notebook().present();
}

void DebugActions::readLastNoteOut() {
    const QList<PadNote> notes = model_.notebookLog().notes();
    if (notes.isEmpty()) return;
    // The title is lowercased and set between other words, as it might occur in speech: "Refresh
    // has no retry" becomes "so it says refresh has no retry which is good to know".
    model_.heard("so it says " + notes.last().title.toLower() + " which is good to know");
}

void DebugActions::toggleDock() {
    Notebook& notebook = model_.notebook();
    if (notebook.docked())
        notebook.undock(true);
    else
        notebook.dock();
}

QStringList DebugActions::replayArguments(const QString& fixture, int from) {
    // A start of 0 yields: replay, the fixture's path, --speed 3 --from 0. Each argument is its
    // own list entry, so a path with spaces needs no quoting.
    return {"replay", fixture, "--speed", "3", "--from", QString::number(from)};
}

void DebugActions::replay(int from) {
    if (replaying_) return;
    const QString resources = Bundle::main().resourcesPath();
    // Leaves before the flag is set, so the row does not claim that a replay is running.
    if (resources.isEmpty()) return;
    // Set before the process starts, so that a second click meanwhile returns at the top.
    setReplaying(true);
    model_.notebook().present();
    auto process = DisclaimedProcess::make();
    process->executable = Scripts::bin() + "/kiv";
    process->arguments = replayArguments(resources + "/fixtures/pr-review.jsonl", from);
    process->standardOutput = StdStream::null();
    process->standardError = StdStream::null();
    // The process may outlive this object. The handler therefore holds a QPointer and tests it
    // inside the block on the main queue, where the flag is changed.
    QPointer<DebugActions> self(this);
    process->terminationHandler = [self](DisclaimedProcess&) {
        Dispatch::main().async([self] {
            if (self) self->setReplaying(false);
        });
    };
    try {
        process->run();
    } catch (const std::system_error& error) {
        Log("debug").error("replay did not start: %{public}s", error.what());
        // After a failed start the flag must be cleared here, or replay() would refuse every later
        // call.
        setReplaying(false);
    }
}

void DebugActions::setReplaying(bool replaying) {
    if (replaying == replaying_) return;
    // Stored before the signal goes out, because DebugView answers it by reading replayTitle(),
    // which depends on the flag.
    replaying_ = replaying;
    emit replayingChanged();
}

void DebugActions::stage(const std::optional<QString>& phase, const QString& detail) {
    model_.agentWatch().stage(phase, detail);
}

QString DebugActions::testQuestion() {
    return QStringLiteral("Test ask from the debug window: what did we decide about the billing deploy?");
}

void DebugActions::testAsk() {
    PrivateAsk& ask = model_.privateAsk();
    ask.write(testQuestion(), 0, QStringLiteral("debug"));
    // Goes straight to the ending phase with no recording before it. The text shown equals the one
    // written, as both come from testQuestion().
    ask.setPhase(PrivateAsk::Phase::ending(QDateTime::currentDateTime(), true, testQuestion()));
    ask.scheduleIdle();
}

QString DebugActions::replayTitle() const {
    return replaying_ ? QString::fromUtf8("Replaying the PR review\xe2\x80\xa6")
                      : QStringLiteral("Replay the PR review");
}

QString DebugActions::researchTitle() const {
    return model_.notebookLog().status() ? QStringLiteral("Agent stops researching")
                                         : QStringLiteral("Agent starts researching");
}

QString DebugActions::dockTitle() const {
    return model_.notebook().docked() ? QStringLiteral("Pop out") : QStringLiteral("Dock");
}

QString DebugActions::logLine() const {
    const auto& call = model_.notebookLog().call();
    // For the call "debug" the path handed to tilde() is calls/debug/notebook.jsonl.
    return call ? KivHome::tilde("calls/" + *call + "/notebook.jsonl") : QStringLiteral("No log yet");
}
