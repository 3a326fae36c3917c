/*
 * Collects a child's two output streams in one loop that alternates between draining the pipes and
 * a short wait. While the child runs, the loop is bound by the caller's limit; once it has ended,
 * by a brief grace for processes that inherited its pipes. Passing the limit leads to the stop
 * sequence and one last drain. Both streams share the flag that records dropped output.
 */
#include "platform/ChildOutput.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Steady = std::chrono::steady_clock;

Steady::time_point after(Steady::time_point from, double seconds) {
    return from + std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(seconds));
}

int millisecondsUntil(Steady::time_point when) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(when - Steady::now()).count();
    // A negative timeout would make poll() wait without end, so a moment already past counts as 0.
    return int(std::max<long long>(0, left));
}

// One output pipe read without blocking until its writers have all closed it.
class Source {
public:
    Source(Pipe* pipe, QByteArray* sink, bool* cut) : pipe_(pipe), sink_(sink), cut_(cut) {
        // drain() reads until the pipe is empty; a blocking descriptor would hang it there while a
        // silent writer keeps the pipe open.
        if (open()) fcntl(pipe_->readFd(), F_SETFL, fcntl(pipe_->readFd(), F_GETFL) | O_NONBLOCK);
    }
    bool open() const { return pipe_ && pipe_->readFd() >= 0 && !ended_; }
    int fd() const { return pipe_->readFd(); }

    // Reads whatever is there now; notes the end of the stream.
    void drain() {
        char buffer[65536];
        while (open()) {
            const ssize_t n = ::read(fd(), buffer, sizeof buffer);
            if (n > 0) {
                keep(buffer, qsizetype(n));
            } else if (n == 0) {
                ended_ = true;
            } else if (errno != EINTR) {
                // An empty pipe only ends this pass. Any other error counts as the end of the
                // stream, so collect() does not keep waiting on it.
                if (errno != EAGAIN && errno != EWOULDBLOCK) ended_ = true;
                return;
            }
        }
    }
    void close() {
        if (pipe_) pipe_->closeRead();
    }

private:
    void keep(const char* bytes, qsizetype size) {
        // With 4,194,000 bytes stored, 304 remain: a chunk of 1000 keeps its first 304 and sets
        // the flag. Filling the space exactly does not set it.
        const qsizetype room = std::max<qsizetype>(ChildOutput::maxBytes - sink_->size(), 0);
        if (size > room) *cut_ = true;
        sink_->append(bytes, std::min(size, room));
    }

    Pipe* pipe_;
    QByteArray* sink_;
    bool* cut_;
    bool ended_ = false;
};

// Sleeps until one of the open sources has something, or `timeoutMs` passes.
void awaitData(const std::vector<Source*>& sources, int timeoutMs) {
    std::vector<pollfd> fds;
    for (Source* s : sources)
        if (s->open()) fds.push_back({s->fd(), POLLIN, 0});
    ::poll(fds.data(), nfds_t(fds.size()), timeoutMs);
}

bool anyOpen(const std::vector<Source*>& sources) {
    return std::any_of(sources.begin(), sources.end(), [](Source* s) { return s->open(); });
}

void stop(DisclaimedProcess& child, double killGrace) {
    const Steady::time_point killAt = after(Steady::now(), killGrace);
    child.signal(SIGTERM);
    if (!child.leadsGroup()) {
        if (!child.waitUntilExit(killGrace)) child.signal(SIGKILL);
        return;
    }
    // A shell that dies on SIGTERM leaves behind what ignores it: the group gets SIGKILL after the grace
    // whether or not its leader is still there.
    child.waitUntilExit(killGrace);
    // The leader may exit early, but the rest of its group still gets the full grace, counted from
    // just before SIGTERM.
    std::this_thread::sleep_until(killAt);
    child.signalGroup(SIGKILL);
}

} // namespace

ChildOutput ChildOutput::collect(DisclaimedProcess& child, Pipe* out, Pipe* err, double limit,
                                 double killGrace) {
    ChildOutput result;
    Source outSource(out, &result.out, &result.cut);
    Source errSource(err, &result.err, &result.cut);
    const std::vector<Source*> sources{&outSource, &errSource};
    const Steady::time_point deadline = after(Steady::now(), std::max(limit, 0.0));
    std::optional<Steady::time_point> heirsDeadline;

    for (;;) {
        const bool running = child.isRunning();
        // Set once, when the end is first noticed, so output that keeps arriving cannot extend it.
        if (!running && !heirsDeadline) heirsDeadline = after(Steady::now(), heirGrace);
        for (Source* s : sources)
            s->drain();
        if (!running && !anyOpen(sources)) break;
        if (running && Steady::now() >= deadline) {
            result.timedOut = true;
            break;
        }
        if (!running && Steady::now() >= *heirsDeadline) break;
        const Steady::time_point until = running ? deadline : *heirsDeadline;
        // A background job can hold the pipe open and silent after the child exits, which poll()
        // would not report. Short slices let the loop check again: 10 s left waits 50 ms, 30 ms
        // left waits 30.
        const int waitMs = std::min(millisecondsUntil(until), int(pollInterval * 1000));
        if (anyOpen(sources))
            awaitData(sources, waitMs);
        else
            child.waitUntilExit(waitMs / 1000.0);
    }
    if (result.timedOut) {
        stop(child, killGrace);
        for (Source* s : sources)
            s->drain(); // what was written before the stop
    }
    for (Source* s : sources)
        s->close();
    return result;
}
