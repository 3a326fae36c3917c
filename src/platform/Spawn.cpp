#include "platform/Spawn.h"

#include "platform/Environment.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

[[noreturn]] void fail(int code, const QString& what) {
    throw std::system_error(code, std::generic_category(), what.toStdString());
}

// The private call that hands privacy responsibility to the child; other systems simply lack it.
using SetDisclaim = int (*)(posix_spawnattr_t*, int);

SetDisclaim setDisclaim() {
    static const SetDisclaim function =
        reinterpret_cast<SetDisclaim>(dlsym(RTLD_DEFAULT, "responsibility_spawnattrs_setdisclaim"));
    return function;
}

// C strings for argv and envp that live as long as the spawn call needs them.
class CStrings {
public:
    explicit CStrings(const QStringList& texts) {
        bytes_.reserve(size_t(texts.size()));
        for (const QString& text : texts)
            bytes_.push_back(text.toUtf8());
        for (QByteArray& b : bytes_)
            pointers_.push_back(b.data());
        pointers_.push_back(nullptr);
    }
    char* const* data() { return pointers_.data(); }

private:
    std::vector<QByteArray> bytes_;
    std::vector<char*> pointers_;
};

class Attributes {
public:
    Attributes(bool ownGroup, bool ownSession) {
        posix_spawnattr_init(&attr_);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attr_, &none);
        // Every catchable signal back to its default: an ignored SIGPIPE or SIGCHLD of ours must not
        // reach the child.
        sigset_t all;
        sigfillset(&all);
        sigdelset(&all, SIGKILL);
        sigdelset(&all, SIGSTOP);
        posix_spawnattr_setsigdefault(&attr_, &all);
        short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        // A session leader leads its group too; asking for both would make the spawn fail.
        if (ownSession) {
            flags |= POSIX_SPAWN_SETSID;
        } else if (ownGroup) {
            flags |= POSIX_SPAWN_SETPGROUP;
            posix_spawnattr_setpgroup(&attr_, 0);
        }
        posix_spawnattr_setflags(&attr_, flags);
        if (SetDisclaim disclaim = setDisclaim()) disclaim(&attr_, 1);
    }
    ~Attributes() { posix_spawnattr_destroy(&attr_); }
    posix_spawnattr_t* get() { return &attr_; }

private:
    posix_spawnattr_t attr_;
};

class FileActions {
public:
    FileActions() { posix_spawn_file_actions_init(&actions_); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
    posix_spawn_file_actions_t* get() { return &actions_; }

    // Connects one standard stream; returns the pipe end the child now owns, for us to close.
    int connect(const StdStream& stream, int target) {
        int source = -1;
        int ours = -1;
        if (stream.pipe) {
            source = target == STDIN_FILENO ? stream.pipe->readFd() : stream.pipe->writeFd();
            ours = source;
        } else if (stream.fd >= 0) {
            source = stream.fd;
        }
        if (source >= 0) posix_spawn_file_actions_adddup2(&actions_, source, target);
        return ours;
    }
    void closeAllFrom(int lowest) { posix_spawn_file_actions_addclosefrom_np(&actions_, lowest); }
    void changeDirectory(const QByteArray& path) {
        posix_spawn_file_actions_addchdir_np(&actions_, path.constData());
    }

private:
    posix_spawn_file_actions_t actions_;
};

int decodeWaitStatus(int status) {
    return WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status);
}

} // namespace

Pipe::Pipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) fail(errno, "pipe");
    read_ = fds[0];
    write_ = fds[1];
}

Pipe::~Pipe() {
    closeRead();
    closeWrite();
}

void Pipe::closeRead() {
    if (read_ >= 0) ::close(read_);
    read_ = -1;
}

void Pipe::closeWrite() {
    if (write_ >= 0) ::close(write_);
    write_ = -1;
}

StdStream StdStream::null() {
    static const int descriptor = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    return file(descriptor);
}

