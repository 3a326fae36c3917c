// The values a call's notebook folds into: topic headings and cards, with what the agent wrote (links,
// sources, actions, options) and what the user added later (vote, action states, share outcome).
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

struct PadLink {
    QString title;
    QString url; // always begins with "http"
    bool operator==(const PadLink&) const = default;
    // A link item survives only with a string title (may be empty) and a url beginning with "http".
    static std::optional<PadLink> from(const QJsonValue& item);
    // A record's "links" value: the items that make a link, in order; anything but an array gives none.
    static QList<PadLink> list(const QJsonValue& value);
};

struct PadAction {
    enum class Kind { Copy, Email, Open, Run };
    Kind kind = Kind::Copy;
    QString label; // never empty
    QString text;  // copy
    QString to;    // email
    QString subject;
    QString body;
    QString url;    // open
    QString prompt; // run ("do" in the log)
    bool operator==(const PadAction&) const = default;

    static std::optional<PadAction> from(const QJsonObject& item);
    // A record's "actions" value: the items that make an action, in order; anything but an array gives none.
    static QList<PadAction> list(const QJsonValue& value);
    // The log's type name: "copy", "email", "open" or "do".
    QString logType() const;
};

struct PadOption {
    enum class State { Open, Chosen, Dropped };
    QString name; // never empty
    QStringList pros;
    QStringList cons;
    State state = State::Open;
    bool operator==(const PadOption&) const = default;

    static std::optional<PadOption> from(const QJsonObject& item);
    static QList<PadOption> list(const QJsonValue& value);
    static QString markdown(const QList<PadOption>& options);
    static std::optional<State> stateFrom(const QString& text);
};

struct PadActionState {
    enum class Phase { Running, Done, Failed };
    Phase phase = Phase::Running;
    QString text;
    bool operator==(const PadActionState&) const = default;
    static std::optional<Phase> phaseFrom(const QString& text);
};

struct PadShare {
    bool posted = true;
    QString reason; // why it failed; empty when posted
    bool operator==(const PadShare&) const = default;
    static PadShare makePosted() { return {true, {}}; }
    static PadShare failed(const QString& reason) { return {false, reason}; }
};

struct PadNote {
    QString id;
    QDateTime at;
    QString title;
    QString body;
    bool alert = false;
    QList<PadLink> links;
    QStringList sources;
    QList<PadAction> actions;
    QList<PadOption> options;
    std::optional<bool> vote;
    QString reason;
    QString voteSource;
    QMap<qint64, PadActionState> actionStates; // by action index, as the log wrote it
    std::optional<PadShare> share;
    bool operator==(const PadNote&) const = default;
};

struct PadEntry {
    enum class Kind { Topic, Note };
    Kind kind = Kind::Topic;
    int index = 0; // topic
    QString title; // topic
    QDateTime at;  // topic
    PadNote note;  // note
    bool operator==(const PadEntry&) const = default;

    bool isTopic() const { return kind == Kind::Topic; }
    // "note:" and the card's id, or "topic:" and the topic's index.
    QString id() const;
    static PadEntry topic(int index, const QString& title, const QDateTime& at);
    static PadEntry card(const PadNote& note);
};

// Made of Qt's implicitly shared values, enums and optionals of them, so a list grows by moving bytes rather
// than member by member: a catch-up appends a hundred thousand entries.
Q_DECLARE_TYPEINFO(PadLink, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(PadAction, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(PadOption, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(PadActionState, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(PadNote, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(PadEntry, Q_RELOCATABLE_TYPE);
