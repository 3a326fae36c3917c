/*
 * Provides the shared production clock, with wall time in UTC, and the steady-clock reading that
 * clocks use unless they override it.
 */
#include "platform/Clock.h"

#include <chrono>

namespace {
class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
};
} // namespace

Clock& Clock::system() {
    static SystemClock clock;
    return clock;
}

qint64 Clock::monotonicMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
