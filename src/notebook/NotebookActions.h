// Running a card's suggested actions (copy a text, open an e-mail draft or a link, hand a prompt to the
// agent), each run and its outcome recorded in the notebook log, and the up votes for acting on a card.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <utility>

class Clipboard;
class Clock;
class NotebookLog;
class Opener;
struct PadAction;
struct PadNote;

namespace NotebookActions {

// The last lines spoken on the call, oldest first: at most `recentLines`, none older than
// `recentSeconds` at the last update.
using RecentSpeech = QList<std::pair<QString, QDateTime>>;
inline constexpr int recentLines = 3;
inline constexpr qint64 recentSeconds = 20;

// What the actions reach outside the notebook; the app model gives its own, tests their fakes.
struct Services {
    Clipboard* clipboard = nullptr;
    Opener* opener = nullptr;
    QString scripts; // the application's scripts folder, where kiv-ask lives
    const Clock* clock = nullptr;
    // The link of a new e-mail draft; nothing when it does not parse.
    std::function<std::optional<QUrl>(const QString& to, const QString& subject, const QString& body)> mailto;
};

// Runs the card's action at `index`, unless it is running or done; a failed one runs again.
void perform(NotebookLog& log, const PadNote& card, int index, const Services& services);
// An up vote with that source, when the card is still in the notebook and has no vote yet.
void inferVote(NotebookLog& log, const PadNote& card, const QString& source);
// One finished line of call speech: kept with the recent lines, whose joined text may read recent
// cards out (each of those gets a "read_aloud" up vote).
void heard(NotebookLog& log, RecentSpeech& recent, const QString& text, const QDateTime& now);

// Adds the line to the recent ones and returns their texts joined with a space.
QString remember(RecentSpeech& recent, const QString& text, const QDateTime& now);
// The one JSON argument of kiv-ask for a card's "do" action.
QByteArray askArgument(const QString& call, const PadNote& card, int index, const PadAction& action,
                       const QDateTime& now);

} // namespace NotebookActions
