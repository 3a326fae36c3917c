// What the notebook page remembers for the life of the process: the cards and topics that just arrived
// (so their views fade in when first drawn) and the cards the user unfolded.
#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>

class Clock;

namespace PageMemory {

// How long a key counts as just arrived after it was first marked.
inline constexpr double arrivalSeconds = 2.0;

// Marks a card id or topic key as just arrived. The fold of the notebook log calls it for each card and
// topic that is news.
void arrived(const QString& key);
// The keys that arrived less than arrivalSeconds ago and that no view has taken yet.
QSet<QString> arriving();
bool isArriving(const QString& key);
// A view's fade-in started: its key is no longer just arrived.
void settled(const QString& key);

QSet<QString> unfolded();
bool isUnfolded(const QString& id);
void setUnfolded(const QString& id, bool unfolded);

// A topic's key: its title, "@" and its time in seconds since 1970 as the shortest decimal text that reads
// back as the same number, always with a fraction ("1767225600.0").
QString topicKey(const QString& title, const QDateTime& at);

// Tests step time through their own clock (nullptr gives back the system clock) and start empty.
void useClock(const Clock* clock);
void forgetAll();

} // namespace PageMemory
