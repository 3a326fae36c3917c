// Keeps one background agent session warm before and during calls.
// Placeholder until the warm agent lands: it launches nothing.
#pragma once

#include <functional>

class WarmAgent {
public:
    void start(std::function<bool()> enabled, std::function<bool()> onCall) {
        enabled_ = std::move(enabled);
        onCall_ = std::move(onCall);
    }
    void allowRelaunchNow() {}
    void poll() {}

private:
    std::function<bool()> enabled_;
    std::function<bool()> onCall_;
};
