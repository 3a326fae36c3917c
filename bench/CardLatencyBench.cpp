// Latency from a card line appended to notebook.jsonl by another thread's writer to the card being in
// the notebook model, as the app runs it: woken by inotify, and through the 0.2 s poll that stands in
// where inotify cannot (Arg 0). Median, 90th percentile and worst over 100 cards.
#include "notebook/NotebookLog.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Opens, writes and closes the file for each card, handing over the line and its newline in a
// single write.
void appendLine(const QString& path, int n) {
    const QByteArray line =
        QStringLiteral(
            R"({"type":"note","id":"card-%1","title":"Card %1","body":"A short body with **bold** text.","at":%2})")
            .arg(n)
            .arg(QDateTime::currentMSecsSinceEpoch())
            .toUtf8() +
        '\n';
    const int fd = ::open(path.toUtf8().constData(), O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (fd < 0) return;
    [[maybe_unused]] const ssize_t written = ::write(fd, line.constData(), size_t(line.size()));
    ::close(fd);
}

void BM_CardLatency(benchmark::State& state) {
    QTemporaryDir root;
    const QString folder = root.path() + "/calls/bench";
    QDir().mkpath(folder);
    const bool notify = state.range(0) == 1;
    NotebookLog::Setup setup;
    setup.root = root.path();
    setup.notify = notify;
    NotebookLog log(setup);
    log.setPinned(QStringLiteral("bench"));
    // One poll before the first card; notebook.jsonl does not exist yet, as the first append
    // creates it.
    log.poll();
    const QString path = folder + "/notebook.jsonl";
    std::vector<double> latencies;
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pause(0, 200); // any phase of the poll
    for (auto _ : state) {
        latencies.clear();
        for (int n = 0; n < 100; ++n) {
            std::atomic<Clock::rep> written{0};
            std::thread writer([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
                // Taken before the append, so opening and writing the file count towards the
                // latency.
                written = Clock::now().time_since_epoch().count();
                // The list grows only after the join, so its size is still n here and the 100
                // cards get different ids.
                appendLine(path, int(latencies.size()) + 1000 * int(state.iterations()));
            });
            QEventLoop wait;
            QObject::connect(&log, &NotebookLog::entriesChanged, &wait, &QEventLoop::quit);
            // Ends the wait for a card that never shows, which then counts as nearly 5000 ms.
            // Being tied to `wait`, the timer goes with it and cannot cut a later card's wait
            // short.
            QTimer::singleShot(5000, &wait, &QEventLoop::quit);
            wait.exec();
            const auto seen = Clock::now();
            // Comes after `seen` is taken, so the join adds nothing to the latency, and before the
            // next card, so one writer at a time uses `random`.
            writer.join();
            latencies.push_back(std::chrono::duration<double, std::milli>(
                                    seen - Clock::time_point(Clock::duration(written.load())))
                                    .count());
        }
    }
    // Without a watch the figures would be the poll's under the inotify label, so the run is
    // marked as failed.
    if (notify && !log.watching()) state.SkipWithError("inotify does not cover the log here");
    std::sort(latencies.begin(), latencies.end());
    // With 100 sorted values the median is index 50 and the 90th percentile index 90, the 51st and
    // 91st smallest.
    const double median = latencies[latencies.size() / 2];
    const double p90 = latencies[latencies.size() * 9 / 10];
    state.counters["median_ms"] = median;
    state.counters["p90_ms"] = p90;
    state.counters["worst_ms"] = latencies.back();
    state.SetLabel(notify ? "inotify (goal: median <= 5 ms, worst <= 20 ms)"
                          : "0.2 s poll (goal: worst <= 220 ms)");
    std::printf("card latency, %s: median %.2f ms, p90 %.2f ms, worst %.2f ms over %zu cards\n",
                notify ? "inotify" : "through the 0.2 s poll", median, p90, latencies.back(),
                latencies.size());
    std::fflush(stdout);
}
BENCHMARK(BM_CardLatency)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
