#include "platform/Dispatch.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>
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

class GlobalQueue final : public Queue {
public:
    explicit GlobalQueue(QThread::Priority priority) : priority_(priority) { pool_.setMaxThreadCount(8); }
    void async(Block block) override {
        pool_.start([this, block = std::move(block)] {
            QThread::currentThread()->setPriority(priority_);
            block();
        });
    }
    void asyncAfter(double seconds, Block block) override {
        async([seconds, block = std::move(block)] {
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
            block();
        });
    }

private:
    QThreadPool pool_;
    QThread::Priority priority_;
};

} // namespace

SerialQueue::SerialQueue(const QString& label) : label_(label) {
    thread_ = std::thread([this] {
        nameCurrentThread(label_.section('.', -1));
        work();
    });
}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        ready_.clear();
        timed_.clear();
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        if (isCurrent())
            thread_.detach();
        else
            thread_.join();
    }
}

void SerialQueue::async(Block block) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        ready_.push_back(std::move(block));
    }
    wake_.notify_one();
}

void SerialQueue::asyncAfter(double seconds, Block block) {
    const auto due =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(std::max(0.0, seconds)));
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        timed_.emplace(due, std::move(block));
    }
    wake_.notify_one();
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

void SerialQueue::work() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        const auto now = std::chrono::steady_clock::now();
        while (!timed_.empty() && timed_.begin()->first <= now) {
            ready_.push_back(std::move(timed_.begin()->second));
            timed_.erase(timed_.begin());
        }
        if (!ready_.empty()) {
            Block block = std::move(ready_.front());
            ready_.pop_front();
            lock.unlock();
            block();
            lock.lock();
            continue;
        }
        if (timed_.empty())
            wake_.wait(lock);
        else
            wake_.wait_until(lock, timed_.begin()->first);
    }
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

QString threadName(const QString& name) {
    return name.toUtf8().size() <= 15 ? name : QString::fromUtf8(name.toUtf8().left(15));
}

void nameCurrentThread(const QString& name) {
    pthread_setname_np(pthread_self(), threadName(name).toUtf8().constData());
}

} // namespace Dispatch
