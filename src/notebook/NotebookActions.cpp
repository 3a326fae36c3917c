/*
 * Carries out a button press on a notebook card and writes its outcome to the notebook log.
 * perform() takes the card as the log holds it, refuses an action already running or done, and
 * hands it to the helper for its kind: clipboard, mail draft, web page or a script process. The
 * helpers keep no state of their own: progress goes into "action" records, which the next
 * perform() sees through the log. Speech takes a separate path, where heard() passes the log a
 * short window of recent lines kept by the caller.
 */
#include "notebook/NotebookActions.h"

#include "notebook/CardRules.h"
#include "notebook/NotebookLog.h"
#include "notebook/PadRecords.h"
#include "platform/Clipboard.h"
#include "platform/Clock.h"
#include "platform/Opener.h"
#include "platform/Spawn.h"
#include "text/StrictJson.h"

#include <QFileInfo>
#include <QJsonObject>
#include <QStringList>

namespace NotebookActions {

namespace {

const QString actionSource = QStringLiteral("action");

QString phaseName(PadActionState::Phase phase) {
    switch (phase) {
    case PadActionState::Phase::Running:
        return QStringLiteral("running");
    case PadActionState::Phase::Done:
        return QStringLiteral("done");
    case PadActionState::Phase::Failed:
        return QStringLiteral("failed");
    }
    return {};
}

// The card id and index together name the action, so a later record for the same pair supersedes
// the earlier state, as when "running" turns into "failed".
void record(NotebookLog& log, const PadNote& card, int index, PadActionState::Phase phase,
            const QString& text, const Services& services) {
    log.append(QJsonObject{{"type", "action"},
                           {"note", card.id},
                           {"index", index},
                           {"state", phaseName(phase)},
                           {"text", text}},
               services.clock->now());
}

// Recorded first, then counted as a vote for the card; inferVote() looks the card up again, so the
// older copy held here does no harm.
void done(NotebookLog& log, const PadNote& card, int index, const QString& text, const Services& services) {
    record(log, card, index, PadActionState::Phase::Done, text, services);
    inferVote(log, card, actionSource);
}

void failed(NotebookLog& log, const PadNote& card, int index, const QString& text, const Services& services) {
    record(log, card, index, PadActionState::Phase::Failed, text, services);
}

void copy(NotebookLog& log, const PadNote& card, int index, const PadAction& action,
          const Services& services) {
    services.clipboard->setText(action.text);
    done(log, card, index, QStringLiteral("Copied"), services);
}

void email(NotebookLog& log, const PadNote& card, int index, const PadAction& action,
           const Services& services) {
    // Without a draft URL the opener is never called and the action ends as failed, which leaves
    // it open to another try.
    const std::optional<QUrl> draft = services.mailto(action.to, action.subject, action.body);
    if (!draft) return failed(log, card, index, QStringLiteral("Couldn't open a draft"), services);
    services.opener->open(*draft);
    done(log, card, index, QStringLiteral("Draft opened"), services);
}

void open(NotebookLog& log, const PadNote& card, int index, const PadAction& action,
          const Services& services) {
    // The agent chose the URL: only a web page goes to the desktop's opener, never a file or a handler.
    const QUrl url(action.url, QUrl::StrictMode);
    if (!CardRules::isWebPage(url))
        return failed(log, card, index, QStringLiteral("Couldn't open the link"), services);
    services.opener->open(url);
    done(log, card, index, QStringLiteral("Opened"), services);
}

// Hands the prompt to the agent through kiv-ask, never waited for: the agent side reports the end with
// an "action" record of its own, and until then the action shows as running.
void ask(NotebookLog& log, const PadNote& card, int index, const PadAction& action,
         const Services& services) {
    // With no call there is nothing to address the prompt to: return before any record, so the
    // action doesn't show as running forever.
    const std::optional<QString> call = log.call();
    if (!call) return;
    // Written before the script is checked or started, so a second click finds the action running;
    // a failure below replaces this state.
    record(log, card, index, PadActionState::Phase::Running, QString(), services);
    const QByteArray argument = askArgument(*call, card, index, action, services.clock->now());
    const QString script = services.scripts + QStringLiteral("/kiv-ask");
    const QFileInfo info(script);
    if (!info.isFile() || !info.isExecutable())
        return failed(log, card, index, QStringLiteral("Kiv's scripts aren't installed"), services);

    auto child = DisclaimedProcess::make();
    child->executable = info.absoluteFilePath();
    child->arguments = {QString::fromUtf8(argument)};
    // Nobody reads the child's output, so both streams go to null rather than to a pipe that could
    // fill up and stall it.
    child->standardOutput = StdStream::null();
    child->standardError = StdStream::null();
    try {
        child->run();
    } catch (const std::system_error& error) {
        failed(log, card, index, "Couldn't start: " + QString::fromStdString(error.code().message()),
               services);
    }
    inferVote(log, card, actionSource);
}

} // namespace

void perform(NotebookLog& log, const PadNote& card, int index, const Services& services) {
    // A double click reaches here twice before the card is drawn again: judge by the card as the log
    // holds it now, where the first click's "running" or outcome has already been folded.
    const PadNote current = log.note(card.id).value_or(card);
    // Checked against the current card, whose action list may be shorter than the one that was
    // clicked.
    if (index < 0 || index >= current.actions.size()) return;
    const auto state = current.actionStates.constFind(index);
    // An action with no state yet may run, and a failed one may be retried; running and done ones
    // stop here.
    if (state != current.actionStates.constEnd() && state->phase != PadActionState::Phase::Failed) return;

    const PadAction& action = current.actions.at(index);
    switch (action.kind) {
    case PadAction::Kind::Copy:
        return copy(log, current, index, action, services);
    case PadAction::Kind::Email:
        return email(log, current, index, action, services);
    case PadAction::Kind::Open:
        return open(log, current, index, action, services);
    case PadAction::Kind::Run:
        return ask(log, current, index, action, services);
    }
}

// Adds a positive vote only while the log holds the card without one, so a vote already there is
// never overwritten and repeated actions don't add more.
void inferVote(NotebookLog& log, const PadNote& card, const QString& source) {
    const std::optional<PadNote> current = log.note(card.id);
    if (current && !current->vote) log.vote(*current, true, QString(), source);
}

// Rebuilds the window oldest first: lines aged recentSeconds or more go, the new text joins at the
// end, then the oldest are dropped until recentLines remain. The caller's list is replaced with
// the result.
QString remember(RecentSpeech& recent, const QString& text, const QDateTime& now) {
    RecentSpeech kept;
    for (const auto& line : recent) {
        if (line.second.msecsTo(now) < recentSeconds * 1000) kept.append(line);
    }
    kept.append({text, now});
    while (kept.size() > recentLines)
        kept.removeFirst();
    recent = kept;
    QStringList texts;
    for (const auto& line : recent)
        texts.append(line.first);
    return texts.join(' ');
}

// The log gets the whole window, not just the new line: "send the" followed soon by "draft"
// arrives as "send the draft".
void heard(NotebookLog& log, RecentSpeech& recent, const QString& text, const QDateTime& now) {
    log.heard(remember(recent, text, now), now);
}

// The note id and index travel with the prompt so that the agent's closing record can name the
// same action; the time is in UTC, to whole seconds.
QByteArray askArgument(const QString& call, const PadNote& card, int index, const PadAction& action,
                       const QDateTime& now) {
    const QJsonObject argument{{"at", now.toUTC().toString(Qt::ISODate)},
                               {"call", call},
                               {"source", "action"},
                               {"text", action.prompt},
                               {"label", action.label},
                               {"note", card.id},
                               {"index", index},
                               {"note_title", card.title}};
    return StrictJson::compact(argument);
}

} // namespace NotebookActions
