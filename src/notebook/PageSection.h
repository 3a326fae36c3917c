// How the notebook page groups the log's entries: the cards before the first topic, then one section per
// topic with the cards written after it, so each topic's heading can stay pinned over its own cards.
#pragma once

#include "notebook/PadRecords.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

struct PageSection {
    struct Topic {
        int index = 0;
        QString title;
        QDateTime at;
        bool operator==(const Topic&) const = default;
    };

    QString id; // "start", or "topic-" and the topic's index
    std::optional<Topic> topic;
    QList<PadNote> notes; // in log order
    bool operator==(const PageSection&) const = default;

    // A "start" section only when cards precede the first topic; a topic without cards keeps its section.
    static QList<PageSection> of(const QList<PadEntry>& entries);
};
