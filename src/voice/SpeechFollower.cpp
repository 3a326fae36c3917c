/*
 * Keeps one CLI child process and one reader thread running per followed call, restarting the
 * stream with a growing delay when it ends. The reader splits the output into lines, picks out two
 * kinds of event and queues them for the main thread, where the public callbacks run. Replacing a
 * call stops its old follow without waiting for it; the follow is parked in a retired list and
 * joined once its thread has finished. The destructor stops and joins whatever is left.
 */
#include "voice/SpeechFollower.h"

#include "core/LineBuffer.h"
#include "core/PavixCommands.h"
#include "platform/Dispatch.h"
#include "platform/Spawn.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

// Wrapped in their quotes, so they match the event's string value and not a longer word.
const QByteArray sharedMarker = "\"shared_content_changed\"";
const QByteArray speechMarker = "\"transcription_finished\"";

} // namespace

// One stream with its thread, child and wake-up pipe. The thread works on this object through a
// plain pointer, so it must be joined before the last reference goes; the retired list and the
// destructor see to that.
class SpeechFollower::Follow {
public:
    Follow(QString env, QString call, QString cliPath, const Log& log, const Services& services)
        : env(std::move(env)), call(std::move(call)), cliPath(std::move(cliPath)), log_(log),
          services_(services) {
        try {
            wake_ = std::make_unique<Pipe>();
        } catch (const std::system_error& error) {
            log_.error("no pipe to stop the transcript stream with: %{public}s", error.what());
        }
    }

    const QString env, call, cliPath;
    // Both callbacks must be set before start: the reader thread calls them without a lock and
    // without testing for empty. They run on that thread, so they have to hand their work on.
    std::function<void(const SpokenLine&)> spoke;
    std::function<void(const SharedApp&)> shared;

    void start() {
        thread_ = std::thread([this] {
            Dispatch::nameCurrentThread(threadName(call));
            run();
            // The thread's last step, so a join after done() turns true has next to nothing to
            // wait for.
            done_ = true;
        });
    }

    // Marks the follow stopped, ends its back-off or read at once and sends the child SIGTERM. It does
    // not wait for the thread or the child.
    void stop() {
        std::shared_ptr<DisclaimedProcess> child;
        {
            std::lock_guard guard(lock_);
            stopped_ = true;
            // Copied under the lock so that the child stays alive while it is signalled below,
            // after the lock is released.
            child = process_;
        }
        wakeUp_.notify_all();
        if (wake_) {
            // The byte is never read back, so the pipe stays readable and a later poll also
            // returns at once.
            const char byte = 1;
            [[maybe_unused]] const ssize_t written = ::write(wake_->writeFd(), &byte, 1);
        }
        // The recorded child may have failed to launch or already ended, hence the test before the
        // signal.
        if (child && child->isRunning()) child->signal(SIGTERM);
    }

    bool done() const { return done_; }
    void join() {
        if (thread_.joinable()) thread_.join();
    }

private:
    bool stopped() {
        std::lock_guard guard(lock_);
        return stopped_;
    }

    // Sleeps for the back-off unless a stop comes first; false when stopped.
    bool pause(double seconds) {
        std::unique_lock guard(lock_);
        // wait_for returns the predicate's value, so a stop made before the wait or during it
        // gives false, and a spurious wake-up just goes on waiting.
        return !wakeUp_.wait_for(guard, std::chrono::duration<double>(seconds), [this] { return stopped_; });
    }

    void run() {
        // Survives from one stream to the next. With the default settings, streams that end
        // without speech are retried after 1, 2, 4, 8 and then 15 s, until a speech line sets it
        // back to 1.
        double backOff = services_.firstBackOff;
        while (!stopped()) {
            auto child = DisclaimedProcess::make();
            child->executable = cliPath;
            child->arguments = PavixCommands::followCall(call);
            child->standardError = StdStream::null();
            std::shared_ptr<Pipe> out;
            try {
                out = std::make_shared<Pipe>();
                child->standardOutput = StdStream::of(out);
                // Recorded and started under the lock, so a stop either finds no child (and this thread
                // sees the flag next) or a running one that it signals: no stream is left orphaned.
                std::lock_guard guard(lock_);
                if (stopped_) return;
                process_ = child;
                child->run();
            } catch (const std::system_error& error) {
                log_.error("capture follow: %{public}s", error.what());
                // A failed launch takes the same growing delay as an ended stream, so a missing
                // CLI does not make the loop spin.
                if (!pause(backOff)) return;
                backOff = nextBackOff(backOff, services_.maxBackOff);
                continue;
            }
            read(out->readFd(), backOff);
            // Closed before the wait: a child that is still writing would otherwise block on a
            // full pipe that nobody reads, and never exit.
            out->closeRead();
            awaitExit(*child);
            if (stopped()) return;
            log_.info("capture follow for %{public}s ended (exit %{public}d); again in %{public}fs",
                      qPrintable(call), child->terminationStatus(), backOff);
            if (!pause(backOff)) return;
            backOff = nextBackOff(backOff, services_.maxBackOff);
        }
    }

