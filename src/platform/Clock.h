// The one seam for wall-clock time: production reads the system clock, tests step a ManualClock so a
// 20 s or 90 s rule is checked without sleeping.
#pragma once

#include <QDateTime>
#include <atomic>

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    qint64 nowMs() const { return now().toMSecsSinceEpoch(); }
    double nowSeconds() const { return double(nowMs()) / 1000.0; }

    // The clock every component uses unless it was given another one.
    static Clock& system();
};

class ManualClock final : public Clock {
public:
    explicit ManualClock(qint64 startMs = 1'767'225'600'000) : ms_(startMs) {}
    QDateTime now() const override { return QDateTime::fromMSecsSinceEpoch(ms_.load(), Qt::UTC); }
    void advance(double seconds) { ms_ += qint64(seconds * 1000.0); }
    void set(qint64 ms) { ms_ = ms; }

private:
    std::atomic<qint64> ms_;
};
