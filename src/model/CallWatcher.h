// Follows the calls of each watched Pavix build through its CLI's event stream, keeps the live call per
// build, records it in call.json, starts capture, runs the after-call script and tells the central model.
#pragma once

#include "model/CallCheck.h"
#include "platform/Log.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class Clock;
class Pipe;
class QTimer;
struct ShellResult;

namespace Dispatch {
class SerialQueue;
}

class CallWatcher {
public:
    using Envs = QList<QPair<QString, QString>>;

    // Build name and CLI executable name of each watched build: only the current build when it is known,
    // else production, staging and development. The order decides which call call.json names.
    static const Envs& envs();

    // Everything the watcher reaches outside itself. `app()` gives the app's own; tests replace parts.
    struct Services {
        Envs envs;
        std::function<std::optional<QString>(const QString& cliName)> cliPath;
        std::function<bool(const QString& env)> mayRun;
        std::function<ShellResult(const QString& command, double timeout)> shell;
        std::function<std::optional<QString>(const QString& command)> find;
        // The build's own defaults say that it captures calls by itself.
        std::function<bool(const QString& env)> capturesCalls;
        QString root;    // the data root, where call.json lives
        QString scripts; // the application's scripts folder, holding kiv-after-call
        const Clock* clock = nullptr;
        double checkInterval = 30.0;
        double firstBackOff = 1.0;
        double maxBackOff = 15.0;

        static Services app();
    };

    CallWatcher();
    explicit CallWatcher(Services services);
    // Ends the streams and their threads and drops the checks still waiting; the app never does this
    // before it exits.
    ~CallWatcher();
    CallWatcher(const CallWatcher&) = delete;
    CallWatcher& operator=(const CallWatcher&) = delete;

    // Main thread. Starts one follower thread per watched build and the periodic check; once only.
    void start();
    // Queues one check of a build's call.
    void check(const QString& env, const QString& cli, const CheckCounters& counters);
    // The build's live call, read on the watcher's queue.
    std::optional<QString> current(const QString& env);

    // Called on the watcher's queue, from inside a check.
    std::function<void(const QString& env, const QString& call)> onClaudeMissing;
    std::function<void(const QString& env, const std::optional<QString>& call, const QString& cliPath)>
        onCallChange;
    std::function<void(const QString& call, const QStringList& names)> onPeople;

private:
    struct Follower;

    void follow(Follower& follower);
    bool readStream(Follower& follower, int fd);
    bool handleLine(Follower& follower, const QByteArray& line, int& garbage);
    void endStream(Follower& follower);
    bool pause(double seconds);

    void runCheck(const QString& env, const QString& cli, const CheckCounters& counters);
    std::optional<ShownCall> show(const QString& env, const QString& path);
    void writeLiveCall();
    void startCapture(const QString& env, const QString& path, const QString& call);
    void afterCall(const QString& env, const QString& call);

    Services services_;
    Log log_{"call-watcher"};
    CallChecks checks_;
    std::optional<QPair<QString, QString>> written_;

    std::list<std::unique_ptr<Follower>> followers_;
    std::unique_ptr<QTimer> timer_;
    std::unique_ptr<Pipe> wake_;
    std::atomic<bool> stopping_{false};
    std::mutex stopMutex_;
    std::condition_variable stopWake_;

    // Last, so that it goes first: checks still running finish while everything above exists.
    std::unique_ptr<Dispatch::SerialQueue> queue_;
};
