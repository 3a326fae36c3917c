/*
 * Implements the timer interface twice. QtTimers hands blocks to Qt's event loop, while
 * ManualTimers keeps them in a queue sorted by due time and runs them only inside advance, on the
 * caller's thread. In both, a repeating timer lives as long as the handle that every returns.
 */
#include "platform/Timers.h"

#include "platform/Clock.h"

#include <QCoreApplication>
#include <QTimer>
#include <cmath>

namespace {

// Rounds to the nearest millisecond and turns negative delays into 0: 1.5 s gives 1500, 0.0004 s
// gives 0.
int milliseconds(double seconds) {
    return std::max(0, int(std::lround(seconds * 1000.0)));
}

class QtRepeating final : public Timers::Repeating {
public:
    QtRepeating(double seconds, std::function<void()> block) : timer_(new QTimer) {
        timer_->setInterval(milliseconds(seconds));
        QObject::connect(timer_, &QTimer::timeout, std::move(block));
        timer_->start();
    }
    // A timer is often stopped from its own block: it goes once that block has returned.
    ~QtRepeating() override {
        timer_->stop();
        timer_->disconnect();
        timer_->deleteLater();
    }

private:
    QTimer* timer_;
};

class QtTimers final : public Timers {
public:
    void after(double seconds, std::function<void()> block) override {
        // The application object is the context, so the block runs on its thread and is dropped if
        // the application goes first.
        QTimer::singleShot(milliseconds(seconds), QCoreApplication::instance(), std::move(block));
    }
    std::unique_ptr<Repeating> every(double seconds, std::function<void()> block) override {
        return std::make_unique<QtRepeating>(seconds, std::move(block));
    }
};

class ManualRepeating final : public Timers::Repeating {
public:
    explicit ManualRepeating(std::shared_ptr<bool> alive) : alive_(std::move(alive)) {}
    // Only marks the queued entry as dead; advance discards it when it falls due, and pending
    // leaves it out.
    ~ManualRepeating() override { *alive_ = false; }

private:
    std::shared_ptr<bool> alive_;
};

} // namespace

Timers& Timers::main() {
    static QtTimers timers;
    return timers;
}

void ManualTimers::add(qint64 dueMs, Entry entry) {
    // The running number separates entries due at the same millisecond, so they run in the order
    // they were added.
    queue_.emplace(std::pair(dueMs, order_++), std::move(entry));
}

void ManualTimers::after(double seconds, std::function<void()> block) {
    add(clock_.nowMs() + milliseconds(seconds), {std::move(block), 0, std::make_shared<bool>(true)});
}

std::unique_ptr<Timers::Repeating> ManualTimers::every(double seconds, std::function<void()> block) {
    auto alive = std::make_shared<bool>(true);
    // At least 1 ms, because an interval of 0 marks an entry that runs once.
    const qint64 interval = std::max(1, milliseconds(seconds));
    add(clock_.nowMs() + interval, {std::move(block), interval, alive});
    return std::make_unique<ManualRepeating>(alive);
}

void ManualTimers::advance(double seconds) {
    const qint64 end = clock_.nowMs() + qint64(std::llround(seconds * 1000.0));
    while (!queue_.empty() && queue_.begin()->first.first <= end) {
        auto first = queue_.begin();
        const qint64 due = first->first.first;
        // The entry leaves the queue before its block runs, since the block may add timers or drop
        // handles.
        Entry entry = std::move(first->second);
        queue_.erase(first);
        if (!*entry.alive) continue;
        clock_.set(std::max(due, clock_.nowMs()));
        // Queued again before the block, so a block that destroys its own handle also stops this
        // next run. Counting from the due time avoids drift: a 4 s timer advanced by 10 s runs at
        // 4000 and 8000 and waits for 12000.
        if (entry.intervalMs > 0) add(due + entry.intervalMs, entry);
        entry.block();
    }
    clock_.set(end);
}

int ManualTimers::pending() const {
    int count = 0;
    for (const auto& [due, entry] : queue_)
        if (*entry.alive) ++count;
    return count;
}
