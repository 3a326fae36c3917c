// The rolling recap of the last so many seconds of the call: runs the kiv-recap script when lines
// arrive, at most once every 15 s with one trailing run after the last line, and keeps its answer.
#pragma once

#include "platform/Log.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <utility>
#include <variant>

class Clock;

class Recap : public QObject {
    Q_OBJECT
public:
    struct Summary {
        QString body;
        QDateTime at;
        bool operator==(const Summary&) const = default;
    };
    using Source = std::pair<QString, QString>; // build name, call id

    // One start of the script: what it covers; `answer` takes its whole standard output on the main
    // thread once it has ended. Gives a problem text when the script could not be started.
    using Launcher = std::function<std::optional<QString>(int seconds, const std::optional<Source>& source,
                                                          std::function<void(QByteArray)> answer)>;
    // Runs a block on the main thread after a delay.
    using Scheduler = std::function<void(double seconds, std::function<void()> block)>;

    struct Setup {
        const Clock* clock = nullptr; // the system clock when null
        Scheduler after;              // a single-shot timer owned by the recap when empty
        Launcher launch;              // kiv-recap in the scripts folder when empty
    };

    static constexpr double spacing = 15.0;

    explicit Recap(int seconds, QObject* parent = nullptr);
    Recap(int seconds, Setup setup, QObject* parent = nullptr);

    int seconds() const { return seconds_; }
    // "60s" up to 119 seconds, else whole minutes: "2m".
    QString label() const;
    // "60 seconds", "2 minutes".
    QString span() const;
    const std::optional<Source>& source() const { return source_; }
    bool running() const { return running_; }
    const std::optional<Summary>& summary() const { return summary_; }
    const std::optional<QString>& problem() const { return problem_; }
    // Lines arrived since the last run started.
    bool dirty = false;

    // Points the recap at another call (nothing: no call); the same call id from any build changes nothing.
    void callChanged(const QString& env, const std::optional<QString>& call);
    // Starts a run when one is due; `immediately` skips only the spacing since the last start.
    void pump(bool immediately);

    // What an answer says: a body, or an error text.
    using Outcome = std::variant<Summary, QString>;
    static Outcome outcome(const QByteArray& answer, const QDateTime& now);

    // Starts kiv-recap from `scripts` through the login shell, its output read off the main thread.
    static Launcher scriptLauncher(const QString& scripts);

signals:
    void changed();

private:
    void answered(const std::optional<QString>& runCall, const QByteArray& answer);
    void setRunning(bool running);
    void setProblem(const std::optional<QString>& problem);
    void setSummary(const std::optional<Summary>& summary);
    QDateTime now() const;

    int seconds_;
    Setup setup_;
    Log log_{"recap"};
    std::optional<Source> source_;
    bool running_ = false;
    QDateTime lastStart_;
    // The pending trailing run; a run whose number is no longer here was cancelled.
    std::optional<quint64> trailing_;
    quint64 trailingCount_ = 0;
    std::optional<Summary> summary_;
    std::optional<QString> problem_;
};