    // Reads lines until the stream ends or a stop arrives; a finished line sets the back-off to its start.
    void read(int fd, double& backOff) {
        LineBuffer buffer(services_.lineLimit);
        char chunk[16384];
        bool reading = true;
        while (reading) {
            // poll ignores a negative descriptor, so when the wake pipe could not be made, the
            // loop still works and a stop relies on SIGTERM ending the stream.
            pollfd fds[2] = {{fd, POLLIN, 0}, {wake_ ? wake_->readFd() : -1, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                // An interrupted poll is repeated; any other error ends the loop through its
                // condition.
                reading = errno == EINTR;
                continue;
            }
            // Tested before the data, so output still unread when a stop arrives is left behind.
            if (fds[1].revents) break;
            // Also reached when the child closes its end: read then gives 0 and the loop ends.
            const ssize_t got = ::read(fd, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            for (const QByteArray& line : buffer.append(QByteArray(chunk, got))) {
                handle(line, backOff);
                // One chunk can hold many lines, so the flag is tested after each of them and the
                // rest are dropped once a stop has come.
                if (stopped()) {
                    reading = false;
                    break;
                }
            }
        }
        if (buffer.dropped() > 0)
            log_.error("capture follow for %{public}s: dropped %{public}d over-long lines", qPrintable(call),
                       buffer.dropped());
    }

    void handle(const QByteArray& line, double& backOff) {
        // The substring tests spare most lines a parse. A line holding both markers is treated as
        // a shared-application event.
        if (line.contains(sharedMarker)) {
            if (const auto app = SharedApp::parse(line)) shared(*app);
        } else if (line.contains(speechMarker)) {
            backOff = services_.firstBackOff; // also for a line that then fails to parse
            if (const auto spoken = SpokenLine::parse(line, QDateTime::currentDateTimeUtc())) spoke(*spoken);
        }
    }

    // A stopped stream's CLI gets its grace after the SIGTERM, then SIGKILL, so no stop hangs on it.
    void awaitExit(DisclaimedProcess& child) {
        if (!stopped()) {
            child.waitUntilExit();
            return;
        }
        if (!child.waitUntilExit(services_.exitGrace)) child.signal(SIGKILL);
        child.waitUntilExit();
    }

    const Log& log_;
    const Services services_;
    std::unique_ptr<Pipe> wake_;
    std::mutex lock_;
    std::condition_variable wakeUp_;
    // This flag and process_ are guarded by lock_.
    bool stopped_ = false;
    std::shared_ptr<DisclaimedProcess> process_;
    std::thread thread_;
    std::atomic<bool> done_{false};
};

SpeechFollower::SpeechFollower() : SpeechFollower(Services{}) {}

SpeechFollower::SpeechFollower(Services services) : services_(services) {}

SpeechFollower::~SpeechFollower() {
    std::list<std::shared_ptr<Follow>> all;
    {
        std::lock_guard guard(lock_);
        // The follows are moved out under the lock and joined after it is released.
        for (auto& [env, follow] : follows_)
            all.push_back(follow);
        follows_.clear();
        all.splice(all.end(), retired_);
    }
    // All are stopped before the first join, so their exit graces run side by side: three CLIs
    // that ignore SIGTERM cost about 5 s by default, not 15.
    for (auto& follow : all)
        follow->stop();
    for (auto& follow : all)
        follow->join();
}

double SpeechFollower::nextBackOff(double current, double limit) {
    return std::min(current * 2, limit);
}

QString SpeechFollower::threadName(const QString& call) {
    return QStringLiteral("speech-") + call.left(8);
}

void SpeechFollower::callChanged(const QString& env, const std::optional<QString>& call,
                                 const QString& cliPath) {
    std::shared_ptr<Follow> removed, added;
    {
        std::lock_guard guard(lock_);
        // The old follow is taken out even when the call id is the same, which restarts that
        // stream.
        if (auto found = follows_.find(env); found != follows_.end()) {
            removed = found->second;
            follows_.erase(found);
        }
        if (call) {
            added = std::make_shared<Follow>(env, *call, cliPath, log_, services_);
            // The queued blocks carry a raw pointer to this follower and use it only after the
            // weak pointer still locks. The test and the callbacks share one main-thread block, so
            // a follower destroyed on the main thread cannot vanish between them.
            const std::weak_ptr<int> alive = alive_;
            added->spoke = [this, alive, env, call = *call](const SpokenLine& line) {
                Dispatch::main().async([this, alive, env, call, line] {
                    if (!alive.lock()) return;
                    if (onSpeech) onSpeech(env, call, line.text);
                    if (onLine) onLine(call, line);
                });
            };
            added->shared = [this, alive, call = *call](const SharedApp& app) {
                Dispatch::main().async([this, alive, call, app] {
                    if (alive.lock() && onApp) onApp(call, app);
                });
            };
            follows_[env] = added;
        }
    }
    // Done after the lock is released, because retire takes the same non-recursive mutex. The old
    // stream is told to stop before the new one starts.
    if (removed) retire(removed);
    if (added) added->start();
    const std::weak_ptr<int> alive = alive_;
    Dispatch::main().async([this, alive, env, call] {
        if (alive.lock() && onCall) onCall(env, call);
    });
}

void SpeechFollower::retire(std::shared_ptr<Follow> follow) {
    follow->stop();
    std::list<std::shared_ptr<Follow>> finished;
    {
        std::lock_guard guard(lock_);
        retired_.push_back(std::move(follow));
        // Each retirement also sweeps up earlier follows that have finished. One still winding
        // down, often the one just added, stays for a later sweep or the destructor.
        for (auto it = retired_.begin(); it != retired_.end();) {
            if ((*it)->done()) {
                finished.push_back(*it);
                it = retired_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Joined outside the lock, and limited to threads that reported done, so the caller is not
    // held up by a slow CLI.
    for (auto& done : finished)
        done->join();
}
