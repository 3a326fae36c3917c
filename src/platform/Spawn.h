// The only way the app starts programs: posix_spawn with default signal dispositions, an empty mask,
// every descriptor but the standard streams closed, and one waiter thread per child that reaps it.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/types.h>
#include <system_error>

// Both ends of a pipe, each closed when its owner is done or the Pipe goes away.
class Pipe {
public:
    Pipe(); // throws std::system_error when no pipe can be made
    ~Pipe();
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    int readFd() const { return read_; }
    int writeFd() const { return write_; }
    void closeRead();
    void closeWrite();

private:
    int read_ = -1;
    int write_ = -1;
};

// What a child's standard stream is connected to.
struct StdStream {
    std::shared_ptr<Pipe> pipe; // the child gets the read end for input, the write end for output
    int fd = -1;                // a descriptor of ours, duplicated onto the stream
    static StdStream inherit() { return {}; }
    static StdStream of(std::shared_ptr<Pipe> p) { return {std::move(p), -1}; }
    static StdStream file(int descriptor) { return {nullptr, descriptor}; }
    static StdStream null(); // /dev/null (one descriptor kept open for the life of the process)
};

class DisclaimedProcess : public std::enable_shared_from_this<DisclaimedProcess> {
public:
    // The status of a child whose end could not be learned (waitpid failed): never mistaken for exit 0.
    static constexpr int unknownStatus = -1;

    static std::shared_ptr<DisclaimedProcess> make() {
        return std::shared_ptr<DisclaimedProcess>(new DisclaimedProcess);
    }

    std::optional<QString> executable; // absolute path, never looked up on PATH
    QStringList arguments;
    std::optional<QStringList> environment; // "NAME=value"; absent: a snapshot of the environment store now
    std::optional<QString> currentDirectory;
    StdStream standardInput, standardOutput, standardError;
    bool ownProcessGroup = false; // the child leads a new process group, so a stop reaches its children
    // The child leads a new session (and so a new group) without a controlling terminal: for programs
    // that would otherwise reach for the terminal the companion was started from.
    bool ownSession = false;
    std::function<void(DisclaimedProcess&)> terminationHandler; // once, on the waiter thread

    // Starts the child; throws std::system_error (ENOENT without an executable, else posix_spawn's code).
    void run();
    pid_t processIdentifier() const;
    bool isRunning() const;
    // The exit code, or the number of the signal that ended the child (unknownStatus when the end could
    // not be learned); final once !isRunning().
    int terminationStatus() const;
    void waitUntilExit();
    // Waits at most `seconds`; true when the child has ended.
    bool waitUntilExit(double seconds);
    // SIGTERM while the child runs.
    void terminate();
    // Any signal while the child runs; to its whole group when it leads one (ownProcessGroup, ownSession).
    void signal(int number);
    // A signal to the whole group the child leads, also after the child itself has ended: what it started
    // may outlive it. Nothing for a child that leads no group.
    void signalGroup(int number);
    bool leadsGroup() const;

private:
    DisclaimedProcess() = default;
    void reap();

    mutable std::mutex mutex_;
    std::condition_variable ended_;
    pid_t pid_ = 0;
    bool running_ = false;
    bool leadsGroup_ = false;
    int status_ = 0;
};
