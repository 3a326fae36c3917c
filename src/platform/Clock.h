// The one seam for time, the wall clock and a monotonic one: production reads the system's, tests step a
// ManualClock so a 20 s or 90 s rule is checked without sleeping.
#pragma once

#include <QDateTime>
#include <atomic>

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    qint64 nowMs() const { return now().toMSecsSinceEpoch(); }
    double nowSeconds() const { return double(nowMs()) / 1000.0; }
    // Milliseconds from an arbitrary start that never step back or jump when the wall clock is set: for
    // measuring how long something has lasted. The system's steady clock unless a test clock steps it.
    virtual qint64 monotonicMs() const;

    // The clock every component uses unless it was given another one.
    static Clock& system();
};

// advance() moves both clocks; set() steps the wall clock alone, as a user or NTP setting it does.
class ManualClock final : public Clock {
public:
    explicit ManualClock(qint64 startMs = 1'767'225'600'000) : ms_(startMs) {}
    QDateTime now() const override { return QDateTime::fromMSecsSinceEpoch(ms_.load(), Qt::UTC); }
    qint64 monotonicMs() const override { return elapsed_.load(); }
    void advance(double seconds) {
        const qint64 step = qint64(seconds * 1000.0);
        ms_ += step;
        elapsed_ += step;
    }
    void set(qint64 ms) { ms_ = ms; }

private:
    std::atomic<qint64> ms_;
    std::atomic<qint64> elapsed_{0};
};
