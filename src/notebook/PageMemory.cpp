#include "notebook/PageMemory.h"

#include "platform/Clock.h"

#include <QLocale>
#include <map>
#include <mutex>

namespace {

// The arrival marks keep the removal each mark schedules (the first of several still removes the key),
// and run those removals when the memory is next looked at, so no timer or event loop is needed.
struct Memory {
    std::mutex mutex;
    const Clock* clock = nullptr;
    QSet<QString> arriving;
    std::multimap<qint64, QString> removals;
    QSet<QString> unfolded;

    // Monotonic: a wall clock set back an hour would otherwise keep a card "just arrived" for that hour.
    qint64 now() const { return (clock ? *clock : Clock::system()).monotonicMs(); }

    void expire() {
        const qint64 at = now();
        while (!removals.empty() && removals.begin()->first <= at) {
            arriving.remove(removals.begin()->second);
            removals.erase(removals.begin());
        }
    }
};

Memory& memory() {
    static Memory shared;
    return shared;
}

} // namespace

namespace PageMemory {

void arrived(const QString& key) {
    Memory& m = memory();
    std::lock_guard lock(m.mutex);
    m.expire();
    m.arriving.insert(key);
    m.removals.emplace(m.now() + qint64(arrivalSeconds * 1000.0), key);
}

QSet<QString> arriving() {
    Memory& m = memory();
    std::lock_guard lock(m.mutex);
    m.expire();
    return m.arriving;
}

bool isArriving(const QString& key) {
    Memory& m = memory();
    std::lock_guard lock(m.mutex);
    m.expire();
    return m.arriving.contains(key);
}

void settled(const QString& key) {
    Memory& m = memory();
    std::lock_guard lock(m.mutex);
    m.arriving.remove(key);
}

QSet<QString> unfolded() {
    Memory& m = memory();
    std::lock_guard lock(m.mutex);
    return m.unfolded;
}

bool isUnfolded(const QString& id) {
    Memory& m = memory();
    std::lock_guard lock(m.mutex);
    return m.unfolded.contains(id);
}

void setUnfolded(const QString& id, bool unfolded) {
    Memory& m = memory();
    std::lock_guard lock(m.mutex);
    if (unfolded)
        m.unfolded.insert(id);
    else
        m.unfolded.remove(id);
}

QString topicKey(const QString& title, const QDateTime& at) {
    QString seconds =
        QString::number(double(at.toMSecsSinceEpoch()) / 1000.0, 'f', QLocale::FloatingPointShortest);
    if (!seconds.contains(QLatin1Char('.'))) seconds += QStringLiteral(".0");
    return title + QLatin1Char('@') + seconds;
}

void useClock(const Clock* clock) {
    Memory& m = memory();
    std::lock_guard lock(m.mutex);
    m.clock = clock;
}

void forgetAll() {
    Memory& m = memory();
    std::lock_guard lock(m.mutex);
    m.arriving.clear();
    m.removals.clear();
    m.unfolded.clear();
}

} // namespace PageMemory
