/*
 * Owns the parts of the application and routes events between them. The call watcher reports on
 * its own queue, so its callbacks post to the main queue before they touch the model. A call
 * change goes through callChanged() and setCalls(), which pins the notebook log and tells the
 * notebook. calls_ is the shared state behind this: the warm agent, the transcript lines and
 * sharing all consult it. A model that is not live skips this wiring and never starts the watcher.
 */
#include "model/PreviewModel.h"

#include "core/KivHome.h"
#include "core/PavixCLI.h"
#include "core/PavixHost.h"
#include "model/AgentLog.h"
#include "model/AgentWatch.h"
#include "model/CallWatcher.h"
#include "model/Notebook.h"
#include "model/WarmAgent.h"
#include "notebook/CardSharing.h"
#include "notebook/NotebookActions.h"
#include "notebook/NotebookLog.h"
#include "platform/Clipboard.h"
#include "platform/Clock.h"
#include "platform/Dispatch.h"
#include "platform/Opener.h"
#include "setup/SetupChecks.h"
#include "voice/CallTranscript.h"
#include "voice/PrivateAsk.h"
#include "voice/Recap.h"
#include "voice/SpeechFollower.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <algorithm>

PreviewModel::PreviewModel(bool live, QObject* parent)
    : QObject(parent), live_(live), warmAgent_(std::make_unique<WarmAgent>()),
      callWatcher_(std::make_unique<CallWatcher>()), speechFollower_(std::make_unique<SpeechFollower>()),
      recap_(new Recap(60, this)), privateAsk_(new PrivateAsk(this)),
      cardSharing_(std::make_unique<CardSharing>(sharingServices())), notebookLog_(new NotebookLog(this)),
      agentWatch_(new AgentWatch(KivHome::root(), this)), notebook_(new Notebook(this)),
      setupChecks_(new SetupChecks(setupServices(), this)) {
    transcript_ = new CallTranscript(this);
    QPointer<PreviewModel> self(this);
    notebookLog_->onArrival = [self](const PadNote* card) {
        if (self) self->notebook_->arrived(card);
    };
    // This hook is static rather than a member of privateAsk_, so it does not go away with the
    // model and the destructor has to unset it.
    PrivateAsk::notebookCall = [self]() -> std::optional<QString> {
        return self ? self->notebookLog_->call() : std::nullopt;
    };
    if (live_) wireLive();
}

PreviewModel::~PreviewModel() {
    // The QPointer in the hook turns null only in the QObject base destructor, after this body has
    // run, so the hook is dropped before anything else.
    PrivateAsk::notebookCall = nullptr;
    // Every queue and stream stops before what it calls is freed: a call check still running tells the
    // speech follower of the call, and the follower's own streams report back to the model.
    callWatcher_.reset();
    speechFollower_.reset();
    cardSharing_.reset();
    warmAgent_.reset();
}

