// Dispatch queues: the main queue (Qt's event loop), labelled serial queues with one worker thread each,
// and global queues by priority. Blocks run in order per queue; asyncAfter runs a block after a delay.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <thread>

namespace Dispatch {

using Block = std::function<void()>;

class Queue {
public:
    virtual ~Queue() = default;
    virtual void async(Block block) = 0;
    virtual void asyncAfter(double seconds, Block block) = 0;
};

// A queue with its own worker thread. Work still queued when it is destroyed is dropped; the block
// running then finishes first. A block may destroy its own queue: the worker keeps what it needs alive
// and ends once that block returns.
class SerialQueue final : public Queue {
public:
    explicit SerialQueue(const QString& label);
    ~SerialQueue() override;
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void async(Block block) override;
    void asyncAfter(double seconds, Block block) override;
    // Runs the block on the queue and waits for it; never call from the queue itself.
    void sync(const Block& block);
    bool isCurrent() const;
    const QString& label() const { return label_; }

private:
    // The worker's share: owned jointly by the queue and its thread, so it outlives whichever ends first.
    struct State;

    QString label_;
    std::shared_ptr<State> state_;
    std::thread thread_;
};

enum class QoS { UserInitiated, Default, Utility };

// The main thread's queue. Blocks posted before the event loop runs wait for it.
Queue& main();
Queue& global(QoS qos);

// For the end of main(): closes the global queues (blocks not started yet are dropped), gives the blocks
// running on them a few seconds to return, and gives `status` back. A block still running after that
// could touch the process's statics as they are destroyed: the process then ends at once, with `status`.
int finishBeforeExit(int status);

// Shortens a thread name to Linux's 15 characters, keeping its start.
QString threadName(const QString& name);
void nameCurrentThread(const QString& name);

} // namespace Dispatch
