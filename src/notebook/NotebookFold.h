// The notebook one call's log folds into (title, topics and cards, status line, shared applications)
// and the fold of one record into it: pure state changes, without files, timers or signals.
#pragma once

#include "core/SpokenLine.h"
#include "notebook/PadRecords.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

struct NotebookStatus {
    QString text;
    QDateTime at;
    bool operator==(const NotebookStatus&) const = default;
};

class NotebookFold {
public:
    // What a fold or reset changed, as bits, so the model tells each kind of observer once per batch.
    enum Change : unsigned {
        None = 0,
        Title = 1u << 0,
        Entries = 1u << 1,
        StartedAt = 1u << 2,
        Status = 1u << 3,
        Apps = 1u << 4,
    };

    // A topic or card that was added; `entry` points at it until the next change.
    struct Arrival {
        const PadEntry* entry = nullptr;
        QDateTime at;
    };

    struct Folded {
        unsigned changes = None;
        std::optional<Arrival> arrival;
    };

    // Folds one record (one JSON object line of the log).
    Folded apply(const QJsonObject& record);
    // Parses one line of the log and folds it when it holds a JSON object; otherwise nothing, with the
    // reason in `why` when given. The same as apply() of the line's object as QJsonDocument reads it.
    std::optional<Folded> applyLine(QByteArrayView line, QString* why = nullptr);
    // Gives back the room the entries grew into beyond what they hold, once a long catch-up is done.
    void squeeze();
    // Empties everything, the topic counter included.
    unsigned reset();
    // Removes the status line unless its record is later than `at` (an arrival's time).
    unsigned dropStatusNotNewerThan(const QDateTime& at);

    const std::optional<QString>& title() const { return title_; }
    const QList<PadEntry>& entries() const;
    const std::optional<QDateTime>& startedAt() const { return startedAt_; }
    const std::optional<NotebookStatus>& status() const { return status_; }
    const QList<SharedApp>& apps() const { return apps_; }
    int topics() const { return topics_; }

    // The card with that id, valid until the next change; nullptr when there is none.
    const PadNote* note(const QString& id) const;
    QList<PadNote> notes() const;
    // The last `count` cards, in notebook order.
    QList<const PadNote*> lastNotes(int count) const;
    // The title of the topic with the highest index.
    const std::optional<QString>& currentTopic() const { return currentTopic_; }

    // The record time of "at": milliseconds since 1970 (a fraction is dropped); 1970 when not a number.
    static QDateTime timeOf(const QJsonObject& record);

    // Card ids hashed so far, the work of finding cards: a fold's cost stays flat only while this grows
    // by a few per record.
    quint64 hashedIds() const { return hashed_; }

private:
    // The fold of one record, read through Qt (LogRecord::QtObject) or straight from the parsed line
    // (SimdRecord::Object): the same rules, whichever reads it.
    template<typename Object> Folded fold(const Object& record);
    template<typename Object> Folded foldCall(const Object& record);
    template<typename Object> Folded foldTopic(const Object& record, const QDateTime& at);
    template<typename Object> Folded foldNote(const Object& record, const QDateTime& at);
    template<typename Object> Folded foldApp(const Object& record, const QDateTime& at);
    template<typename Object> Folded foldStatus(const Object& record, const QDateTime& at);
    Folded foldClear();
    template<typename Object> Folded foldDelete(const Object& record);
    // "revise", "vote", "action" and "share": a change to the record's card.
    template<typename Object> Folded foldCardChange(const QString& type, const Object& record);
    template<typename Object> static QDateTime timeIn(const Object& record);

    // A card id with its hash worked out once: growing the table and probing past other cards then never
    // read the characters of ids, which after a long catch-up lie all over memory.
    struct CardKey {
        explicit CardKey(const QString& id) : id(id), hash(qHash(id)) {}
        QString id;
        size_t hash;
        bool operator==(const CardKey& other) const { return hash == other.hash && id == other.id; }
        friend size_t qHash(const CardKey& key, size_t seed) noexcept { return key.hash ^ seed; }
    };

    CardKey keyOf(const QString& id) const;
    qsizetype indexOf(const QString& id) const;
    // Notes `position` as the place of the card `id`; false, changing nothing, when a card has that id.
    bool claimPosition(const QString& id, qsizetype position);
    static bool isHole(const PadEntry& entry);
    // Closes the holes deleted cards left, moving every later card's position down in one pass.
    void compact() const;

    std::optional<QString> title_;
    std::optional<QDateTime> startedAt_;
    std::optional<NotebookStatus> status_;
    QList<SharedApp> apps_;
    int topics_ = 0;
    std::optional<QString> currentTopic_; // topics only grow in index, so the latest one folded

    // Card id to position in entries_, so a fold costs the same in a small and a huge notebook. A delete
    // leaves a hole (a card entry without an id) rather than moving every later card: thousands of
    // deletes in one read then cost no more than thousands of votes. The holes are closed when the
    // entries are next looked at.
    mutable QList<PadEntry> entries_;
    mutable QHash<CardKey, qsizetype> positions_;
    mutable qsizetype holes_ = 0;
    mutable quint64 hashed_ = 0;
};