void PreviewModel::wireLive() {
    // After a restart, show the newest call that has a log unless calls/current names one at least as new.
    if (const auto newest = lastCall()) {
        const auto current = notebookLog_->call();
        const QDateTime currentDate = current ? logDate(*current) : distantPast();
        // Without a current call its date is distantPast(), which lets a dated log win. On equal
        // dates the current call stays.
        if (logDate(*newest) > currentDate) {
            notebookLog_->setPinned(newest);
            notebookLog_->poll();
        }
    }
    agentWatch_->start();

    QPointer<PreviewModel> self(this);
    // The second function lets the agent ask whether any call is live; it answers false once the
    // model is gone.
    warmAgent_->start([] { return PavixCLI::asked(); }, [self] { return self && !self->calls_.isEmpty(); });

    // The speech callbacks touch the model directly, without the hop to the main queue that the
    // watcher's callbacks make, so they count on arriving on the main thread.
    speechFollower_->onSpeech = [self](const QString& env, const QString& call, const QString& text) {
        if (!self) return;
        self->heard(text);
        const auto source = self->recap_->source();
        // Speech may belong to a call the recap is not on yet; the recap is moved there before it
        // is marked dirty and pumped.
        if (!source || source->second != call) self->recap_->callChanged(env, call);
        self->recap_->dirty = true;
        self->recap_->pump(false);
    };
    speechFollower_->onCall = [self](const QString& env, const std::optional<QString>& call) {
        if (self) self->recap_->callChanged(env, call);
    };
    speechFollower_->onLine = [self](const QString& call, const SpokenLine& line) {
        if (self) self->addLine(call, line);
    };
    speechFollower_->onApp = [self](const QString& call, const SharedApp& app) {
        // An application shared in a call other than the one the log shows is dropped.
        if (self && self->notebookLog_->call() == call) self->notebookLog_->record(app);
    };

    callWatcher_->onClaudeMissing = [self](const QString&, const QString&) {
        Dispatch::main().async([self] {
            if (!self) return;
            self->setClaudeMissing(true);
            self->showSetup(QStringLiteral("claude"));
        });
    };
    // A raw pointer, used on the watcher's queue. It stays valid because the destructor ends the
    // watcher before the follower.
    SpeechFollower* follower = speechFollower_.get();
    callWatcher_->onCallChange = [self, follower](const QString& env, const std::optional<QString>& call,
                                                  const QString& cliPath) {
        Dispatch::main().async([self, env, call] {
            if (self) self->callChanged(env, call);
        });
        // Told after the block above is queued, so the call is in `calls` before its first line arrives.
        follower->callChanged(env, call, cliPath);
    };
    callWatcher_->onPeople = [self](const QString& call, const QStringList& names) {
        Dispatch::main().async([self, call, names] {
            if (self) self->setPeople(call, names);
        });
    };
    // Started last: the callbacks are plain members that a check reads on the watcher's queue, so
    // they must be in place before the first check runs.
    callWatcher_->start();
}

void PreviewModel::callChanged(const QString& env, const std::optional<QString>& call) {
    Calls next = calls_;
    if (call) {
        next[env] = *call;
        // calls_ is updated before the agent is polled, since the function given to it in
        // wireLive() reads calls_.
        setCalls(next);
        warmAgent_->allowRelaunchNow();
        warmAgent_->poll();
    } else {
        next.remove(env);
        setCalls(next);
        // Leaving a call clears the flag, which is why the idle line asks the user to leave and
        // rejoin after the setup.
        setClaudeMissing(false);
    }
}

void PreviewModel::setSharing(const QSet<QString>& sharing) {
    if (sharing == sharing_) return;
    sharing_ = sharing;
    emit sharingChanged();
}

void PreviewModel::setClaudeMissing(bool missing) {
    if (missing == claudeMissing_) return;
    claudeMissing_ = missing;
    emit claudeMissingChanged();
}

// The pinning and the notebook's update run even when the map is unchanged; only the signal
// depends on a difference. The old map is copied first because the notebook compares both.
void PreviewModel::setCalls(const Calls& calls) {
    const Calls previous = calls_;
    if (calls != calls_) {
        calls_ = calls;
        emit callsChanged();
    }
    pinToCalls(previous);
}

// The smallest id is pinned, whatever its build: with production on "b" and staging on "a", the
// log follows "a". With no call left the pin is not touched, so the log of the ended call stays.
void PreviewModel::pinToCalls(const Calls& previous) {
    QStringList ids = calls_.values();
    std::sort(ids.begin(), ids.end());
    if (!ids.isEmpty()) {
        notebookLog_->setPinned(ids.first());
        notebookLog_->poll();
    }
    notebook_->callsChanged(previous, calls_);
}

void PreviewModel::setPeople(const QString& call, const QStringList& names) {
    // contains() is needed because value() gives an empty list for an unknown call, and a first
    // report with no names would otherwise be taken as unchanged.
    if (people_.contains(call) && people_.value(call) == names) return;
    people_[call] = names;
    emit peopleChanged();
}

