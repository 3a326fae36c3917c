// What the call watcher decides, free of processes, queues and files: what the Pavix CLI's answers and
// stream lines mean, and how one check moves a build's live call, with the recheck it asks for.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <variant>

// The rechecks a check may still make: after "call_started" while no call shows, after "call_ended"
// while the same call shows, and while a shown call is not yet active and connected.
struct CheckCounters {
    static constexpr int ringingRechecks = 45;
    int retries = 0;
    int endRetries = 0;
    int ringing = ringingRechecks;
    bool operator==(const CheckCounters&) const = default;
};

// The current call as `call show` reports it.
struct ShownCall {
    QString id;
    QString state = QStringLiteral("active");
    QStringList people;
    bool connected = true;
    bool operator==(const ShownCall&) const = default;
};

// What the state query is asked when a shown call lists nobody.
using ConnectedQuery = std::function<bool()>;

namespace CallAnswers {
// Call ids become folder names under `calls`, so only the 36-character UUID form is accepted.
bool isCallId(const QString& id);
// `call show`'s answer (exit status and standard output); none when no call is current. An id of the
// wrong form counts as no call and is reported through `badId`.
std::optional<ShownCall> shown(int status, const QByteArray& out, const ConnectedQuery& connected,
                               bool* badId = nullptr);
// `state --raw`'s answer: false only for a current call that has not started and whose room is missing
// or still connecting; a failing or unreadable answer counts as connected.
bool connected(int status, const QByteArray& out);
} // namespace CallAnswers

namespace CallEvents {
// One stream line: its kind ("type" when a string, else "status"), or why it was not an event.
enum class LineProblem { NotJSONObject, NoKind };
std::variant<QString, LineProblem> kind(const QByteArray& line);
// The counters of the check an event kind asks for; none for kinds that ask for no check.
std::optional<CheckCounters> checkFor(const QString& kind);
} // namespace CallEvents

// The live call of every watched build and the people last reported per call; touched only on the
// call watcher's queue. `check` takes one call query's answer and says what follows from it.
class CallChecks {
public:
    using Envs = QList<QPair<QString, QString>>;

    struct Recheck {
        double delay = 0;
        QDateTime due;
        CheckCounters counters;
        bool operator==(const Recheck&) const = default;
    };

    // What one check leads to, in the order the watcher acts on it.
    struct Step {
        std::optional<Recheck> recheck;    // a recheck is due; nothing else happens now
        std::optional<QStringList> people; // names that differ from the last report for `liveCall`
        bool settled = false;              // the change step runs: the live-call file is brought in line
        bool changed = false;              // the build's live call changed (its handlers run)
        std::optional<QString> liveCall;   // the build's live call after the check
        std::optional<QString> ended;      // the call that ended or was replaced
        bool operator==(const Step&) const = default;
    };

    explicit CallChecks(Envs envs) : envs_(std::move(envs)) {}

    Step check(const QString& env, const std::optional<ShownCall>& shown, const CheckCounters& counters,
               const QDateTime& now);

    std::optional<QString> current(const QString& env) const;
    // The build and call the live-call file names: the first watched build, in watch order, on a call.
    std::optional<QPair<QString, QString>> liveCallFile() const;

private:
    Step settle(const QString& env, const std::optional<QString>& call);

    Envs envs_;
    QMap<QString, QString> current_;
    QMap<QString, QStringList> people_;
};