void DisclaimedProcess::run() {
    if (!executable) fail(ENOENT, "no executable");
    const QByteArray path = executable->toUtf8();

    Attributes attributes(ownProcessGroup, ownSession);
    FileActions actions;
    std::vector<int> childEnds;
    const StdStream* streams[] = {&standardInput, &standardOutput, &standardError};
    for (int target = 0; target < 3; ++target) {
        const int end = actions.connect(*streams[target], target);
        if (end >= 0 && std::find(childEnds.begin(), childEnds.end(), end) == childEnds.end())
            childEnds.push_back(end);
    }
    // After the dups, so the standard streams are in place before everything else is closed.
    actions.closeAllFrom(3);
    if (currentDirectory) actions.changeDirectory(currentDirectory->toUtf8());

    CStrings argv(QStringList{*executable} + arguments);
    CStrings envp(environment ? *environment : Environment::snapshot());

    pid_t child = 0;
    const int result =
        posix_spawn(&child, path.constData(), actions.get(), attributes.get(), argv.data(), envp.data());
    if (result != 0) fail(result, "posix_spawn " + *executable);

    // Keep only the ends we use, so reading an output pipe ends once the child and its heirs close theirs.
    for (const StdStream* stream : streams) {
        if (!stream->pipe) continue;
        if (std::find(childEnds.begin(), childEnds.end(), stream->pipe->readFd()) != childEnds.end())
            stream->pipe->closeRead();
        if (std::find(childEnds.begin(), childEnds.end(), stream->pipe->writeFd()) != childEnds.end())
            stream->pipe->closeWrite();
    }
    {
        std::lock_guard lock(mutex_);
        pid_ = child;
        running_ = true;
        leadsGroup_ = ownProcessGroup || ownSession;
    }
    auto self = shared_from_this();
    try {
        std::thread([self] { self->reap(); }).detach();
    } catch (const std::system_error&) {
        reap(); // no thread to be had: reaping here is slow but never leaves a zombie or a stuck waiter
    }
}

// Waits for the child's end without reaping it first, so signals sent under the lock can never reach a
// recycled process id; then reaps it and publishes the status in one locked step.
void DisclaimedProcess::reap() {
    const pid_t child = processIdentifier();
    siginfo_t info{};
    int waited;
    do {
        waited = waitid(P_PID, id_t(child), &info, WEXITED | WNOWAIT);
    } while (waited != 0 && errno == EINTR);
    {
        std::lock_guard lock(mutex_);
        int status = unknownStatus;
        int raw = 0;
        pid_t got;
        do {
            got = waitpid(child, &raw, 0);
        } while (got < 0 && errno == EINTR);
        if (got == child) status = decodeWaitStatus(raw);
        status_ = status;
        running_ = false;
    }
    ended_.notify_all();
    if (terminationHandler) terminationHandler(*this);
    terminationHandler = nullptr; // releases whatever the handler captured
}

pid_t DisclaimedProcess::processIdentifier() const {
    std::lock_guard lock(mutex_);
    return pid_;
}

bool DisclaimedProcess::isRunning() const {
    std::lock_guard lock(mutex_);
    return running_;
}

int DisclaimedProcess::terminationStatus() const {
    std::lock_guard lock(mutex_);
    return status_;
}

void DisclaimedProcess::waitUntilExit() {
    std::unique_lock lock(mutex_);
    ended_.wait(lock, [this] { return !running_; });
}

bool DisclaimedProcess::waitUntilExit(double seconds) {
    std::unique_lock lock(mutex_);
    const auto limit = std::chrono::duration<double>(std::max(seconds, 0.0));
    return ended_.wait_for(lock, limit, [this] { return !running_; });
}

void DisclaimedProcess::terminate() {
    signal(SIGTERM);
}

void DisclaimedProcess::signal(int number) {
    std::lock_guard lock(mutex_);
    if (running_) ::kill(leadsGroup_ ? -pid_ : pid_, number);
}

void DisclaimedProcess::signalGroup(int number) {
    std::lock_guard lock(mutex_);
    // The group's id stays taken while any member lives, so it can name no one else's group then; once
    // they are all gone the kill finds no one.
    if (leadsGroup_ && pid_ > 0) ::kill(-pid_, number);
}

bool DisclaimedProcess::leadsGroup() const {
    std::lock_guard lock(mutex_);
    return leadsGroup_;
}
