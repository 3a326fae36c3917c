// Main-thread timers behind one seam: the app's run on Qt's event loop; tests step ManualTimers together
// with a ManualClock, so a 4 s or 20 s rule is checked at its exact edge without sleeping.
#pragma once

#include <QtGlobal>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class ManualClock;

class Timers {
public:
    // A repeating timer; it stops when its handle is destroyed.
    class Repeating {
    public:
        virtual ~Repeating() = default;
    };

    virtual ~Timers() = default;
    // Runs `block` once on the main thread after `seconds`.
    virtual void after(double seconds, std::function<void()> block) = 0;
    // Runs `block` on the main thread every `seconds`, the first time one interval from now.
    virtual std::unique_ptr<Repeating> every(double seconds, std::function<void()> block) = 0;

    // Qt's timers on the main event loop.
    static Timers& main();
};

class ManualTimers final : public Timers {
public:
    explicit ManualTimers(ManualClock& clock) : clock_(clock) {}

    void after(double seconds, std::function<void()> block) override;
    std::unique_ptr<Repeating> every(double seconds, std::function<void()> block) override;

    // Moves the clock forward by `seconds`, running every timer that falls due on the way in the order
    // of its due time, with the clock set to that time while it runs.
    void advance(double seconds);
    // Timers still to run (repeating ones count while their handle lives).
    int pending() const;

private:
    struct Entry {
        std::function<void()> block;
        qint64 intervalMs = 0; // 0: runs once
        std::shared_ptr<bool> alive;
    };
    void add(qint64 dueMs, Entry entry);

    ManualClock& clock_;
    // Due time in milliseconds, then the order of scheduling.
    std::multimap<std::pair<qint64, std::uint64_t>, Entry> queue_;
    std::uint64_t order_ = 0;
};
