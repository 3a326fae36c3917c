// A string-keyed cache that any thread may use: views render the same card texts on every redraw,
// so parsed and styled texts are kept by their whole text until the cache is full, then all dropped.
#pragma once

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QString>

template<typename Value> class TextMemo {
public:
    explicit TextMemo(qsizetype limit) : limit_(limit) {}
    TextMemo(const TextMemo&) = delete;
    TextMemo& operator=(const TextMemo&) = delete;

    // The stored value for the key, else the one `make` gives, which is then stored. The lock is not
    // held while `make` runs, so a slow make never blocks another reader; two threads that miss on the
    // same key both make it, and the later store wins.
    template<typename Make> Value value(const QString& key, Make&& make) {
        {
            QMutexLocker locker(&lock_);
            const auto found = store_.constFind(key);
            if (found != store_.constEnd()) return *found;
        }
        Value made = make();
        QMutexLocker locker(&lock_);
        // No eviction order: a full memo is simply emptied.
        if (store_.size() >= limit_) store_.clear();
        store_.insert(key, made);
        return made;
    }

    qsizetype count() const {
        QMutexLocker locker(&lock_);
        return store_.size();
    }

private:
    QHash<QString, Value> store_;
    mutable QMutex lock_;
    const qsizetype limit_;
};