// Keeps a sliding window of recent lines in peek_, ordered by time, for the log's call and the
// live calls. A line whose id is already held is ignored.
void PreviewModel::addLine(const QString& call, const SpokenLine& line) {
    const bool followed = notebookLog_->call() == call || calls_.values().contains(call);
    if (!followed) return;
    if (std::any_of(peek_.begin(), peek_.end(), [&](const SpokenLine& l) { return l.id == line.id; })) return;
    QList<SpokenLine> lines = peek_;
    lines.append(line);
    // Lines can arrive out of order. The stable sort keeps lines with equal times in the order
    // they came.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const SpokenLine& a, const SpokenLine& b) { return a.at < b.at; });
    // The window is measured from the newest line, not from the clock. With the newest at second
    // 1000, lines after second 670 stay and one at exactly 670 goes.
    const QDateTime cutoff = lines.last().at.addSecs(-330);
    lines.erase(
        std::remove_if(lines.begin(), lines.end(), [&](const SpokenLine& l) { return !(l.at > cutoff); }),
        lines.end());
    // A late line already behind the cutoff is added and removed again, which leaves the list as
    // it was, so no signal is sent.
    if (lines == peek_) return;
    peek_ = lines;
    emit peekChanged();
}

void PreviewModel::perform(const PadNote& card, int index) {
    NotebookActions::perform(*notebookLog_, card, index, actionServices());
}

NotebookActions::Services PreviewModel::actionServices() {
    return {&Clipboard::shared(), &Opener::shared(), Scripts::bin(), &Clock::system(), mailto};
}

SetupChecks::Services PreviewModel::setupServices() {
    SetupChecks::Services services;
    services.stopAgent = [](const QString& id) { WarmAgent::stopRecorded(id); };
    return services;
}

CardSharing::Services PreviewModel::sharingServices() {
    CardSharing::Services services;
    // The same builds the watcher follows, so the keys of calls_ match the ones sharing knows.
    services.envs = CallWatcher::envs();
    services.mayRun = [](const QString& env) { return PavixCLI::mayRun(env); };
    services.cliPath = [](const QString& cli) { return PavixHost::cliPath(cli); };
    return services;
}

void PreviewModel::inferVote(const PadNote& card, const QString& source) {
    NotebookActions::inferVote(*notebookLog_, card, source);
}

void PreviewModel::heard(const QString& text) {
    NotebookActions::heard(*notebookLog_, recentSpeech_, text, Clock::system().now());
}

// In live mode the log must show a call that is still running; the log of a past call cannot be
// shared. Preview mode has no such condition.
bool PreviewModel::canShare() const {
    if (!live_) return true;
    const auto& call = notebookLog_->call();
    return call && calls_.values().contains(*call);
}

void PreviewModel::share(const PadNote& card) {
    // A second click can arrive before the card is drawn again: judge by the card as the log holds it now.
    const PadNote current = notebookLog_->note(card.id).value_or(card);
    const CardSharing::Plan plan = cardSharing_->plan(current, notebookLog_->call(), calls_, sharing_, live_);
    QPointer<PreviewModel> self(this);
    // Holds its own copy of the card, because the outcome of a run may come after share() has
    // returned.
    auto done = [self, current](const PadShare& outcome) {
        if (self) self->shareEnded(current, outcome);
    };
    switch (plan.step) {
    case CardSharing::Plan::Step::Nothing:
        return;
    case CardSharing::Plan::Step::Post:
        // Ends at once without a post through the CLI. The id was never put in sharing_, so its
        // removal in shareEnded() changes nothing.
        return done(PadShare::makePosted());
    case CardSharing::Plan::Step::Fail:
        return done(PadShare::failed(plan.reason));
    case CardSharing::Plan::Step::Run:
        break;
    }
    // Marked before post(), since done removes the id again; marking afterwards could leave it in
    // the set for good if the outcome came first.
    QSet<QString> inFlight = sharing_;
    inFlight.insert(current.id);
    setSharing(inFlight);
    cardSharing_->post(plan.card, plan.postID, plan.call, plan.cli, done);
}

