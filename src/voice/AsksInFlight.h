// The private questions the agent side is working on, read from their folders under "asks" in the data
// root: each folder's status.json and answer.title, and which of them are still worth showing.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

struct AskInFlight {
    QString id;   // the question's folder name
    QString text; // the question
    QString state;
    QDateTime startedAt;
    std::optional<QDateTime> endedAt;
    QString answerTitle;

    bool operator==(const AskInFlight&) const = default;
};

namespace AsksInFlight {

// A question disappears this long after it started, whatever its state.
inline constexpr double lifetime = 600;
// An answered question stays shown this long after its answer.
inline constexpr double answeredLinger = 1.45;

// The question in folder `folder` (named `name`) as the poll sees it at `now`; nothing when its
// status.json is unusable or it started 600 s or more ago.
std::optional<AskInFlight> read(const QString& folder, const QString& name, const QDateTime& now);
// The questions still shown at `now`, earliest start first.
QList<AskInFlight> shown(QList<AskInFlight> questions, const QDateTime& now);
// One pass over `asksDir`; nothing when the folder cannot be listed.
std::optional<QList<AskInFlight>> poll(const QString& asksDir, const QDateTime& now);

} // namespace AsksInFlight
