#include "platform/Dispatch.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <pthread.h>

namespace Dispatch {

namespace {

class MainQueue final : public Queue {
public:
    void async(Block block) override {
        auto* app = QCoreApplication::instance();
        if (!app) return;
        QMetaObject::invokeMethod(app, std::move(block), Qt::QueuedConnection);
    }
    void asyncAfter(double seconds, Block block) override {
        auto* app = QCoreApplication::instance();
        if (!app) return;
        const int ms = std::max(0, int(seconds * 1000.0 + 0.5));
        QMetaObject::invokeMethod(
            app,
            [app, ms, block = std::move(block)]() mutable { QTimer::singleShot(ms, app, std::move(block)); },
            Qt::QueuedConnection);
    }
};

// The blocks running on the global queues, counted so that the process can wait for them as it ends.
struct GlobalBlocks {
    std::mutex mutex;
    std::condition_variable idle;
    int running = 0;
    bool closed = false;

    bool enter() {
        std::lock_guard lock(mutex);
        if (closed) return false;
        ++running;
        return true;
    }
    void leave() {
        {
            std::lock_guard lock(mutex);
            --running;
        }
        idle.notify_all();
    }
};

GlobalBlocks& globalBlocks() {
    static auto* blocks = new GlobalBlocks; // never destroyed: late blocks still ask it
    return *blocks;
}

class GlobalQueue final : public Queue {
public:
    explicit GlobalQueue(QThread::Priority priority) : priority_(priority) { pool_.setMaxThreadCount(8); }
    void async(Block block) override {
        pool_.start([this, block = std::move(block)] {
            if (!globalBlocks().enter()) return;
            QThread::currentThread()->setPriority(priority_);
            block();
            globalBlocks().leave();
        });
    }
    void asyncAfter(double seconds, Block block) override {
        // The wait is not a running block: the process does not wait for it as it ends.
        pool_.start([this, seconds, block = std::move(block)]() mutable {
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
            async(std::move(block));
        });
    }

private:
    QThreadPool pool_;
    QThread::Priority priority_;
};

} // namespace

struct SerialQueue::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::multimap<std::chrono::steady_clock::time_point, Block> timed;
    std::deque<Block> ready;
    bool stopping = false;

    // Runs on the worker thread, which holds its own reference: nothing here touches the queue object.
    void work() {
        std::unique_lock lock(mutex);
        while (!stopping) {
            const auto now = std::chrono::steady_clock::now();
            while (!timed.empty() && timed.begin()->first <= now) {
                ready.push_back(std::move(timed.begin()->second));
                timed.erase(timed.begin());
            }
            if (!ready.empty()) {
                Block block = std::move(ready.front());
                ready.pop_front();
                lock.unlock();
                block();
                block = nullptr; // its captures go before the lock is taken again
                lock.lock();
                continue;
            }
            if (timed.empty()) {
                wake.wait(lock);
            } else {
                // A copy: the wait reads its deadline again after waking, when the queue's destructor may
                // already have taken the timed blocks away.
                const auto due = timed.begin()->first;
                wake.wait_until(lock, due);
            }
        }
    }
};

SerialQueue::SerialQueue(const QString& label) : label_(label), state_(std::make_shared<State>()) {
    thread_ = std::thread([state = state_, name = label_.section('.', -1)] {
        nameCurrentThread(name);
        state->work();
    });
}

SerialQueue::~SerialQueue() {
    std::deque<Block> ready;
    std::multimap<std::chrono::steady_clock::time_point, Block> timed;
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        ready.swap(state_->ready);
        timed.swap(state_->timed);
    }
    state_->wake.notify_all();
    // Dropped blocks are destroyed outside the lock: their captures may post to this very queue.
    ready.clear();
    timed.clear();
    if (thread_.joinable()) {
        if (isCurrent())
            thread_.detach(); // the block running now is the caller; the worker ends when it returns
        else
            thread_.join();
    }
}

void SerialQueue::async(Block block) {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->stopping) return;
        state_->ready.push_back(std::move(block));
    }
    state_->wake.notify_one();
}

void SerialQueue::asyncAfter(double seconds, Block block) {
    const auto due =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(std::max(0.0, seconds)));
    {
        std::lock_guard lock(state_->mutex);
        if (state_->stopping) return;
        state_->timed.emplace(due, std::move(block));
    }
    state_->wake.notify_one();
}

void SerialQueue::sync(const Block& block) {
    std::mutex doneMutex;
    std::condition_variable doneWake;
    bool done = false;
    async([&] {
        block();
        std::lock_guard lock(doneMutex);
        done = true;
        doneWake.notify_one();
    });
    std::unique_lock lock(doneMutex);
    doneWake.wait(lock, [&] { return done; });
}

bool SerialQueue::isCurrent() const {
    return std::this_thread::get_id() == thread_.get_id();
}

Queue& main() {
    static MainQueue queue;
    return queue;
}

Queue& global(QoS qos) {
    // Never destroyed: a pool waits for its work on destruction, and a child's wait must not hold up exit.
    static auto* userInitiated = new GlobalQueue(QThread::HighPriority);
    static auto* normal = new GlobalQueue(QThread::NormalPriority);
    static auto* utility = new GlobalQueue(QThread::LowPriority);
    switch (qos) {
    case QoS::UserInitiated:
        return *userInitiated;
    case QoS::Utility:
        return *utility;
    case QoS::Default:
        break;
    }
    return *normal;
}

int finishBeforeExit(int status) {
    constexpr auto patience = std::chrono::seconds(3);
    GlobalBlocks& blocks = globalBlocks();
    std::unique_lock lock(blocks.mutex);
    blocks.closed = true;
    if (blocks.idle.wait_for(lock, patience, [&blocks] { return blocks.running == 0; })) return status;
    std::fflush(nullptr);
    std::_Exit(status);
}

QString threadName(const QString& name) {
    return name.toUtf8().size() <= 15 ? name : QString::fromUtf8(name.toUtf8().left(15));
}

void nameCurrentThread(const QString& name) {
    pthread_setname_np(pthread_self(), threadName(name).toUtf8().constData());
}

} // namespace Dispatch
