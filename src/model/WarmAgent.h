// Keeps one background Claude Code session warm before and during calls: every 5 s it reads agent.json,
// stops an agent that is stale (once per id) and launches a new one through the kiv-agent script.
#pragma once

#include "core/AgentRecords.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>
#include <limits>
#include <optional>

class Clock;
class QTimer;

class WarmAgent : public QObject {
    Q_OBJECT
public:
    enum class State { None, Booting, Ready };

    // Everything one poll decides on, in seconds since 1970.
    struct Snapshot {
        AgentRecord agent;
        double now = 0;
        std::optional<double> buildDate; // the app's executable's modification time, when readable
        bool onCall = false;
        bool pidAnswers = false; // a null signal to agent.pid succeeded (only asked for a usable pid)
        double lastLaunch = -std::numeric_limits<double>::infinity();
        bool asked = false;      // the Pavix CLI question has been answered
        bool pathMerged = false; // the login shell's search path has been merged
    };
    struct Decision {
        bool keep = false;
        std::optional<QString> stopWhy; // set when a non-empty id is to be stopped
        State state = State::None;
        bool launch = false;
    };
    static Decision decide(const Snapshot& snapshot);

    explicit WarmAgent(QObject* parent = nullptr);
    // Another data root, launcher script and clock, for tests.
    WarmAgent(const QString& root, const QString& script, Clock& clock, QObject* parent = nullptr);
    ~WarmAgent() override;

    // Retires the previous build's agent, polls 3 s later and then every 5 s.
    void start(std::function<bool()> enabled, std::function<bool()> onCall);
    void poll();
    // A call started: the next poll may launch at once.
    void allowRelaunchNow();

    State state() const { return state_; }
    const std::optional<QString>& problem() const { return problem_; }
    double lastLaunch() const { return lastLaunch_; }

    // Removes agent.json and asks Claude Code to stop that agent; touches no keeper, any thread.
    static void stopRecorded(const QString& id);
    static void stopRecorded(const QString& id, const QString& root);

    // Seams with the production answers by default.
    std::function<bool()> pathMerged;
    std::function<std::optional<double>()> buildDate;
    std::function<bool(qint64 pid)> pidAnswers;

signals:
    void stateChanged();
    void problemChanged();

private:
    Snapshot snapshot() const;
    void retireOldWarmAgent();
    void removeLeftover(const QString& name);
    void stop(const QString& id, const QString& why);
    void launch();
    void launcherEnded(int status);
    void setState(State state);
    void setProblem(const std::optional<QString>& problem);
    AgentRecord readAgent() const;

    QString root_;
    QString script_;
    Clock& clock_;
    State state_ = State::None;
    std::optional<QString> problem_;
    QTimer* timer_ = nullptr;
    double lastLaunch_ = -std::numeric_limits<double>::infinity();
    std::function<bool()> enabled_ = [] { return true; };
    std::function<bool()> onCall_ = [] { return false; };
    QString stopped_;
    mutable std::optional<QDateTime> complainedAbout_;
};
