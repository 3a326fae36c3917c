// The notebook the user sees: follows one call's notebook.jsonl (the pinned call, else the one
// calls/current names), folds what is new as soon as inotify tells of a change (every 0.2 s where it
// cannot), announces arrivals, and appends the app's records.
#pragma once

#include "core/SpokenLine.h"
#include "notebook/LogTail.h"
#include "notebook/NotebookFold.h"
#include "notebook/PadRecords.h"
#include "platform/FileWatch.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class Clock;
class QTimer;

class NotebookLog : public QObject {
    Q_OBJECT
public:
    // Runs a block on the main thread after a delay; tests run the blocks themselves.
    using Scheduler = std::function<void(double seconds, std::function<void()> block)>;

    struct Setup {
        const Clock* clock = nullptr;    // the system clock when null
        QString root;                    // the data root; KivHome::root() when empty
        Scheduler after;                 // a single-shot timer owned by the log when empty
        bool timer = true;               // wake by itself: on inotify's news of a change, else every 0.2 s
        bool notify = true;              // false: the 0.2 s poll alone, without inotify
        FileWatch::Adder addWatch;       // inotify's own when empty; tests refuse watches with it
        qint64 budget = 4 * 1024 * 1024; // bytes read per poll, so a huge catch-up never stalls the app
    };

    explicit NotebookLog(QObject* parent = nullptr);
    explicit NotebookLog(Setup setup, QObject* parent = nullptr);
    ~NotebookLog() override;

    // The followed call's folder name.
    const std::optional<QString>& call() const { return call_; }
    const std::optional<QString>& title() const { return fold_.title(); }
    const QList<PadEntry>& entries() const { return fold_.entries(); }
    const std::optional<QDateTime>& startedAt() const { return fold_.startedAt(); }
    const std::optional<NotebookStatus>& status() const { return fold_.status(); }
    const QList<SharedApp>& apps() const { return fold_.apps(); }
    QList<PadNote> notes() const { return fold_.notes(); }
    std::optional<PadNote> note(const QString& id) const;
    const std::optional<QString>& currentTopic() const { return fold_.currentTopic(); }

    // A call followed instead of the one calls/current names; the setter's caller polls afterwards.
    const std::optional<QString>& pinned() const { return pinned_; }
    void setPinned(const std::optional<QString>& pinned) { pinned_ = pinned; }

    // Chooses the followed call and folds what is new in its log.
    void poll();
    // Whether inotify covers everything the log follows, so that the 0.2 s poll is off.
    bool watching() const;

    // Writes a record ("at" set to `at` in whole milliseconds) to the followed call's log and folds it
    // before returning. Does nothing while no call is followed. While the log ends in a line another
    // writer has not finished, the record waits (in order, behind any other waiting record) until that
    // line's newline arrives, or at most holdSeconds, after which it is written on a line of its own.
    void append(QJsonObject record, const QDateTime& at);
    static constexpr double holdSeconds = 2.0;
    void shared(const PadNote& card, const PadShare& share);
    // `up`: true for up, false for down, nothing to clear the vote.
    void vote(const PadNote& card, std::optional<bool> up, const QString& reason, const QString& source);
    void remove(const PadNote& card);
    // An application shared on the followed call, dated when it was reported.
    void record(const SharedApp& app);
    // Up-votes each recent unvoted card that the spoken text reads out.
    void heard(const QString& spoken, const QDateTime& now);

    // The log of a call folder under the data root.
    static QString url(const QString& call);
    // The call folder named by the contents of calls/current, when they name one; bytes that are not
    // UTF-8 name none.
    static std::optional<QString> callName(const QByteArray& contents);
    // A name that stays one folder inside calls/: not empty, ".", "..", nor with "/" or NUL, at most 255
    // bytes.
    static bool isCallName(const QString& name);

    // Called after each arrival that is news: with the card, or with nullptr for a topic.
    std::function<void(const PadNote* card)> onArrival;

signals:
    // Each is sent at most once per poll or append, after all of its records were folded.
    void callChanged();
    void titleChanged();
    void entriesChanged();
    void startedAtChanged();
    void statusChanged();
    void appsChanged();
    // Sent once after the signals above, whenever any of them was.
    void changed();

private:
    struct Batch {
        unsigned changes = 0;
        bool call = false;
        std::vector<std::optional<PadNote>> arrivals; // nothing for a topic
    };

    std::optional<QString> target() const;
    QString path() const;
    // A record of ours waiting for another writer's line to end, and the log it belongs to.
    struct Held {
        QString path;
        QByteArray line;
    };

    void read(bool news, qint64 budget);
    void resetFold();
    void fold(QByteArrayView line, bool news);
    void landed(const NotebookFold::Arrival& arrival, bool news);
    void checkStatus(const QDateTime& arrivalAt, quint64 generation);
    void publish();
    // Writes the held records in order while their log ends in a whole line (or `force`, or once they
    // waited holdSeconds); true when it wrote any.
    bool writeHeld(bool force);
    void retryHeld();
    void endBrokenLine();
    void later(double seconds, std::function<void()> block);
    // Points inotify at what the log now follows, and runs the poll only where it falls short.
    void watchFiles();

    const Clock* clock_;
    QString root_;
    Scheduler after_;
    qint64 budget_;
    QTimer* timer_ = nullptr;
    FileWatch* watch_ = nullptr;

    std::optional<QString> call_;
    std::optional<QString> pinned_;
    NotebookFold fold_;
    LogTail tail_;
    // Lines ending at or before this offset belong to the catch-up of a newly followed log: never news.
    quint64 catchUpEnd_ = 0;
    Batch batch_;
    bool followUp_ = false;
    // A write of ours that stopped short left a line without its newline ending at this size.
    std::optional<quint64> brokenEnd_;
    QString brokenPath_;
    // Counts the resets of the fold: a status check made for an older notebook is dropped.
    quint64 generation_ = 0;
    std::vector<Held> held_;
    std::optional<qint64> heldSince_; // monotonic milliseconds
    bool retrying_ = false;
};
