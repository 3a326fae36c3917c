// Posts one card of the notebook to everyone on the live call through the Pavix CLI's card-sharing
// command, on its own serial queue, with the card on the CLI's standard input and a 5 s limit.
#pragma once

#include "notebook/PadRecords.h"
#include "platform/Log.h"
#include "text/SharedCard.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace Dispatch {
class SerialQueue;
}

class CardSharing {
public:
    // What the sharer reaches outside itself; the app model gives its own, tests their fakes.
    struct Services {
        QList<QPair<QString, QString>> envs; // the watched builds with their CLI names
        std::function<bool(const QString& env)> mayRun;
        std::function<std::optional<QString>(const QString& cliName)> cliPath;
        double limit = 5.0;     // seconds a run may take before it counts as unanswered and is stopped
        double killGrace = 1.0; // seconds between SIGTERM and SIGKILL for a CLI that outlives the limit
    };

    // Where a share asked for on the main thread goes, decided before any process runs.
    struct Plan {
        enum class Step { Nothing, Post, Fail, Run };
        Step step = Step::Nothing;
        QString reason;  // Fail
        QString cli;     // Run: the CLI's absolute path
        QString call;    // Run
        QByteArray card; // Run: the shared-card JSON
        QString postID;  // Run

        static Plan post() { return {Step::Post, {}, {}, {}, {}, {}}; }
        static Plan fail(const QString& reason) { return {Step::Fail, reason, {}, {}, {}, {}}; }
    };

    explicit CardSharing(Services services);
    // Waits for the run in progress; shares still queued are dropped.
    ~CardSharing();
    CardSharing(const CardSharing&) = delete;
    CardSharing& operator=(const CardSharing&) = delete;

    // Main thread, before the first share.
    void setServices(Services services) { services_ = std::move(services); }

    // The guards of a share, in order: the notebook follows a call; the card is not posted and not in
    // flight; preview mode posts at once; else a build's live call is the notebook's call, and that
    // build's CLI may run and is found. `card` must be the card as the notebook log holds it now.
    Plan plan(const PadNote& card, const std::optional<QString>& call, const QMap<QString, QString>& calls,
              const QSet<QString>& sharing, bool live) const;

    // Runs the CLI on the sharer's queue and calls `done` exactly once, on the main queue.
    void post(const QByteArray& card, const QString& postID, const QString& call, const QString& cli,
              std::function<void(const PadShare&)> done);

    // The shared card collected from a notebook card: options in place of the body, and only the copy
    // and open actions.
    static SharedCard::Card collect(const PadNote& card);

private:
    PadShare run(const QByteArray& card, const QString& postID, const QString& call,
                 const QString& cli) const;

    const Log log_;
    Services services_;
    // Last, so it is the first to go: its worker finishes the run in progress while the rest still lives.
    std::unique_ptr<Dispatch::SerialQueue> queue_;
};