void PreviewModel::shareEnded(const PadNote& card, const PadShare& outcome) {
    QSet<QString> inFlight = sharing_;
    inFlight.remove(card.id);
    setSharing(inFlight);
    notebookLog_->shared(card, outcome);
    // A posted share is an up vote whatever vote the card had, a thumbs down included.
    if (outcome.posted) notebookLog_->vote(card, true, QString(), QStringLiteral("share"));
}

void PreviewModel::openAgentInTerminal() {
    AgentLog::openInTerminal(KivHome::root(), agentWatch_->info(), agentWatch_->running());
}

void PreviewModel::stopAgent() {
    AgentLog::stop(agentWatch_->info(), agentWatch_->running());
}

void PreviewModel::showSettings() {
    // The window hooks are optional: until one is installed, asking for its window does nothing.
    if (windows_.showSettings) windows_.showSettings();
}

void PreviewModel::showSetup(const std::optional<QString>& step) {
    if (windows_.showSetup) windows_.showSetup(step);
}

void PreviewModel::showDebug() {
    if (windows_.showDebug) windows_.showDebug();
}

void PreviewModel::showTranscript(bool summary) {
    if (windows_.showTranscript) windows_.showTranscript(summary);
}

// A valid date older than any real folder, so that a missing call loses each comparison without a
// special case.
QDateTime PreviewModel::distantPast() {
    return QDateTime::fromMSecsSinceEpoch(-62135596800000LL, Qt::UTC);
}

// Dates a call by the folder that holds its log, not by the log file, which changes with each
// write.
QDateTime PreviewModel::logDate(const QString& call) {
    const QFileInfo folder(QFileInfo(NotebookLog::url(call)).path());
    if (!folder.exists()) return distantPast();
    // Some file systems keep no birth time; the modification time is the next best answer.
    const QDateTime born = folder.birthTime();
    if (born.isValid()) return born;
    const QDateTime modified = folder.lastModified();
    return modified.isValid() ? modified : distantPast();
}

// Accepts 36 characters in groups of 8-4-4-4-12 hex digits of either case, with dashes at indexes
// 8, 13, 18 and 23. The version digits are not checked.
bool isUUID(const QString& name) {
    if (name.size() != 36) return false;
    for (int i = 0; i < 36; ++i) {
        const QChar c = name.at(i);
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !isxdigit(c.toLatin1())) return false;
    }
    return true;
}

// Finds the newest folder that is named by a UUID and holds a log file. Without a calls folder the
// listing is empty and nothing is returned; on equal dates the first one listed stays.
std::optional<QString> PreviewModel::lastCall() {
    const QDir calls(KivHome::root() + "/calls");
    std::optional<QString> best;
    QDateTime bestDate;
    for (const QString& name : calls.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted)) {
        if (!isUUID(name) || !QFileInfo(NotebookLog::url(name)).isFile()) continue;
        const QDateTime date = logDate(name);
        if (!best || date > bestDate) {
            best = name;
            bestDate = date;
        }
    }
    return best;
}

// Recipient "x" with subject "Hi & bye" and an empty body gives "mailto:x?subject=Hi%20%26%20bye".
std::optional<QUrl> mailto(const QString& to, const QString& subject, const QString& body) {
    // The URL-path and URL-query character sets, the latter without "&=+?#" so values cannot break pairs.
    const QByteArray pathKeep = "!$&'()*+,/:=@";
    const QByteArray queryKeep = "!$'()*,/:;@";
    QByteArray text = "mailto:" + to.toUtf8().toPercentEncoding(pathKeep);
    QList<QByteArray> pairs;
    for (const auto& [name, value] : {std::pair{"subject", subject}, std::pair{"body", body}}) {
        // Empty values are left out, and with both empty the link has no question mark either.
        if (!value.isEmpty()) pairs << QByteArray(name) + '=' + value.toUtf8().toPercentEncoding(queryKeep);
    }
    if (!pairs.isEmpty()) text += '?' + pairs.join('&');
    // Strict mode rejects a malformed link instead of repairing it, so the caller gets nothing
    // rather than an altered address.
    const QUrl url = QUrl::fromEncoded(text, QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    return url;
}
