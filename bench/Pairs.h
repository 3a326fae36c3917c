// Ratios that hold on a shared, noisy machine: the two sides run in alternating pairs in one process
// (AB, BA, AB, ...), each pair gives one ratio, and the figure is the median of those ratios with their
// spread, so a slow moment lands in one pair instead of in one side.
#pragma once

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace Pairs {

struct Figures {
    double median = 0; // of the per-pair ratios ours / yardstick
    double low = 0;    // the 10th and 90th percentile of the ratios: the spread
    double high = 0;
    double ours = 0; // median seconds of one run of each side
    double yardstick = 0;
    int pairs = 0;
};

inline double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const double at = p * double(values.size() - 1);
    const auto below = size_t(at);
    const size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (values[above] - values[below]) * (at - double(below));
}

// Seconds one call of `run` takes; `setUp` (untimed) runs before it, `tearDown` (untimed) after.
struct Side {
    std::function<void()> run;
    std::function<void()> setUp = [] {};
    std::function<void()> tearDown = [] {};
};

inline double timeOnce(const Side& side) {
    side.setUp();
    const auto begin = std::chrono::steady_clock::now();
    side.run();
    const auto end = std::chrono::steady_clock::now();
    side.tearDown();
    return std::chrono::duration<double>(end - begin).count();
}

// One warm-up run of each side, then `pairs` pairs, the order flipping every pair.
inline Figures measure(const Side& ours, const Side& yardstick, int pairs) {
    timeOnce(ours);
    timeOnce(yardstick);
    std::vector<double> ratios, oursTimes, yardTimes;
    for (int i = 0; i < pairs; ++i) {
        double a, b;
        if (i % 2 == 0) {
            a = timeOnce(ours);
            b = timeOnce(yardstick);
        } else {
            b = timeOnce(yardstick);
            a = timeOnce(ours);
        }
        oursTimes.push_back(a);
        yardTimes.push_back(b);
        ratios.push_back(a / b);
    }
    return {percentile(ratios, 0.5),    percentile(ratios, 0.1),    percentile(ratios, 0.9),
            percentile(oursTimes, 0.5), percentile(yardTimes, 0.5), pairs};
}

// Puts the figures on the benchmark's line, and prints them in words after it.
inline void report(benchmark::State& state, const Figures& f, const std::string& what, double goal) {
    state.counters["ratio"] = f.median;
    state.counters["ratio_p10"] = f.low;
    state.counters["ratio_p90"] = f.high;
    state.counters["ours_ms"] = f.ours * 1e3;
    state.counters["yardstick_ms"] = f.yardstick * 1e3;
    std::printf("%s: median per-pair ratio %.3f (p10 %.3f, p90 %.3f, %d pairs; goal at most %.2f); "
                "ours %.3f ms, yardstick %.3f ms a run\n",
                what.c_str(), f.median, f.low, f.high, f.pairs, goal, f.ours * 1e3, f.yardstick * 1e3);
    std::fflush(stdout);
}

// The pairs to run: KIV_PAIRS when set, else `fallback` (ctest's short run passes a small number).
inline int count(int fallback) {
    if (const char* text = std::getenv("KIV_PAIRS")) return std::max(1, std::atoi(text));
    return fallback;
}

} // namespace Pairs
